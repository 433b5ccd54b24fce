#include "krv_core/expert/chart_experts.h"

#include <algorithm>
#include <functional>
#include <tuple>

#include "krv_core/base/terminal_files.h"
#include "krv_core/base/winpath.h"
#include "krv_core/discovery/installed.h"
#include "krv_core/expert/chart_experts_testing.h"
#include "krv_core/expert/command_channel.h"
#include "krv_core/os/files.h"
#include "krv_core/os/io_error.h"
#include "krv_core/os/system.h"
#include "krv_core/os/walk.h"
#include "krv_core/records/ledger.h"
#include "krv_core/text/case.h"
#include "krv_core/text/encoding.h"

namespace krv {

namespace {

constexpr std::string_view MARKER = "<expert>";
constexpr std::string_view NAME_KEY = "name=";
constexpr std::string_view PATH_KEY = "path=";
constexpr std::string_view UTF16LE_MARK = "\xFF\xFE";
constexpr std::string_view BOM_CHAR = "\xEF\xBB\xBF";  // U+FEFF in UTF-8
// Chart files name an expert's file from the terminal's MQL5 folder on.
constexpr std::string_view CHART_EXPERTS_ROOT = "Experts";

constexpr std::string_view NO_CHART_DIR = "该终端无 Charts 目录";
constexpr std::string_view NOTHING_SWITCHED = "未找到可切换的图表(<expert> 段)";

// The value of a "name=" or "path=" line: [begin, end) up to the next CR or LF.
struct Span {
    std::size_t begin = 0;
    std::size_t end = 0;
};

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The value of the line that begins with key after the white space from pos on.
std::optional<Span> value_after_space(std::string_view text, std::size_t pos, std::string_view key) {
    while (pos < text.size() && is_space(text[pos]))
        ++pos;
    if (text.substr(pos, key.size()) != key)
        return std::nullopt;
    const std::size_t begin = pos + key.size();
    const std::size_t end = std::min(text.find_first_of("\r\n", begin), text.size());
    return Span{begin, end};
}

std::optional<Span> name_after_marker(std::string_view text, std::size_t marker) {
    return value_after_space(text, marker + MARKER.size(), NAME_KEY);
}

// A chart file found by the walk: its path and its own name.
using ChartVisitor = std::function<void(const std::string& path, const std::string& name)>;

// Top-down: a folder's files of the kind (chart files, templates) in listing order,
// then each subfolder fully before the next. A folder that cannot be listed is passed
// over.
void walk_files(const std::string& dir, std::string_view ext, const ChartVisitor& visit) {
    os::walk_folders(dir, [&](os::WalkedFolder& folder) {
        for (const os::DirEntry& entry : folder.entries) {
            if (!entry.is_dir && text::ends_with_icase(entry.name, ext))
                visit(winpath::join(folder.path, entry.name), entry.name);
        }
        return os::WalkNext::go_on;
    });
}

void walk_charts(const std::string& dir, const ChartVisitor& visit) {
    walk_files(dir, CHART_EXT, visit);
}

// Names in an order that does not hang on how a file system lists them: without
// regard to letter case first, then by character code.
bool name_before(const std::string& a, const std::string& b) {
    return std::forward_as_tuple(text::to_lower(a), a) < std::forward_as_tuple(text::to_lower(b), b);
}

// The expert name of every readable chart file, with the file's own name.
void walk_chart_names(const Config& cfg, int idx, const ChartVisitor& visit_name) {
    walk_charts(chart_dir(cfg, idx), [&](const std::string& path, const std::string& file) {
        const auto bytes = os::read_file(path);
        if (!bytes)
            return;
        const std::string name = chart_ea_name(decode_chr(*bytes));
        if (!name.empty())
            visit_name(name, file);
    });
}

std::string without_ext(const std::string& name) {
    return name.substr(0, name.size() - EX5_EXT.size());
}

struct ExpertFile {
    std::string name;
    double time = 0;
};

// The ".ex5" files of an experts folder in listing order; empty when the folder is
// missing. The folder's listing failing is the caller's failure.
std::vector<ExpertFile> expert_files(const std::string& dir) {
    if (!os::is_dir(dir))
        return {};
    const auto entries = os::list_dir(dir);
    if (!entries)
        throw IoError(IoAction::list, dir, entries.status());
    std::vector<ExpertFile> files;
    for (const os::DirEntry& entry : *entries) {
        if (entry.is_dir || !text::ends_with_icase(entry.name, EX5_EXT))
            continue;
        files.push_back({without_ext(entry.name), os::mtime(winpath::join(dir, entry.name)).value_or(0)});
    }
    return files;
}

// A status file at most fresh_sec seconds old; one whose time cannot be read is not.
bool fresh(const std::string& path, double now, double fresh_sec) {
    const auto written = os::mtime(path);
    return written && now - *written <= fresh_sec;
}

std::string_view without_leading_marks(std::string_view text) {
    while (text.starts_with(BOM_CHAR))
        text.remove_prefix(BOM_CHAR.size());
    return text;
}

}  // namespace

std::string chart_dir(const Config& cfg, int idx) {
    return winpath::join(term_dir_path(cfg, idx), CHARTS_DIR);
}

std::string decode_chr(std::string_view bytes) {
    return text::decode_lenient(bytes, {.utf16be = false, .utf8_bom = false}).text;
}

std::string chart_ea_name(std::string_view text) {
    for (std::size_t marker = text.find(MARKER); marker != std::string_view::npos;
         marker = text.find(MARKER, marker + 1)) {
        const auto name = name_after_marker(text, marker);
        if (name && name->end > name->begin)
            return std::string(text::trim(text.substr(name->begin, name->end - name->begin)));
    }
    return {};
}

std::vector<std::string> read_ea_names(const Config& cfg, int idx) {
    std::vector<std::string> names;
    walk_chart_names(cfg, idx, [&](const std::string& name, const std::string&) {
        if (std::find(names.begin(), names.end(), name) == names.end())
            names.push_back(name);
    });
    return names;
}

std::vector<std::string> list_terminal_experts(const Config& cfg, int idx) {
    auto files = expert_files(winpath::join(term_dir_path(cfg, idx), EXPERTS_DIR));
    std::stable_sort(files.begin(), files.end(),
                     [](const ExpertFile& a, const ExpertFile& b) { return a.time > b.time; });
    std::vector<std::string> names;
    for (const ExpertFile& file : files)
        names.push_back(file.name);
    return names;
}

EaDetection detect_running_ea(const Config& cfg, int idx, double now, double fresh_sec) {
    const std::string files = files_dir(cfg, idx);
    if (fresh(winpath::join(files, STATUS_FILE), now, fresh_sec))
        return {std::string(KRV_STATUS_EA), std::string(SRC_STATUS_KRV)};
    if (fresh(winpath::join(files, VQ_STATUS_FILE), now, fresh_sec))
        return {std::string(VQ_STATUS_EA), std::string(SRC_STATUS_VQ)};
    if (const auto names = read_ea_names(cfg, idx); !names.empty())
        return {names.front(), std::string(SRC_CHART)};
    if (const auto experts = list_terminal_experts(cfg, idx); !experts.empty())
        return {experts.front(), std::string(SRC_FOLDER)};
    return {};
}

std::vector<std::string> list_experts(const Config&) {
    const std::string data_dir = find_installed_data_dir();
    if (data_dir.empty())
        return {};
    std::vector<std::string> names;
    for (const ExpertFile& file : expert_files(winpath::join(data_dir, EXPERTS_DIR)))
        names.push_back(file.name);
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> find_expert_paths(const std::string& experts_dir, std::string_view ea_name) {
    const std::string wanted = std::string(ea_name) + std::string(EX5_EXT);
    std::vector<std::string> found;
    os::walk_folders(experts_dir, [&](os::WalkedFolder& folder) {
        std::vector<std::string> files;
        for (const os::DirEntry& entry : folder.entries) {
            if (!entry.is_dir && text::iequals(entry.name, wanted))
                files.push_back(entry.name);
        }
        std::sort(files.begin(), files.end(), name_before);
        for (const std::string& file : files)
            found.push_back(winpath::join(CHART_EXPERTS_ROOT, folder.relative, file));
        std::sort(folder.subfolders.begin(), folder.subfolders.end(), name_before);
        return os::WalkNext::go_on;
    });
    return found;
}

std::string find_expert_path(const std::string& experts_dir, std::string_view ea_name) {
    const std::vector<std::string> found = find_expert_paths(experts_dir, ea_name);
    return found.empty() ? std::string() : found.front();
}

std::vector<std::string> named_expert_paths(std::string_view text, std::string_view ea_name) {
    std::vector<std::string> paths;
    for (std::size_t marker = text.find(MARKER); marker != std::string_view::npos;
         marker = text.find(MARKER, marker + 1)) {
        const auto name = name_after_marker(text, marker);
        const auto path = name ? value_after_space(text, name->end, PATH_KEY) : std::nullopt;
        if (path && text::trim(text.substr(name->begin, name->end - name->begin)) == ea_name)
            paths.emplace_back(text::trim(text.substr(path->begin, path->end - path->begin)));
    }
    return paths;
}

std::string preferred_expert_path(const Config& cfg, int idx, std::string_view ea_name) {
    const std::string term_dir = term_dir_path(cfg, idx);
    const std::vector<std::string> found = find_expert_paths(winpath::join(term_dir, EXPERTS_DIR), ea_name);
    if (found.size() < 2)
        return found.empty() ? std::string() : found.front();
    // The terminal's charts first, then its templates, each in walk order; a named
    // place matches a file found there by its path, letter case and separators aside.
    std::string chosen;
    const auto look_in = [&](const std::string& dir, std::string_view ext) {
        walk_files(dir, ext, [&](const std::string& path, const std::string&) {
            if (!chosen.empty())
                return;
            const auto bytes = os::read_file(path);
            if (!bytes)
                return;
            for (const std::string& named : named_expert_paths(decode_chr(*bytes), ea_name)) {
                const std::string key = text::to_lower(winpath::normalize(named));
                const auto match = std::find_if(found.begin(), found.end(), [&](const std::string& place) {
                    return text::to_lower(winpath::normalize(place)) == key;
                });
                if (match != found.end()) {
                    chosen = *match;
                    return;
                }
            }
        });
    };
    look_in(winpath::join(term_dir, CHARTS_DIR), CHART_EXT);
    if (chosen.empty())
        look_in(winpath::join(term_dir, TEMPLATES_DIR), TEMPLATE_EXT);
    return chosen.empty() ? found.front() : chosen;
}

std::optional<std::string> switch_chart_ea(std::string_view text, std::string_view ea_name,
                                           std::optional<std::string_view> ea_path) {
    const std::string default_path =
        std::string(CHART_EXPERTS_ROOT) + "\\" + std::string(ea_name) + std::string(EX5_EXT);
    const std::string_view path_value = ea_path.value_or(default_path);
    std::string out;
    std::size_t copied = 0;
    bool switched = false;
    std::size_t marker = text.find(MARKER);
    while (marker != std::string_view::npos) {
        const auto name = name_after_marker(text, marker);
        const auto path = name ? value_after_space(text, name->end, PATH_KEY) : std::nullopt;
        if (!path) {
            marker = text.find(MARKER, marker + 1);
            continue;
        }
        switched = true;
        // A chart that runs the expert already keeps its block: its path is where the
        // terminal found the expert, whatever the search below Experts would say.
        if (text::trim(text.substr(name->begin, name->end - name->begin)) != ea_name) {
            out.append(text.substr(copied, name->begin - copied));
            out.append(ea_name);
            out.append(text.substr(name->end, path->begin - name->end));
            out.append(path_value);
            copied = path->end;
        }
        marker = text.find(MARKER, path->end);
    }
    if (!switched)
        return std::nullopt;
    out.append(text.substr(copied));
    return out;
}

Result set_chart_ea(const Config& cfg, int idx, const std::string& ea_name) {
    const std::string dir = chart_dir(cfg, idx);
    if (!os::is_dir(dir))
        return {false, std::string(NO_CHART_DIR)};
    const std::string ea_path = preferred_expert_path(cfg, idx, ea_name);
    int count = 0;
    walk_charts(dir, [&](const std::string& path, const std::string&) {
        const auto bytes = os::read_file(path);
        if (!bytes)
            return;
        const bool utf16 = bytes->starts_with(UTF16LE_MARK);
        const std::string decoded = decode_chr(*bytes);
        const auto switched = switch_chart_ea(
            decoded, ea_name, ea_path.empty() ? std::nullopt : std::optional<std::string_view>(ea_path));
        if (!switched)
            return;
        // Exactly one mark on a UTF-16 file; a UTF-8 file keeps whatever it began with.
        const std::string out = utf16
                                    ? text::encode(without_leading_marks(*switched), text::Encoding::utf16le)
                                    : text::encode(*switched, text::Encoding::utf8);
        if (auto written = os::write_file_atomic(path, out); !written)
            throw IoError(IoAction::write, path, written);
        ++count;
    });
    if (count == 0)
        return {false, std::string(NOTHING_SWITCHED)};
    return {true, "已设置 " + std::to_string(count) + " 个图表为 " + ea_name + "（重启终端后生效）"};
}

std::map<std::string, std::string> merge_chart_ea(const Config& cfg, int idx) {
    std::map<std::string, std::string> by_chart;
    walk_chart_names(cfg, idx, [&](const std::string& name, const std::string& file) {
        by_chart[file.substr(0, file.size() - CHART_EXT.size())] = name;
    });
    return by_chart;
}

}  // namespace krv
