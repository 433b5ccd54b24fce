#pragma once
// Online state and stopping of terminals. Installed terminals share one program file,
// so online state rests on evidence tied to the data folder: the running terminal's
// lock on its logs, a fresh status file from the expert, and for portable terminals a
// process whose command line names the folder.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "krv_core/base/clock.h"
#include "krv_core/os/process.h"

namespace krv {

struct Config;

// One terminal process: id, image name and command line, both lower-cased, and what it
// cost the machine when the snapshot was taken (absent when it could not be asked).
struct ProcSnapshotEntry {
    std::uint32_t pid = 0;
    std::string image;
    std::string cmdline;
    std::optional<os::ProcessResources> resources;

    bool operator==(const ProcSnapshotEntry&) const = default;
};
using ProcSnapshot = std::vector<ProcSnapshotEntry>;

// Terminal number -> online flag, one key per ledger row.
using RunningMap = std::map<int, bool>;

inline constexpr double PROC_SNAPSHOT_MAX_AGE = 2.0;  // seconds a snapshot is reused
inline constexpr std::size_t NEWEST_LOGS_TESTED = 3;

// The terminal processes of the machine, kept for a moment. Enumerating processes with
// their command lines takes 300 ms or more, so one refresh pass over every row shares
// one enumeration. Whoever asks for online state owns one of these for as long as its
// passes should share (the console: one for its whole life). Ages are wall-clock
// seconds of the clock given here; the status files' ages in terminal_online too.
class ProcessSnapshots {
public:
    explicit ProcessSnapshots(Clock clock);
    ProcessSnapshots(const ProcessSnapshots&) = delete;
    ProcessSnapshots& operator=(const ProcessSnapshots&) = delete;

    // The terminal processes. A non-empty snapshot taken less than max_age seconds ago
    // is reused; an empty one never is, nor one whose time lies ahead of a clock that
    // was set back. max_age 0 always enumerates.
    ProcSnapshot proc_snapshot(double max_age = PROC_SNAPSHOT_MAX_AGE);

    // Drops ended processes from the kept snapshot, so that an online test right after
    // a stop does not take them as evidence.
    void forget(const std::vector<std::uint32_t>& pids);

    const Clock& clock() const { return clock_; }

private:
    Clock clock_;
    double taken_ = 0;
    ProcSnapshot list_;
};

// The evidence in order: a locked log among the three newest, a status file younger
// than STATUS_MAX_AGE, and for a portable ledger row a process naming the folder.
bool terminal_online(const Config& cfg, int idx, ProcessSnapshots& snapshots);

// Terminal number -> the wall-clock time at which the console stopped it. The expert's
// last status file outlives its terminal by up to STATUS_MAX_AGE: for a terminal
// stopped at t, a status file last written at or before t is no evidence.
using StopTimes = std::map<int, double>;

// terminal_online, with a status file of a stopped terminal counting only when it was
// written after the stop.
bool terminal_online(const Config& cfg, int idx, ProcessSnapshots& snapshots, const StopTimes& stopped);

// The same answer as terminal_online.
bool is_running(const Config& cfg, int idx, ProcessSnapshots& snapshots);

// terminal_online of every ledger row's number; a later row with a number overwrites
// an earlier one.
RunningMap running_map(const Config& cfg, ProcessSnapshots& snapshots);
RunningMap running_map(const Config& cfg, ProcessSnapshots& snapshots, const StopTimes& stopped);

// Whether the snapshot's process is one of the terminal's: a terminal program started
// from its program file or naming its folder (both lower-cased, as the snapshot is).
bool is_terminal_process(const ProcSnapshotEntry& p, std::string_view exe, std::string_view dir);

// Ends every terminal process started from the terminal's program file or naming its
// folder, from a fresh snapshot; returns how many were ended. A process that cannot be
// ended is passed over.
int kill_terminal(const Config& cfg, int idx, ProcessSnapshots& snapshots);

}  // namespace krv
