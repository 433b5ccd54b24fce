#include "krv_core/discovery/process_state.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "krv_core/base/terminal_files.h"
#include "krv_core/base/winpath.h"
#include "krv_core/discovery/installed.h"
#include "krv_core/discovery/process_state_testing.h"
#include "krv_core/os/files.h"
#include "krv_core/os/process.h"
#include "krv_core/records/ledger.h"
#include "krv_core/text/case.h"

namespace krv {

namespace {

bool contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

ProcSnapshot enumerate_terminal_processes() {
    ProcSnapshot out;
    auto procs = os::list_processes();
    if (!procs)
        return out;
    for (const auto& p : *procs) {
        ProcSnapshotEntry e{p.pid, text::to_lower(p.image_name), text::to_lower(p.command_line), p.resources};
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
                       [](const LogFile& l) { return file_locked(l.path); });
}

// The expert rewrites its status every few seconds while it runs. A file written after
// "now" (the clock was set back) counts as fresh.
bool status_file_fresh(const std::string& dir, const Clock& clock, std::optional<double> written_after) {
    auto t = os::mtime(winpath::join(dir, FILES_DIR, STATUS_FILE));
    if (t && written_after && !(*t > *written_after))
        return false;
    return t && clock.wall() - *t < STATUS_MAX_AGE;
}

bool portable_process_runs(const Config& cfg, int idx, const std::string& dir, ProcessSnapshots& snapshots) {
    const Account* row = acct_by_index(cfg, idx);
    if (!row || !row->portable)
        return false;
    std::string dir_lower = text::to_lower(dir);
    auto snap = snapshots.proc_snapshot();
    return std::any_of(snap.begin(), snap.end(),
                       [&](const ProcSnapshotEntry& p) { return names_dir(p.cmdline, dir_lower); });
}

}  // namespace

ProcessSnapshots::ProcessSnapshots(Clock clock) : clock_(std::move(clock)) {}

ProcSnapshot ProcessSnapshots::proc_snapshot(double max_age) {
    const double age = clock_.wall() - taken_;
    // A clock set back must not keep an old snapshot alive, hence the lower bound.
    if (!list_.empty() && age >= 0 && age < max_age)
        return list_;
    list_ = enumerate_terminal_processes();
    taken_ = clock_.wall();
    return list_;
}

void ProcessSnapshots::forget(const std::vector<std::uint32_t>& pids) {
    std::erase_if(list_, [&](const ProcSnapshotEntry& p) {
        return std::find(pids.begin(), pids.end(), p.pid) != pids.end();
    });
}

bool names_dir(std::string_view cmdline, std::string_view dir) {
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

bool terminal_online(const Config& cfg, int idx, ProcessSnapshots& snapshots) {
    return terminal_online(cfg, idx, snapshots, StopTimes{});
}

bool terminal_online(const Config& cfg, int idx, ProcessSnapshots& snapshots, const StopTimes& stopped) {
    std::string dir = term_dir_path(cfg, idx);
    std::string logs_dir = winpath::join(dir, LOGS_DIR);
    if (auto entries = os::list_dir(logs_dir); entries && newest_logs_locked(logs_dir, *entries))
        return true;
    const auto stop = stopped.find(idx);
    const std::optional<double> written_after =
        stop == stopped.end() ? std::nullopt : std::optional<double>(stop->second);
    if (status_file_fresh(dir, snapshots.clock(), written_after))
        return true;
    return portable_process_runs(cfg, idx, dir, snapshots);
}

bool is_running(const Config& cfg, int idx, ProcessSnapshots& snapshots) {
    return terminal_online(cfg, idx, snapshots);
}

RunningMap running_map(const Config& cfg, ProcessSnapshots& snapshots) {
    return running_map(cfg, snapshots, StopTimes{});
}

RunningMap running_map(const Config& cfg, ProcessSnapshots& snapshots, const StopTimes& stopped) {
    RunningMap map;
    for (const auto& row : cfg.accounts)
        map[row.term_index] = terminal_online(cfg, row.term_index, snapshots, stopped);
    return map;
}

bool is_terminal_process(const ProcSnapshotEntry& p, std::string_view exe, std::string_view dir) {
    if (!contains(p.image, TERM_EXE))
        return false;
    return (!exe.empty() && contains(p.cmdline, exe)) || names_dir(p.cmdline, dir);
}

int kill_terminal(const Config& cfg, int idx, ProcessSnapshots& snapshots) {
    std::string exe = text::to_lower(term_exe(cfg, idx));
    std::string dir = text::to_lower(term_dir_path(cfg, idx));
    std::vector<std::uint32_t> ended;
    for (const auto& p : snapshots.proc_snapshot(0)) {
        // A process that cannot be ended (gone already, another user's) is not counted.
        if (is_terminal_process(p, exe, dir) && os::end_process(p.pid).ok())
            ended.push_back(p.pid);
    }
    // The snapshot was taken before the stop.
    snapshots.forget(ended);
    return static_cast<int>(ended.size());
}

}  // namespace krv
