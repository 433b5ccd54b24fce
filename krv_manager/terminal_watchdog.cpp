#include "krv_manager/terminal_watchdog.h"

#include <exception>
#include <optional>

#include <QString>

#include "krv_core/console/event_log.h"
#include "krv_core/console/model.h"
#include "krv_manager/account_actions.h"
#include "krv_manager/main_window.h"
#include "krv_manager/widgets.h"

namespace krv {

TerminalWatchdog::TerminalWatchdog(MainWindow& window) : window_(window), dog_(GuardedSet::load()) {
    connect(&window_, &MainWindow::refreshed, this, &TerminalWatchdog::on_refreshed);
    connect(&window_, &MainWindow::user_stopped, this, &TerminalWatchdog::on_user_stopped);
    connect(&window_, &MainWindow::user_started, this, &TerminalWatchdog::on_user_started);
}

void TerminalWatchdog::set_guarded(int idx, bool on) {
    const RunningMap& running = window_.model().last_running();
    const auto seen = running.find(idx);
    const os::Status saved = dog_.set_guarded(idx, on, seen != running.end() && seen->second);
    if (!saved)
        window_.show_status(qs(guarded_save_text(saved)), WATCHDOG_MESSAGE_MS);
}

void TerminalWatchdog::on_refreshed() {
    std::vector<std::string> lines;
    if (!load_problem_told_) {
        // Told once, at the first refresh, when the status bar is there to show it.
        load_problem_told_ = true;
        if (const auto& problem = dog_.guarded_set().load_problem())
            lines.push_back(guarded_load_text(*problem));
    }
    ConsoleModel& model = window_.model();
    const double now = model.now();
    const WatchdogStep step = dog_.observe(model.last_running(), now);
    if (!step.saved)
        lines.push_back(guarded_save_text(step.saved));
    std::vector<MachineEvent> events;
    for (const WatchdogRestart& r : step.restart)
        events.push_back({now,
                          MachineEventKind::WatchdogRestart,
                          r.idx,
                          restart_text(r.idx, r.attempt, restart(r.idx)),
                          {}});
    for (const int idx : step.given_up)
        events.push_back({now, MachineEventKind::WatchdogGaveUp, idx, given_up_text(idx), {}});
    tell(lines, events);
}

void TerminalWatchdog::on_user_stopped(const std::vector<int>& idxs) {
    dog_.user_stopped(idxs);
}

void TerminalWatchdog::on_user_started(const std::vector<int>& idxs) {
    dog_.user_started(idxs);
}

Result TerminalWatchdog::restart(int idx) {
    // Nobody waits on the other side of this call: a failure becomes the restart's
    // message rather than leaving through the event loop.
    try {
        return window_.account_actions().start_terminal(idx, true);
    } catch (const std::exception& e) {
        return {false, e.what()};
    }
}

void TerminalWatchdog::tell(const std::vector<std::string>& lines, const std::vector<MachineEvent>& events) {
    if (lines.empty() && events.empty())
        return;
    const double now = window_.model().now();
    std::string shown;
    for (const std::string& line : lines) {
        if (!shown.empty())
            shown += "；";
        shown += line;
        if (const os::Status logged = log_event(now, line); !logged)
            shown += unlogged_text(logged);
    }
    for (const MachineEvent& event : events) {
        if (!shown.empty())
            shown += "；";
        shown += event_line_text(event);
        if (const os::Status logged = window_.model().events().record(event); !logged)
            shown += unlogged_text(logged);
    }
    window_.show_status(qs(shown), WATCHDOG_MESSAGE_MS);
}

}  // namespace krv
