#include "krv_core/provisioning/other_terminals.h"

#include <algorithm>

#include "krv_core/base/terminal_files.h"
#include "krv_core/base/winpath.h"
#include "krv_core/discovery/installed.h"
#include "krv_core/discovery/scan.h"
#include "krv_core/os/files.h"
#include "krv_core/records/ledger.h"
#include "krv_core/records/registry.h"

namespace krv {

namespace {

bool contains_key(const std::vector<std::string>& keys, const std::string& key) {
    return !key.empty() && std::find(keys.begin(), keys.end(), key) != keys.end();
}

// True when `inner` is `outer` or lies below it; both in folder-key form.
bool within(const std::string& inner, const std::string& outer) {
    if (inner.empty() || outer.empty())
        return false;
    if (inner == outer)
        return true;
    const std::string prefix = outer.back() == '\\' ? outer : outer + "\\";
    return inner.size() > prefix.size() && inner.compare(0, prefix.size(), prefix) == 0;
}

void add_key(std::vector<std::string>& keys, const std::string& path) {
    if (path.empty())
        return;
    std::string key = norm_key(path);
    if (!contains_key(keys, key))
        keys.push_back(std::move(key));
}

void add_terminal(OtherTerminals& others, const std::string& data_dir, const std::string& exe) {
    add_key(others.data_dirs, data_dir);
    if (!exe.empty()) {
        add_key(others.program_files, exe);
        add_key(others.program_dirs, winpath::parent(winpath::normalize(exe)));
    }
}

// Installed terminals' data folders bound to a program folder, by the scan's rules but
// with the running ones too: the scan leaves out a running installed terminal other
// than the main one, and that is the one a stop or a retired program folder would hurt.
void add_installed(OtherTerminals& others, const std::string& own) {
    const std::string data_root = terminal_data_root();
    if (data_root.empty())
        return;
    const auto entries = os::list_dir(data_root);
    if (!entries)
        return;
    for (const os::DirEntry& e : *entries) {
        if (!e.is_dir)
            continue;
        const std::string dir = winpath::join(data_root, e.name);
        if (norm_key(dir) == own || !os::is_dir(winpath::join(dir, CONFIG_DIR)))
            continue;
        const std::string bound = read_origin(dir);
        if (bound.empty() || is_disabled(dir) || is_disabled(bound) || !is_bound_program_dir(bound))
            continue;
        add_terminal(others, dir, winpath::join(bound, TERM_EXE));
    }
}

}  // namespace

bool OtherTerminals::uses_program_dir(const std::string& dir) const {
    return contains_key(program_dirs, norm_key(dir));
}

bool OtherTerminals::uses_program_file(const std::string& exe) const {
    return contains_key(program_files, norm_key(exe));
}

bool OtherTerminals::inside(const std::string& dir) const {
    const std::string outer = norm_key(dir);
    const auto in_outer = [&](const std::string& key) { return within(key, outer); };
    return std::any_of(data_dirs.begin(), data_dirs.end(), in_outer) ||
           std::any_of(program_dirs.begin(), program_dirs.end(), in_outer);
}

OtherTerminals other_terminals(const Config& cfg, int n) {
    OtherTerminals others;
    for (const Account& row : cfg.accounts) {
        if (row.term_index == n)
            continue;
        // A row without its own folder stands for <term_root>\MT5-<number>.
        const std::string dir = row.term_dir.empty() ? term_dir_path(cfg, row.term_index) : row.term_dir;
        const std::string exe = row.term_exe.empty() ? winpath::join(dir, TERM_EXE) : row.term_exe;
        add_terminal(others, dir, exe);
    }
    const std::string own = norm_key(term_dir_path(cfg, n));
    for (const ScannedTerminal& found : scan_terminals(&cfg)) {
        if (norm_key(found.dir) != own)
            add_terminal(others, found.dir, found.exe);
    }
    add_installed(others, own);
    return others;
}

bool is_drive_root(const std::string& dir) {
    const std::string path = winpath::normalize(dir);
    return path.empty() || winpath::parent(path) == path;
}

}  // namespace krv
