#pragma once
// One thing the console noticed or did on its own while nobody may be watching: the
// risk guard firing and its receipt, the alarm raised and acknowledged, a terminal
// restarted, given up, frozen, its expert stopped, a preventive restart, an alert sent
// to the trader's phone or failed. Every event is one line of krv_guard_log.txt; the
// event history panel and the alert channels read the same events.

#include <string>
#include <string_view>

namespace krv {

enum class MachineEventKind {
    GuardFired,
    GuardReceipt,
    AlarmRaised,
    AlarmAcknowledged,
    WatchdogRestart,
    WatchdogGaveUp,
    TerminalFrozen,
    ExpertStopped,
    PreventiveRestart,
    AlertSent,
    AlertFailed,
};

struct MachineEvent {
    double time = 0;  // seconds since the epoch (UTC)
    MachineEventKind kind = MachineEventKind::GuardFired;
    int terminal = 0;    // the terminal's number; 0 for the whole machine
    std::string text;    // what happened, as the log line and the history show it
    std::string action;  // what was done about it, empty when nothing
};

// The short Chinese name of the kind, as the history's filter and the alerts show it.
std::string_view machine_event_kind_text(MachineEventKind kind);

}  // namespace krv
