#include "krv_core/discovery/process_state.h"

#include <algorithm>

#include "krv_core/expert/command_channel.h"
#include "krv_core/discovery/installed.h"
#include "krv_core/records/ledger.h"
#include "krv_core/os/files.h"
#include "krv_core/os/process.h"
#include "krv_core/os/system.h"
#include "krv_core/base/terminal_files.h"
#include "krv_core/text/case.h"
#include "krv_core/base/winpath.h"

namespace krv {

namespace {

// The one snapshot cache of the program. Enumerating processes with their command lines
// is slow, so one refresh pass over every row shares one enumeration.
struct SnapshotCache {
    double taken = 0;
    ProcSnapshot list;
};

SnapshotCache& snapshot_cache() {
    static SnapshotCache cache;
    return cache;
}

bool contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

ProcSnapshot enumerate_terminal_processes() {
    ProcSnapshot out;
    auto procs = os::list_processes();
    if (!procs)
        return out;
    for (const auto& p : *procs) {
        ProcSnapshotEntry e{p.pid, text::to_lower(p.image_name), text::to_lower(p.command_line)};
        if (contains(e.image, TERM_EXE) || contains(e.cmdline, TERM_EXE))
            out.push_back(std::move(e));
    }
    return out;
}

struct LogFile {
    std::string path;
    double mtime = 0;
};

// The running terminal holds its current logs; only the newest few are tested so that a
// terminal with a long history costs at most three opens.
bool newest_logs_locked(const std::string& logs_dir, const std::vector<os::DirEntry>& entries) {
    std::vector<LogFile> logs;
    for (const auto& e : entries) {
        if (e.is_dir || !text::ends_with_icase(e.name, LOG_EXT))
            continue;
        std::string path = winpath::join(logs_dir, e.name);
        if (auto t = os::mtime(path))
            logs.push_back({std::move(path), *t});
    }
    std::sort(logs.begin(), logs.end(), [](const LogFile& a, const LogFile& b) {
        if (a.mtime != b.mtime)
            return a.mtime > b.mtime;
        return a.path > b.path;
    });
    std::size_t n = std::min(logs.size(), NEWEST_LOGS_TESTED);
    return std::any_of(logs.begin(), logs.begin() + static_cast<std::ptrdiff_t>(n),
                       [](const LogFile& l) { return _file_locked(l.path); });
}

// The expert rewrites its status every few seconds while it runs.
bool status_file_fresh(const std::string& dir) {
    auto t = os::mtime(winpath::join(dir, FILES_DIR, STATUS_FILE));
    return t && os::now() - *t < STATUS_MAX_AGE;
}

bool portable_process_runs(const Config& cfg, int idx, const std::string& dir) {
    const Account* row = _acct_by_index(cfg, idx);
    if (!row || !row->portable)
        return false;
    std::string dir_lower = text::to_lower(dir);
    auto snap = _proc_snapshot();
    return std::any_of(snap.begin(), snap.end(),
                       [&](const ProcSnapshotEntry& p) { return _names_dir(p.cmdline, dir_lower); });
}

}  // namespace

ProcSnapshot _proc_snapshot(double max_age) {
    SnapshotCache& cache = snapshot_cache();
    double age = os::now() - cache.taken;
    // A clock set back must not keep an old snapshot alive, hence the lower bound.
    if (!cache.list.empty() && age >= 0 && age < max_age)
        return cache.list;
    cache.list = enumerate_terminal_processes();
    cache.taken = os::now();
    return cache.list;
}

void _reset_proc_snapshot_cache() {
    snapshot_cache() = SnapshotCache{};
}

bool _names_dir(std::string_view cmdline, std::string_view dir) {
    if (dir.empty())
        return false;
    for (auto pos = cmdline.find(dir); pos != std::string_view::npos; pos = cmdline.find(dir, pos + 1)) {
        std::size_t end = pos + dir.size();
        if (end == cmdline.size())
            return true;
        char next = cmdline[end];
        if (winpath::is_sep(next) || next == '"' || next == ' ')
            return true;
    }
    return false;
}

bool _terminal_online(const Config& cfg, int idx) {
    std::string dir = term_dir_path(cfg, idx);
    std::string logs_dir = winpath::join(dir, LOGS_DIR);
    if (auto entries = os::list_dir(logs_dir); entries && newest_logs_locked(logs_dir, *entries))
        return true;
    if (status_file_fresh(dir))
        return true;
    return portable_process_runs(cfg, idx, dir);
}

bool is_running(const Config& cfg, int idx) {
    return _terminal_online(cfg, idx);
}

RunningMap running_map(const Config& cfg) {
    RunningMap map;
    for (const auto& row : cfg.accounts)
        map[row.term_index] = _terminal_online(cfg, row.term_index);
    return map;
}

int kill_terminal(const Config& cfg, int idx) {
    std::string exe = text::to_lower(term_exe(cfg, idx));
    std::string dir = text::to_lower(term_dir_path(cfg, idx));
    std::vector<std::uint32_t> ended;
    for (const auto& p : _proc_snapshot(0)) {
        if (!contains(p.image, TERM_EXE))
            continue;
        bool match = (!exe.empty() && contains(p.cmdline, exe)) || _names_dir(p.cmdline, dir);
        if (match && os::end_process(p.pid).ok())
            ended.push_back(p.pid);
    }
    // The snapshot was taken before the stop; drop the ended processes from it so that
    // an online test right after the stop does not find them.
    auto& list = snapshot_cache().list;
    std::erase_if(list, [&](const ProcSnapshotEntry& p) {
        return std::find(ended.begin(), ended.end(), p.pid) != ended.end();
    });
    return static_cast<int>(ended.size());
}

}  // namespace krv
