#pragma once
// The unattended machine's decisions after each refresh: a terminal that became frozen
// or whose expert stopped raises an event; a guarded frozen one (and one with a stopped
// expert, when the settings ask for it) is ended and started again, as are the
// preventive restarts, always through the watchdog, so that its limits hold and a
// terminal the user stopped is never started by any of this. Nothing acts while its
// switch is off.
//
// The console carries out the plan: for each recovery it ends the terminal, records the
// event with what the end did (recovery_action_text), starts it and records the
// watchdog's restart line.

#include <set>
#include <string>
#include <vector>

#include "krv_core/console/machine_event.h"
#include "krv_core/console/preventive_restarts.h"
#include "krv_core/console/terminal_health.h"
#include "krv_core/console/unattended_settings.h"
#include "krv_core/console/watchdog.h"

namespace krv {

// A terminal to end and start again now.
struct Recovery {
    int idx = 0;
    int attempt = 0;     // the watchdog's count in its window
    MachineEvent event;  // why; its action is what the end did, filled in by the console
};

struct [[nodiscard]] UnattendedPlan {
    std::vector<MachineEvent> events;  // record as they are
    std::vector<Recovery> recoveries;  // end, record, start, in this order
    std::vector<int> given_up;         // the watchdog gave these up now (given_up_text)
};

class Unattended {
public:
    explicit Unattended(UnattendedFile file);

    const UnattendedSettings& settings() const { return file_.settings(); }
    const std::optional<std::string>& load_problem() const { return file_.load_problem(); }
    // Takes and saves the settings; see UnattendedFile::update.
    [[nodiscard]] os::Status update(const UnattendedSettings& settings) { return file_.update(settings); }

    // changes: what HealthWatch::observe found newly unwell in this refresh.
    UnattendedPlan plan(const std::vector<HealthChange>& changes, const RunningMap& running,
                        const UsageMap& usage, Watchdog& dog, double now);

    const PreventiveRestarts& preventive() const { return preventive_; }

private:
    // Asks the watchdog; a restart becomes a recovery, anything else an event with the
    // reason nothing was done (a preventive one told once until the terminal restarts).
    void recover(int idx, MachineEvent event, bool preventive, Watchdog& dog, double now,
                 UnattendedPlan& plan);

    UnattendedFile file_;
    PreventiveRestarts preventive_;
    std::set<int> refusal_told_;
};

// "已结束终端（1 个进程），随即重启"; "未能结束终端进程，仍尝试重启".
std::string recovery_action_text(int ended);

}  // namespace krv
