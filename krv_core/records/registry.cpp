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

// A key that the plain "key = number" line would not give back as it stands: the reader
// trims it, takes it for a comment, cuts it at its "=" or at a line break, or drops its
// bytes that are not UTF-8. A folder path of this machine never needs more than the
// plain line; norm_key of arbitrary text may.
bool needs_quotes(std::string_view key) {
    if (key.empty() || text::trim(key).size() != key.size())
        return true;
    if (key.front() == '#' || key.front() == ';' || key.front() == '"')
        return true;
    return key.find_first_of("=\r\n") != std::string_view::npos || !text::is_valid_utf8(key);
}

void append_escape(std::string& out, char byte) {
    constexpr std::string_view HEX = "0123456789ABCDEF";
    const auto b = static_cast<unsigned char>(byte);
    out += '%';
    out += HEX[b >> 4];
    out += HEX[b & 0x0F];
}

// The key between double quotes. '%', '"', '=', control characters and bytes that are
// not UTF-8 stand as %XX, so the line holds one "=" and valid text: a reader that knows
// only plain lines still splits it into a key of its own and the number, and keeps the
// number taken.
std::string quoted(std::string_view key) {
    std::string out = "\"";
    std::size_t pos = 0;
    while (pos < key.size()) {
        const std::size_t start = pos;
        const std::optional<char32_t> cp = text::next_code_point(key, pos);
        const bool plain = cp && *cp >= 0x20 && *cp != 0x7F && *cp != '"' && *cp != '%' && *cp != '=';
        if (plain) {
            out.append(key.substr(start, pos - start));
        } else {
            for (std::size_t i = start; i < pos; ++i)
                append_escape(out, key[i]);
        }
    }
    out += '"';
    return out;
}

std::optional<int> hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return std::nullopt;
}

// The inverse of quoted() on the text between the quotes; a '%' without two hex digits
// after it, as a hand edit may leave, stands for itself.
std::string unescaped(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            const auto high = hex_digit(s[i + 1]);
            const auto low = hex_digit(s[i + 2]);
            if (high && low) {
                out += static_cast<char>(*high * 16 + *low);
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

struct KeyAndValue {
    std::string key;
    std::string_view value;
};

// A trimmed line in quoted form: '"', the key, '"', then "=" and the value.
std::optional<KeyAndValue> split_quoted(std::string_view line) {
    if (line.empty() || line.front() != '"')
        return std::nullopt;
    const std::size_t close = line.find('"', 1);
    if (close == std::string_view::npos)
        return std::nullopt;
    const std::string_view after = text::trim(line.substr(close + 1));
    if (after.empty() || after.front() != '=')
        return std::nullopt;
    return KeyAndValue{unescaped(line.substr(1, close - 1)), after.substr(1)};
}

// A trimmed line in plain form: split at its first "=", the key trimmed and not empty.
std::optional<KeyAndValue> split_plain(std::string_view line) {
    const auto eq = line.find('=');
    if (eq == std::string_view::npos)
        return std::nullopt;
    const std::string_view key = text::trim(line.substr(0, eq));
    if (key.empty())
        return std::nullopt;
    return KeyAndValue{std::string(key), line.substr(eq + 1)};
}

}  // namespace

const int* TermIndexMap::find(std::string_view key) const {
    const auto it = positions_.find(key);
    return it == positions_.end() ? nullptr : &entries_[it->second].second;
}

void TermIndexMap::set(std::string_view key, int number) {
    if (const auto it = positions_.find(key); it != positions_.end()) {
        int& held = entries_[it->second].second;
        count_holder(held, -1);
        held = number;
    } else {
        positions_.emplace(std::string(key), entries_.size());
        entries_.emplace_back(std::string(key), number);
    }
    count_holder(number, +1);
}

int TermIndexMap::erase_number(int number) {
    const auto before = entries_.size();
    std::erase_if(entries_, [number](const Entry& e) { return e.second == number; });
    if (entries_.size() == before)
        return 0;
    holders_.erase(number);
    positions_.clear();
    for (std::size_t i = 0; i < entries_.size(); ++i)
        positions_.emplace(entries_[i].first, i);
    return static_cast<int>(before - entries_.size());
}

bool TermIndexMap::holds_number(int number) const {
    return holders_.contains(number);
}

void TermIndexMap::count_holder(int number, int change) {
    const int count = holders_[number] += change;
    if (count == 0)
        holders_.erase(number);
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
        std::optional<KeyAndValue> entry = split_quoted(line);
        if (!entry)
            entry = split_plain(line);
        if (!entry)
            continue;
        const auto number = text::parse_int(entry->value);
        if (!number || *number < INT_MIN || *number > INT_MAX)
            continue;
        map.set(norm_key(entry->key), static_cast<int>(*number));
    }
    return map;
}

os::Outcome<TermIndexMap> read_term_indexes() {
    auto bytes = os::read_file(index_file());
    if (!bytes) {
        if (bytes.status().err == os::Err::not_found)
            return TermIndexMap{};
        return bytes.status();
    }
    return parse_term_indexes(text::decode_lenient(*bytes, {.utf16be = false, .utf8_bom = true}).text);
}

os::Outcome<HeldTermIndexes> hold_term_indexes() {
    const std::string lock_path = index_file() + std::string(INDEX_LOCK_SUFFIX);
    auto lock = os::lock_file(lock_path, INDEX_LOCK_WAIT);
    if (!lock) {
        const os::Status& why = lock.status();
        if (why.err == os::Err::sharing_violation)
            return os::Status::failure(why.err, "terminals.ini 正被另一个程序改动, 等了 " +
                                                    std::to_string(INDEX_LOCK_WAIT.count() / 1000) +
                                                    " 秒仍未放开: " + why.message);
        return os::Status::failure(why.err, "无法锁定 " + lock_path + ": " + why.message);
    }
    auto read = read_term_indexes();
    if (!read)
        return read.status();
    return HeldTermIndexes{std::move(*lock), std::move(*read)};
}

TermIndexMap load_term_indexes() {
    return read_term_indexes().value_or(TermIndexMap{});
}

std::string term_indexes_text(const TermIndexMap& map) {
    std::vector<TermIndexMap::Entry> sorted = map.entries();
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const auto& a, const auto& b) { return a.second < b.second; });
    std::string text;
    text.append(HEADER_LINE_1).append(CRLF);
    text.append(HEADER_LINE_2).append(CRLF);
    for (const auto& [key, number] : sorted) {
        text.append(needs_quotes(key) ? quoted(key) : key);
        text.append(" = ").append(std::to_string(number)).append(CRLF);
    }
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
    os::Outcome<HeldTermIndexes> read = hold_term_indexes();
    TermIndexMap map = read ? std::move(read->map) : TermIndexMap{};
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
    std::string folder = portable_dir(cfg, n);
    map.set(norm_key(folder), n);
    os::Status saved = read ? save_term_indexes(map) : read.status();
    return {n, std::move(folder), std::move(saved)};
}

}  // namespace krv
