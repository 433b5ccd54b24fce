#include "krv_manager/alert_center.h"

#include "krv_manager/alert_panel.h"
#include "krv_manager/main_window.h"
#include "krv_manager/widgets.h"

namespace krv {

AlertCenter::AlertCenter(MainWindow& win, AlertPolicy policy) : QObject(&win), win_(win) {
    sender_ = new AlertSender(win.model().clock(), std::move(policy), this);
    AlertChannelsLoad loaded = load_alert_channels();
    load_problem_ = std::move(loaded.problem);
    sender_->set_channels(std::move(loaded.channels));
    // What the sender learns goes into the log and the history like every other event.
    sender_->set_recorder(&win.model().events());
    win.model().events().add_listener(*this);
}

AlertCenter::~AlertCenter() {
    win_.model().events().remove_listener(*this);
}

void AlertCenter::on_event(const MachineEvent& event) {
    if (event.kind == MachineEventKind::AlertSent || event.kind == MachineEventKind::AlertFailed)
        return;
    sender_->on_event(event);
}

void AlertCenter::start() {
    if (!load_problem_.empty())
        win_.show_status(qs(load_problem_), ALERT_STATUS_MS);
}

os::Status AlertCenter::update(std::vector<AlertChannel> channels) {
    if (os::Status saved = save_alert_channels(channels); !saved)
        return saved;
    load_problem_.clear();
    sender_->set_channels(std::move(channels));
    return os::Status::success();
}

std::unique_ptr<AlertPanel> AlertCenter::make_panel() {
    return std::make_unique<AlertPanel>(*this, &win_);
}

void AlertCenter::show_panel() {
    const std::unique_ptr<AlertPanel> panel = make_panel();
    panel->exec();
}

}  // namespace krv
