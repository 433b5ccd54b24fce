#include "krv_core/discovery/installed.h"

#include <algorithm>
#include <tuple>
#include <vector>

#include "krv_core/base/terminal_files.h"
#include "krv_core/base/winpath.h"
#include "krv_core/discovery/installed_testing.h"
#include "krv_core/os/files.h"
#include "krv_core/os/system.h"
#include "krv_core/records/registry.h"
#include "krv_core/text/case.h"
#include "krv_core/text/encoding.h"

namespace krv {

namespace {

constexpr std::string_view BOM_UTF8 = "\xEF\xBB\xBF";  // U+FEFF once decoded

// The places where installed program folders normally live.
constexpr std::string_view PROGRAM_FILES = "Program Files";
constexpr std::string_view PROGRAM_FILES_X86 = "Program Files (x86)";

std::string drive_root(char letter) {
    return std::string(1, letter) + ":\\";
}

bool holds_term_exe(const std::string& dir) {
    return os::is_file(winpath::join(dir, TERM_EXE));
}

bool has_mql5(const std::string& dir) {
    return os::is_dir(winpath::join(dir, MQL5_DIR));
}

// The subfolders of a folder as full paths, in listing order; none when it cannot be listed.
std::vector<std::string> subfolders(const std::string& dir) {
    std::vector<std::string> out;
    auto entries = os::list_dir(dir);
    if (!entries)
        return out;
    for (const auto& e : *entries) {
        if (e.is_dir)
            out.push_back(winpath::join(dir, e.name));
    }
    return out;
}

// origin.txt as written by the terminal: a mark, the path, a line break and NULs.
std::string_view clean_origin_text(std::string_view s) {
    while (s.substr(0, BOM_UTF8.size()) == BOM_UTF8)
        s.remove_prefix(BOM_UTF8.size());
    s = text::trim(s);
    while (!s.empty() && s.back() == '\0')
        s.remove_suffix(1);
    return text::trim(s);
}

// Installed copies directly below each base folder.
void add_program_dirs_below(const std::string& base, std::vector<std::string>& cands) {
    for (const auto& sub : subfolders(base)) {
        if (holds_term_exe(sub))
            cands.push_back(sub);
    }
}

// "Program Files" and "Program Files (x86)" of every drive, then the folders the
// environment names; each visited once.
std::vector<std::string> program_bases() {
    std::vector<std::string> bases;
    std::vector<std::string> keys;
    auto add = [&](const std::string& dir) {
        if (!os::is_dir(dir))
            return;
        std::string key = norm_key(dir);
        if (std::find(keys.begin(), keys.end(), key) != keys.end())
            return;
        keys.push_back(key);
        bases.push_back(dir);
    };
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        if (!os::drive_exists(letter))
            continue;
        add(winpath::join(drive_root(letter), PROGRAM_FILES));
        add(winpath::join(drive_root(letter), PROGRAM_FILES_X86));
    }
    for (const char* var : {"PROGRAMFILES", "PROGRAMFILES(X86)"}) {
        auto dir = os::get_env(var);
        if (dir && !dir->empty())
            add(*dir);
    }
    return bases;
}

// The registry pins the main terminal: the program folder bound to the data folder
// registered under number 1.
std::string pinned_installed_dir() {
    TermIndexMap map = load_term_indexes();
    for (const auto& [key, number] : map.entries()) {
        if (number != 1)
            continue;
        std::string bound = read_origin(key);
        if (!bound.empty() && is_bound_program_dir(bound))
            return bound;
    }
    return {};
}

std::vector<std::string> installed_candidates() {
    std::vector<std::string> cands;
    std::string data_root = terminal_data_root();
    if (!data_root.empty()) {
        for (const auto& sub : subfolders(data_root)) {
            std::string bound = read_origin(sub);
            if (!bound.empty() && is_bound_program_dir(bound))
                cands.push_back(bound);
        }
    }
    for (const auto& base : program_bases())
        add_program_dirs_below(base, cands);
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        if (os::drive_exists(letter))
            add_program_dirs_below(drive_root(letter), cands);
    }
    return cands;
}

}  // namespace

std::string terminal_data_root() {
    auto appdata = os::get_env("APPDATA");
    if (!appdata || appdata->empty())
        return {};
    return winpath::join(*appdata, TERMINAL_DATA_ROOT);
}

std::string read_origin(const std::string& data_dir) {
    std::string path = winpath::join(data_dir, ORIGIN_FILE);
    if (!os::exists(path))
        return {};
    auto bytes = os::read_file(path);
    if (!bytes)
        return {};
    // Only FF FE selects UTF-16; a UTF-8 mark stays in the text and is stripped below
    // with any mark the UTF-16 text carries.
    auto decoded = text::decode_lenient(*bytes, text::DecodeRules{.utf16be = false, .utf8_bom = false});
    std::string_view path_text = clean_origin_text(decoded.text);
    if (path_text.empty())
        return {};
    return norm_key(path_text);
}

int installed_rank(std::string_view program_dir) {
    std::string p = norm_key(program_dir);
    if (p.starts_with("c:\\program files (x86)"))
        return 1;
    if (p.starts_with("c:\\program files"))
        return 0;
    if (p.starts_with("d:\\program files"))
        return 2;
    bool drive_form = p.size() >= 3 && p[0] >= 'a' && p[0] <= 'z' && p[1] == ':' && p[2] == '\\';
    if (drive_form && std::string_view(p).substr(3).starts_with("program files"))
        return 4;
    return 9;
}

bool has_krv_source(const std::string& inst_dir) {
    std::string data_root = terminal_data_root();
    if (data_root.empty() || !os::is_dir(data_root))
        return false;
    std::string want = norm_key(inst_dir);
    for (const auto& sub : subfolders(data_root)) {
        if (read_origin(sub) == want && os::is_file(winpath::join(sub, EXPERTS_DIR, KRV_SOURCE_FILE)))
            return true;
    }
    return false;
}

std::string pick_best_installed(const std::vector<std::string>& cands) {
    std::vector<std::string> canon;
    for (const auto& c : cands) {
        std::string key = norm_key(c);
        if (!key.empty() && std::find(canon.begin(), canon.end(), key) == canon.end())
            canon.push_back(key);
    }
    if (canon.empty())
        return {};
    for (const auto& c : canon) {
        if (has_krv_source(c))
            return c;
    }
    auto sort_key = [](const std::string& p) {
        return std::tuple<int, int, const std::string&>(installed_rank(p),
                                                        p.find("doo") != std::string::npos ? 0 : 1, p);
    };
    return *std::min_element(canon.begin(), canon.end(), [&](const std::string& a, const std::string& b) {
        return sort_key(a) < sort_key(b);
    });
}

std::string find_installed_dir() {
    std::string pinned = pinned_installed_dir();
    if (!pinned.empty())
        return pinned;
    return pick_best_installed(installed_candidates());
}

std::string find_installed_data_dir() {
    std::string inst = find_installed_dir();
    if (inst.empty())
        return {};
    std::string data_root = terminal_data_root();
    if (!data_root.empty()) {
        for (const auto& sub : subfolders(data_root)) {
            if (read_origin(sub) == inst && os::exists(winpath::join(sub, CONFIG_DIR)))
                return sub;
        }
    }
    // A terminal that keeps its data beside its program.
    if (os::is_dir(winpath::join(inst, CONFIG_DIR)) && has_mql5(inst))
        return inst;
    return {};
}

bool is_bound_program_dir(const std::string& dir) {
    return holds_term_exe(dir) && !has_mql5(dir);
}

bool file_locked(const std::string& path) {
    return os::file_locked(path);
}

bool data_dir_running(const std::string& data_dir) {
    std::string logs = winpath::join(data_dir, LOGS_DIR);
    auto entries = os::list_dir(logs);
    if (!entries)
        return false;
    for (const auto& e : *entries) {
        // A folder is never a held log; on Windows opening one for writing is refused
        // and would read as a lock.
        if (!e.is_dir && text::ends_with_icase(e.name, LOG_EXT) && file_locked(winpath::join(logs, e.name)))
            return true;
    }
    return false;
}

}  // namespace krv
