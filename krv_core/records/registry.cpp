#include "krv_core/records/registry.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <set>

#include "krv_core/base/winpath.h"
#include "krv_core/os/files.h"
#include "krv_core/records/ledger.h"
#include "krv_core/records/registry_testing.h"
#include "krv_core/text/case.h"
#include "krv_core/text/encoding.h"
#include "krv_core/text/lines.h"
#include "krv_core/text/numbers.h"

namespace krv {

namespace {

constexpr std::string_view HEADER_LINE_1 = "# 终端固定编号映射：文件夹路径 = 编号 (1=主)";
constexpr std::string_view HEADER_LINE_2 = "# 编号只增/补空，永不重排";
constexpr std::string_view CRLF = "\r\n";

// N of a name that is exactly "MT5-" and decimal digits (upper-case letters, leading
// zeros allowed); absent for any other name or a number too large to be one.
std::optional<int> mt5_number(std::string_view name) {
    constexpr std::string_view prefix = "MT5-";
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix)
        return std::nullopt;
    long long n = 0;
    for (char c : name.substr(prefix.size())) {
        if (c < '0' || c > '9')
            return std::nullopt;
        n = n * 10 + (c - '0');
        if (n > INT_MAX)
            return std::nullopt;
    }
    return static_cast<int>(n);
}

int smallest_unused(const std::set<int>& used) {
    int n = 1;
    while (used.count(n))
        ++n;
    return n;
}

}  // namespace

const int* TermIndexMap::find(std::string_view key) const {
    for (const auto& [k, n] : entries_)
        if (k == key)
            return &n;
    return nullptr;
}

void TermIndexMap::set(std::string_view key, int number) {
    for (auto& [k, n] : entries_) {
        if (k == key) {
            n = number;
            return;
        }
    }
    entries_.emplace_back(std::string(key), number);
}

int TermIndexMap::erase_number(int number) {
    const auto before = entries_.size();
    std::erase_if(entries_, [number](const Entry& e) { return e.second == number; });
    return static_cast<int>(before - entries_.size());
}

bool TermIndexMap::holds_number(int number) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [number](const Entry& e) { return e.second == number; });
}

std::string index_file() {
    return winpath::join(app_dir(), INDEX_FILE);
}

std::string norm_key(std::string_view path) {
    return text::to_lower(winpath::normalize(path));
}

TermIndexMap parse_term_indexes(std::string_view text) {
    TermIndexMap map;
    for (const auto& raw : text::line_texts(text)) {
        const std::string_view line = text::trim(raw);
        if (line.empty() || line.front() == '#')
            continue;
        const auto eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        const std::string_view key = text::trim(line.substr(0, eq));
        if (key.empty())
            continue;
        const auto number = text::parse_int(line.substr(eq + 1));
        if (!number || *number < INT_MIN || *number > INT_MAX)
            continue;
        map.set(norm_key(key), static_cast<int>(*number));
    }
    return map;
}

TermIndexMap load_term_indexes() {
    auto bytes = os::read_file(index_file());
    if (!bytes)
        return {};
    return parse_term_indexes(text::decode_lenient(*bytes, {.utf16be = false, .utf8_bom = true}).text);
}

std::string term_indexes_text(const TermIndexMap& map) {
    std::vector<TermIndexMap::Entry> sorted = map.entries();
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    std::string text;
    text.append(HEADER_LINE_1).append(CRLF);
    text.append(HEADER_LINE_2).append(CRLF);
    for (const auto& [key, number] : sorted)
        text.append(key).append(" = ").append(std::to_string(number)).append(CRLF);
    return text;
}

os::Status save_term_indexes(const TermIndexMap& map) {
    return os::write_file_atomic(index_file(), term_indexes_text(map));
}

int next_free_index_from(const TermIndexMap& map) {
    int n = 1;
    while (map.holds_number(n))
        ++n;
    return n;
}

int index_for_dir(std::string_view term_dir, const TermIndexMap& map) {
    while (!term_dir.empty() && winpath::is_sep(term_dir.back()))
        term_dir.remove_suffix(1);
    const auto cut = term_dir.find_last_of("\\/");
    const std::string_view name = cut == std::string_view::npos ? term_dir : term_dir.substr(cut + 1);
    if (auto n = mt5_number(name); n && *n >= 1 && !map.holds_number(*n))
        return *n;
    return next_free_index_from(map);
}

NewIndex alloc_new_index(const Config& cfg) {
    TermIndexMap map = load_term_indexes();
    std::set<int> used;
    for (const auto& entry : map.entries())
        used.insert(entry.second);
    // Folders (and files) named MT5-N under the root count even when the map does not
    // know them: their number is taken on the disk already.
    if (auto listing = os::list_dir(cfg.term_root)) {
        for (const auto& entry : *listing)
            if (auto n = mt5_number(entry.name))
                used.insert(*n);
    }
    for (const auto& a : cfg.accounts)
        if (a.term_index != 0)
            used.insert(a.term_index);

    const int n = smallest_unused(used);
    std::string folder = winpath::join(cfg.term_root, "MT5-" + std::to_string(n));
    map.set(norm_key(folder), n);
    os::Status saved = save_term_indexes(map);
    return {n, std::move(folder), std::move(saved)};
}

}  // namespace krv
