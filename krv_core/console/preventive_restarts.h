#pragma once
// Preventive restarts of guarded terminals before a long run wears them down: every day
// at the set time (UTC+8, as the weekend window counts) the chosen terminals one after
// the other, and any terminal whose memory in use has passed the limit, at the next
// quiet moment: when no other preventive restart happened within the pause. Only one
// terminal is restarted at a time, the pause lies between two, and a terminal that is
// offline or no longer guarded when its turn comes is passed over (the watchdog sees to
// terminals that went down).

#include <deque>
#include <optional>
#include <set>
#include <string>

#include "krv_core/console/terminal_usage.h"
#include "krv_core/console/unattended_settings.h"
#include "krv_core/discovery/process_state.h"

namespace krv {

struct PlannedRestart {
    int idx = 0;
    std::string text;  // why: "MT5-3 每日定时重启（06:00）"

    bool operator==(const PlannedRestart&) const = default;
};

class PreventiveRestarts {
public:
    // After each refresh, at the UNIX time now: the terminal to restart now, if any. The
    // daily time counts only when a refresh passes it while the console runs: a console
    // started after the time does not restart anything for that day.
    std::optional<PlannedRestart> next(const UnattendedSettings& settings, const std::set<int>& guarded,
                                       const RunningMap& running, const UsageMap& usage, double now);

    // Terminals waiting for their turn, daily ones first.
    std::vector<int> waiting() const;

private:
    std::optional<double> last_look_;
    std::optional<double> last_restart_;
    std::deque<int> daily_;
    std::deque<int> memory_;
    std::string daily_time_;  // the time of the daily round under way, for its texts
};

}  // namespace krv
