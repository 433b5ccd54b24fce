#pragma once
// Online state and stopping of terminals. Installed terminals share one program file,
// so online state rests on evidence tied to the data folder: the running terminal's
// lock on its logs, a fresh status file from the expert, and for portable terminals a
// process whose command line names the folder.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace krv {

struct Config;

// One terminal process: id, image name and command line, both lower-cased.
struct ProcSnapshotEntry {
    std::uint32_t pid = 0;
    std::string image;
    std::string cmdline;

    bool operator==(const ProcSnapshotEntry&) const = default;
};
using ProcSnapshot = std::vector<ProcSnapshotEntry>;

// Terminal number -> online flag, one key per ledger row.
using RunningMap = std::map<int, bool>;

inline constexpr double PROC_SNAPSHOT_MAX_AGE = 2.0;  // seconds a snapshot is reused
inline constexpr std::size_t NEWEST_LOGS_TESTED = 3;

// The terminal processes; a non-empty snapshot younger than max_age seconds is reused.
ProcSnapshot _proc_snapshot(double max_age = PROC_SNAPSHOT_MAX_AGE);

// Forgets the cached snapshot (tests start from a clean cache).
void _reset_proc_snapshot_cache();

// True when the lower-cased command line names the lower-cased folder as a whole path:
// followed by a separator, a quotation mark, a blank or the end.
bool _names_dir(std::string_view cmdline, std::string_view dir);

bool _terminal_online(const Config& cfg, int idx);
bool is_running(const Config& cfg, int idx);
RunningMap running_map(const Config& cfg);

// Ends every terminal process started from the terminal's program file or naming its
// folder; returns how many were ended.
int kill_terminal(const Config& cfg, int idx);

}  // namespace krv
