#pragma once
// The alert channels in the console: AlertCenter reads alert_channels.json, keeps the
// sender (alert_sender.h) on the window's clock, hears every event the console records
// (the window's event recorder) and records what became of each alert there in turn,
// and opens the settings panel ("消息提醒"). Nothing is sent while no channel is set.

#include <memory>
#include <string>
#include <vector>

#include <QObject>

#include "krv_core/console/alert_channels.h"
#include "krv_core/console/event_recorder.h"
#include "krv_core/console/machine_event.h"
#include "krv_core/os/status.h"
#include "krv_manager/alert_sender.h"

namespace krv {

class AlertPanel;
class MainWindow;

// How long the status bar tells of a settings file that could not be read.
inline constexpr int ALERT_STATUS_MS = 10000;

class AlertCenter : public QObject, public EventListener {
    Q_OBJECT
public:
    // Reads the channels and listens to the window's recorder; the window outlives the
    // center (its child).
    explicit AlertCenter(MainWindow& win, AlertPolicy policy = {});
    ~AlertCenter() override;

    // Tells in the status bar when the settings file could not be read as a whole.
    void start();

    // The one entry point for the events the console notices. What became of an alert
    // is itself an event, never sent on.
    void on_event(const MachineEvent& event) override;

    const std::vector<AlertChannel>& channels() const { return sender_->dispatcher().channels(); }
    const std::string& load_problem() const { return load_problem_; }
    // Saves the channels and sends with them from now on; when the save fails nothing
    // changes and the status says why.
    [[nodiscard]] os::Status update(std::vector<AlertChannel> channels);

    AlertSender& sender() { return *sender_; }

    // The panel, modal over the window.
    void show_panel();
    // The panel for show_panel, not yet shown; tests use it without exec().
    std::unique_ptr<AlertPanel> make_panel();

private:
    MainWindow& win_;
    AlertSender* sender_ = nullptr;  // a child
    std::string load_problem_;
};

}  // namespace krv
