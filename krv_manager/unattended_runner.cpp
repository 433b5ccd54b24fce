#include "krv_manager/unattended_runner.h"

#include "krv_core/console/event_log.h"
#include "krv_core/console/model.h"
#include "krv_core/discovery/process_state.h"
#include "krv_manager/background_work.h"
#include "krv_manager/main_window.h"
#include "krv_manager/unattended_panel.h"
#include "krv_manager/widgets.h"

namespace krv {

UnattendedRunner::UnattendedRunner(MainWindow& window)
    : QObject(&window), window_(window), core_(UnattendedFile::load()) {
    window_.model().set_unattended(core_.settings());
    connect(&window_, &MainWindow::refreshed, this, &UnattendedRunner::on_refreshed);
}

os::Status UnattendedRunner::update(const UnattendedSettings& settings) {
    const os::Status saved = core_.update(settings);
    window_.model().set_unattended(core_.settings());
    return saved;
}

UnattendedPanel* UnattendedRunner::panel() const {
    return static_cast<UnattendedPanel*>(panel_.data());
}

void UnattendedRunner::show_panel() {
    if (!panel_)
        panel_ = new UnattendedPanel(window_, *this);
    UnattendedPanel* p = panel();
    p->show_current();
    p->show();
    p->raise();
    p->activateWindow();
}

void UnattendedRunner::on_refreshed() {
    std::vector<std::string> shown;
    if (!load_problem_told_) {
        load_problem_told_ = true;
        if (const auto& problem = core_.load_problem())
            shown.push_back(unattended_load_text(*problem));
    }
    ConsoleModel& model = window_.model();
    const double now = model.now();
    const UnattendedPlan plan = core_.plan(model.health_changes(), model.last_running(), model.usage(),
                                           window_.watchdog().dog(), now);
    for (const MachineEvent& event : plan.events)
        record(event, shown);
    for (const Recovery& recovery : plan.recoveries)
        carry_out(recovery, shown);
    for (const int idx : plan.given_up)
        record({now, MachineEventKind::WatchdogGaveUp, idx, given_up_text(idx), {}}, shown);
    if (!shown.empty()) {
        std::string text;
        for (const std::string& line : shown)
            text += (text.empty() ? "" : "；") + line;
        window_.show_status(qs(text), WATCHDOG_MESSAGE_MS);
    }
    if (UnattendedPanel* p = panel(); p && p->isVisible())
        p->show_current();
}

void UnattendedRunner::carry_out(const Recovery& recovery, std::vector<std::string>& shown) {
    ConsoleModel& model = window_.model();
    int ended = 0;
    // Ending waits for the processes to go; the window keeps painting meanwhile.
    run_off_thread(window_, [&] { ended = kill_terminal(model.config(), recovery.idx, model.snapshots()); });
    MachineEvent event = recovery.event;
    event.action = recovery_action_text(ended);
    record(event, shown);
    // What the old process showed says nothing of the new one.
    model.health().forget(recovery.idx);
    const Result started = window_.watchdog().restart(recovery.idx);
    record({model.now(),
            MachineEventKind::WatchdogRestart,
            recovery.idx,
            restart_text(recovery.idx, recovery.attempt, started),
            {}},
           shown);
}

void UnattendedRunner::record(const MachineEvent& event, std::vector<std::string>& shown) {
    std::string line = event_line_text(event);
    if (const os::Status logged = window_.model().events().record(event); !logged)
        line += unlogged_text(logged);
    shown.push_back(std::move(line));
}

}  // namespace krv
