#pragma once
// The terminal watchdog: a terminal the user chose to guard, that the console saw
// online and that went offline without the user stopping it from the console (it
// crashed, something killed it), is started again. At most WATCHDOG_MAX_RESTARTS
// restarts in WATCHDOG_WINDOW seconds per terminal; after that it is left alone and
// marked as given up, so that a terminal that dies at every start does not keep the
// machine busy.
//
// The guarded numbers live in watchdog.json beside the program, a file of their own so
// that config.json keeps its form. A file that cannot be read guards nothing; it is
// kept aside as watchdog.json.bad before the next save writes over it, never lost.
//
// These are the decisions only: the console takes the running map after each refresh,
// starts what observe() names with launch_terminal, and shows and logs the texts below.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "krv_core/base/result.h"
#include "krv_core/discovery/process_state.h"
#include "krv_core/os/status.h"

namespace krv {

inline constexpr std::string_view WATCHDOG_FILE = "watchdog.json";
inline constexpr int WATCHDOG_MAX_RESTARTS = 3;
// Seconds over which restarts are counted.
inline constexpr double WATCHDOG_WINDOW = 600.0;
// Seconds a restarted terminal has to come online. Until then an offline reading means
// it is still starting, not that it failed again: a refresh right after a restart must
// not start a second copy.
inline constexpr double WATCHDOG_START_GRACE = 60.0;

// <app dir>\watchdog.json
std::string watchdog_path();

// The guarded terminal numbers and their file.
class GuardedSet {
public:
    // Nothing guarded, nothing read; saves go to watchdog_path().
    GuardedSet() = default;

    // Reads watchdog.json. A missing file guards nothing. A file that cannot be read or
    // is not what save() writes guards nothing too, and load_problem() says why.
    [[nodiscard]] static GuardedSet load();

    bool contains(int idx) const { return numbers_.count(idx) != 0; }
    const std::set<int>& numbers() const { return numbers_; }
    // Why the file read at load() was not taken; absent when it was (or was missing).
    const std::optional<std::string>& load_problem() const { return problem_; }

    // Guards the number or stops guarding it, and saves when that changes anything.
    // The set in memory changes even when the save fails.
    [[nodiscard]] os::Status set(int idx, bool on);
    // Keeps only the numbers for which keep is true; saves when any went.
    template <typename Keep>
    [[nodiscard]] os::Status retain(Keep keep) {
        const auto before = numbers_.size();
        std::erase_if(numbers_, [&](int idx) { return !keep(idx); });
        return numbers_.size() == before ? os::Status::success() : save();
    }

    // Writes the numbers through a temporary file. A file that load() could not take is
    // first renamed to watchdog.json.bad (or .bad.2, .bad.3, ... when that name is
    // taken); when the rename fails nothing is written over it.
    [[nodiscard]] os::Status save();

private:
    std::set<int> numbers_;
    std::optional<std::string> problem_;
    bool set_aside_ = false;  // the unreadable file must move before the next save
};

// A restart observe() asks for: the terminal, and which restart of the current window
// this is (1 to WATCHDOG_MAX_RESTARTS).
struct WatchdogRestart {
    int idx = 0;
    int attempt = 0;

    bool operator==(const WatchdogRestart&) const = default;
};

struct [[nodiscard]] WatchdogStep {
    std::vector<WatchdogRestart> restart;  // start these now, in this order
    std::vector<int> given_up;             // newly given up: tell once
    // Guarded numbers that left the ledger are dropped from the file; its save.
    os::Status saved;
};

class Watchdog {
public:
    explicit Watchdog(GuardedSet guarded);

    bool guarded(int idx) const { return guarded_.contains(idx); }
    // Guarded, but restarted too often lately: left alone until the user guards it
    // anew or starts it and it is seen online.
    bool given_up(int idx) const;
    const GuardedSet& guarded_set() const { return guarded_; }

    // Switching the guard on starts with no restarts counted; online_now says whether
    // the terminal is online at this moment (it then counts as seen online). Switching
    // it off forgets everything about the terminal. Returns the save of the file.
    [[nodiscard]] os::Status set_guarded(int idx, bool on, bool online_now);

    // The user stopped these terminals from the console ("退出终端", deleting them): the
    // watchdog leaves each alone until the user starts it again from the console,
    // whatever the online evidence says meanwhile (the expert's last status file stays
    // fresh for a while after its terminal has gone). A given-up terminal stays given up.
    void user_stopped(const std::vector<int>& idxs);
    // The user started these terminals from the console: watched again once seen online.
    void user_started(const std::vector<int>& idxs);
    // Stopped by the user and not started since.
    bool stopped_by_user(int idx) const;

    // After each refresh: the running map (one key per ledger row) and the time. Counts
    // each restart it asks for at once, so a restart that fails to start still counts.
    WatchdogStep observe(const RunningMap& running, double now);

    // A guarded terminal that is online but must be ended and started again (its window
    // hangs, its expert stopped, a preventive restart) is restarted under the same
    // limits as one that went offline: the step names it to restart, or as newly given
    // up. An empty step when the watchdog may not restart it: not guarded, stopped by
    // the user (not seen online since), already restarting or given up.
    WatchdogStep recover(int idx, double now);

private:
    enum class Phase {
        idle,        // not seen online since the guard came on or the user started it
        stopped,     // stopped by the user from the console, not started since
        watching,    // seen online: going offline means a restart
        restarting,  // restarted at since_, waiting to come online
        given_up,
    };
    struct Track {
        Phase phase = Phase::idle;
        double since = 0.0;
        std::vector<double> restarts;  // times of the restarts in the current window
    };

    // Restarts the terminal when the window allows, else gives it up.
    void restart_or_give_up(int idx, Track& track, double now, WatchdogStep& step);

    GuardedSet guarded_;
    std::map<int, Track> tracks_;  // guarded numbers only
};

// "守护：已重启 MT5-{n}（第 k 次）"; a start that failed says so with its message.
std::string restart_text(int idx, int attempt, const Result& started);
// "守护：MT5-{n} 10 分钟内已重启 3 次，不再重启"
std::string given_up_text(int idx);
// Why the guard settings were not taken, and that nothing is guarded.
std::string guarded_load_text(const std::string& problem);
// A save of the guard settings that failed.
std::string guarded_save_text(const os::Status& saved);
// Follows a told line that the console's log did not take.
std::string unlogged_text(const os::Status& logged);

}  // namespace krv
