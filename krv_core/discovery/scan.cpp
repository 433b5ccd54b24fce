#include "krv_core/discovery/scan.h"

#include <algorithm>
#include <set>

#include "krv_core/base/terminal_files.h"
#include "krv_core/base/winpath.h"
#include "krv_core/discovery/installed.h"
#include "krv_core/discovery/scan_testing.h"
#include "krv_core/os/files.h"
#include "krv_core/os/system.h"
#include "krv_core/os/walk.h"
#include "krv_core/records/ledger.h"
#include "krv_core/records/registry.h"
#include "krv_core/text/case.h"
#include "krv_core/text/encoding.h"
#include "krv_core/text/lines.h"

namespace krv {

namespace {

constexpr std::array<std::string_view, 4> DRIVE_WALK_ROOTS = {"D:\\", "E:\\", "F:\\", "G:\\"};
constexpr std::array<std::string_view, 3> PROFILE_WALK_DIRS = {"Desktop", "Documents", "Downloads"};
constexpr std::string_view INSTANCES_WALK_ROOT = "C:\\MT5_Instances";
constexpr std::array<std::string_view, 2> SELF_CONTAINED_BASES = {"C:\\Program Files",
                                                                  "C:\\Program Files (x86)"};

std::string path_key(std::string_view path) {
    std::string key = text::to_lower(path);
    std::replace(key.begin(), key.end(), '/', '\\');
    return key;
}

// Depth of a visited folder: the separators in its path after the root's text, so a
// drive root ("D:\") gives its direct subfolders depth 0 and a profile folder gives
// them depth 1.
int walk_depth(std::string_view root, std::string_view path) {
    std::string_view rest = path.substr(std::min(root.size(), path.size()));
    return static_cast<int>(std::count_if(rest.begin(), rest.end(), winpath::is_sep));
}

// The section that holds the terminal's account.
constexpr std::string_view COMMON_SECTION = "common";

// The lower-cased, trimmed name of a section header line "[name]"; absent for any
// other line.
std::optional<std::string> section_name(std::string_view line) {
    if (line.size() < 2 || line.front() != '[' || line.back() != ']')
        return std::nullopt;
    return text::to_lower(text::trim(line.substr(1, line.size() - 2)));
}

// The text after the first "=", trimmed.
std::string ini_value(std::string_view line) {
    return std::string(text::trim(line.substr(line.find('=') + 1)));
}

ScannedTerminal make_entry(std::string dir, std::string exe, std::string_view kind, bool is_master) {
    auto [login, server] = read_login_file(winpath::join(dir, COMMON_INI));
    return ScannedTerminal{std::move(dir),    std::move(exe),    std::move(login),
                           std::move(server), std::string(kind), is_master};
}

// The entry that a lookup of the name in this folder reaches, as names resolve on
// NTFS: the name as it stands, else the first in byte order of the entries equal to it
// without regard to case (a case-sensitive host may hold several); null when none.
const os::DirEntry* entry_named(const std::vector<os::DirEntry>& entries, std::string_view name) {
    const os::DirEntry* folded = nullptr;
    for (const auto& e : entries) {
        if (e.name == name)
            return &e;
        if ((!folded || e.name < folded->name) && text::iequals(e.name, name))
            folded = &e;
    }
    return folded;
}

bool names_folder(const std::vector<os::DirEntry>& entries, std::string_view name) {
    const os::DirEntry* e = entry_named(entries, name);
    return e != nullptr && e->is_dir;
}

// What the walk needs of one folder listing.
struct FolderFacts {
    bool has_exe = false;  // a file named exactly terminal64.exe
    bool disabled = false;
};

FolderFacts read_folder(const std::vector<os::DirEntry>& entries) {
    FolderFacts f;
    for (const auto& e : entries) {
        if (e.is_dir)
            continue;
        if (e.name == TERM_EXE)
            f.has_exe = true;
        else if (text::iequals(e.name, DISABLED_MARK))
            f.disabled = true;
    }
    return f;
}

// is_term_dir, answered from the folder's listing.
bool lists_term_dir(const std::vector<os::DirEntry>& entries) {
    return names_folder(entries, CONFIG_DIR) || names_folder(entries, MQL5_DIR);
}

// The walk over portable terminal folders. Every folder is listed once and the
// listing answers the questions asked of every folder (the terminal program, the
// disabled mark, the Config and MQL5 subfolders, the subfolders to enter), so a walk
// over whole drives costs one listing per folder and nothing is looked up by path but
// a terminal's common.ini. Subfolders too deep or excluded are dropped before they are
// listed.
class PortableWalk {
public:
    explicit PortableWalk(std::vector<ScannedTerminal>& out) : out_(out) {}

    void walk_root(const std::string& root) {
        if (excluded_path(root))
            return;
        os::walk_folders(root, [&](os::WalkedFolder& folder) {
            visit(root, folder);
            return os::WalkNext::go_on;
        });
    }

private:
    // The folder's own path has passed the exclusion and depth tests already.
    void visit(const std::string& root, os::WalkedFolder& folder) {
        const FolderFacts f = read_folder(folder.entries);
        if (f.disabled) {
            folder.subfolders.clear();
            return;
        }
        const std::string& dir = folder.path;
        if (f.has_exe && lists_term_dir(folder.entries) && seen_.insert(path_key(dir)).second)
            out_.push_back(make_entry(dir, winpath::join(dir, TERM_EXE), KIND_PORTABLE, false));
        // Every subfolder lies one separator deeper than the folder (a name holds none).
        if (folder.subfolders.empty() || walk_depth(root, winpath::join(dir, "x")) > SCAN_DEPTH) {
            folder.subfolders.clear();
            return;
        }
        // None of the excluded texts holds a separator and the parent's path has
        // passed, so only the new name can bring a match.
        std::erase_if(folder.subfolders, [](const std::string& name) { return excluded_path(name); });
    }

    std::vector<ScannedTerminal>& out_;
    std::set<std::string> seen_;
};

bool inside(const std::string& key, const std::string& root_key) {
    if (key == root_key)
        return true;
    std::string prefix = root_key;
    if (prefix.empty() || prefix.back() != '\\')
        prefix += '\\';
    return key.starts_with(prefix);
}

std::vector<std::string> walk_roots(const Config* cfg) {
    std::vector<std::string> fixed(DRIVE_WALK_ROOTS.begin(), DRIVE_WALK_ROOTS.end());
    auto profile = os::get_env("USERPROFILE");
    if (profile && !profile->empty()) {
        for (auto sub : PROFILE_WALK_DIRS)
            fixed.push_back(winpath::join(*profile, sub));
    }
    fixed.emplace_back(INSTANCES_WALK_ROOT);

    std::vector<std::string> roots;
    for (const auto& r : fixed) {
        if (os::is_dir(r))
            roots.push_back(r);
    }
    // Without a D: drive new terminals are made under C:\ (or wherever the ledger's
    // terminal root points), outside the fixed roots. The synchronisation drops every
    // ledger row that the scan does not find, so the terminal root is walked too,
    // by the same depth and exclusion rules.
    if (cfg && !cfg->term_root.empty() && os::is_dir(cfg->term_root)) {
        std::string key = norm_key(cfg->term_root);
        bool covered = std::any_of(fixed.begin(), fixed.end(),
                                   [&](const std::string& r) { return inside(key, norm_key(r)); });
        if (!covered)
            roots.push_back(cfg->term_root);
    }
    return roots;
}

// Installed terminals' data folders. The main terminal is listed even while it runs;
// any other installed terminal only while it is not in use.
void add_installed(const std::string& main_dir, std::vector<ScannedTerminal>& out) {
    std::string data_root = terminal_data_root();
    if (data_root.empty())
        return;
    auto entries = os::list_dir(data_root);
    if (!entries)
        return;
    for (const auto& e : *entries) {
        if (!e.is_dir)
            continue;
        std::string sub = winpath::join(data_root, e.name);
        if (!os::is_dir(winpath::join(sub, CONFIG_DIR)))
            continue;
        std::string bound = read_origin(sub);
        if (bound.empty() || is_disabled(sub) || is_disabled(bound))
            continue;
        if (!is_bound_program_dir(bound))
            continue;
        bool is_main = bound == main_dir;
        if (!is_main && data_dir_running(sub))
            continue;
        out.push_back(make_entry(sub, winpath::join(bound, TERM_EXE), KIND_INSTALLED, is_main));
    }
}

// With no data folder at all: an installed terminal that keeps its data beside its
// program, the first one in each Program Files folder of C:.
void add_self_contained_installed(std::vector<ScannedTerminal>& out) {
    for (auto base : SELF_CONTAINED_BASES) {
        auto entries = os::list_dir(std::string(base));
        if (!entries)
            continue;
        for (const auto& e : *entries) {
            if (!e.is_dir)
                continue;
            std::string dir = winpath::join(base, e.name);
            if (os::is_file(winpath::join(dir, TERM_EXE)) && os::is_dir(winpath::join(dir, CONFIG_DIR)) &&
                os::is_dir(winpath::join(dir, MQL5_DIR)) && !is_disabled(dir)) {
                out.push_back(make_entry(dir, winpath::join(dir, TERM_EXE), KIND_INSTALLED, true));
                break;
            }
        }
    }
}

}  // namespace

LoginServer read_login_file(const std::string& path) {
    auto bytes = os::read_file(path);
    if (!bytes)
        return {};
    return parse_login_file(*bytes);
}

LoginServer parse_login_file(std::string_view bytes) {
    LoginServer result;
    auto decoded = text::decode_lenient(bytes, text::DecodeRules{.utf16be = false, .utf8_bom = true});
    const auto lines = text::line_texts(decoded.text);
    // The terminal keeps the account in [Common]; later sections such as [Ftp] carry
    // Login and Server lines of their own, mostly empty, that must not hide it.
    const bool has_common = std::any_of(lines.begin(), lines.end(), [](const auto& raw) {
        return section_name(text::trim(raw)) == COMMON_SECTION;
    });
    bool in_account = !has_common;
    for (const auto& raw : lines) {
        std::string_view line = text::trim(raw);
        if (has_common) {
            if (auto section = section_name(line)) {
                in_account = *section == COMMON_SECTION;
                continue;
            }
        }
        if (!in_account)
            continue;
        if (text::starts_with_icase(line, "login="))
            result.login = ini_value(line);
        else if (text::starts_with_icase(line, "server="))
            result.server = ini_value(line);
    }
    return result;
}

bool excluded_path(std::string_view path) {
    std::string key = path_key(path);
    return std::any_of(EXCLUDE_SCAN.begin(), EXCLUDE_SCAN.end(),
                       [&](std::string_view t) { return key.find(t) != std::string::npos; });
}

bool is_disabled(const std::string& dir) {
    if (dir.empty())
        return false;
    return os::is_file(winpath::join(dir, DISABLED_MARK));
}

os::Status mark_disabled(const std::string& dir) {
    if (dir.empty())
        return os::Status::failure(os::Err::not_found, "no folder given for the disabled mark");
    if (os::Status made = os::make_dirs(dir); !made)
        return made;
    return os::write_file(winpath::join(dir, DISABLED_MARK), DISABLED_MARK_TEXT);
}

bool is_term_dir(const std::string& dir) {
    return os::is_dir(winpath::join(dir, CONFIG_DIR)) || os::is_dir(winpath::join(dir, MQL5_DIR));
}

std::vector<ScannedTerminal> scan_terminals(const Config* cfg) {
    std::vector<ScannedTerminal> out;
    PortableWalk walk(out);
    for (const auto& root : walk_roots(cfg))
        walk.walk_root(root);

    std::string main_dir = find_installed_dir();
    std::size_t before = out.size();
    add_installed(main_dir, out);
    if (out.size() == before)
        add_self_contained_installed(out);

    std::vector<std::pair<std::string, ScannedTerminal>> keyed;
    keyed.reserve(out.size());
    for (auto& t : out)
        keyed.emplace_back(text::to_lower(t.dir), std::move(t));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.second.is_master != b.second.is_master)
            return a.second.is_master;
        return a.first < b.first;
    });
    out.clear();
    for (auto& [key, t] : keyed)
        out.push_back(std::move(t));
    return out;
}

}  // namespace krv
