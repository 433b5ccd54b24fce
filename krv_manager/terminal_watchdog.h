#pragma once
// The terminal watchdog in the console: after each refresh it hands the running map to
// the core's Watchdog (krv_core/console/watchdog.h), starts again what that names, and
// tells of each restart and of a terminal it gives up on in the status bar and in the
// console's log. Terminals the user stops from the console are passed on to it, so it
// never starts them again on its own.

#include <string>
#include <vector>

#include <QObject>

#include "krv_core/base/result.h"
#include "krv_core/console/machine_event.h"
#include "krv_core/console/watchdog.h"

namespace krv {

class MainWindow;

// How long a restart or give-up message stays in the status bar.
inline constexpr int WATCHDOG_MESSAGE_MS = 5000;

class TerminalWatchdog : public QObject {
    Q_OBJECT
public:
    // Reads the guarded numbers from watchdog.json and follows the window's refreshes
    // and stops; the window outlives the watchdog.
    explicit TerminalWatchdog(MainWindow& window);

    bool guarded(int idx) const { return dog_.guarded(idx); }
    // Guarding a terminal that the last refresh saw online watches it from now on; a
    // failed save of the settings is told in the status bar.
    void set_guarded(int idx, bool on);
    bool given_up(int idx) const { return dog_.given_up(idx); }
    // The core's watchdog, for the unattended machine's restarts under its limits.
    Watchdog& dog() { return dog_; }
    // The window's own start of the terminal (AccountActions::start_terminal), minimised
    // so that it neither covers the console nor takes its focus; a failure of any kind
    // becomes the restart's message.
    Result restart(int idx);

private:
    void on_refreshed();
    void on_user_stopped(const std::vector<int>& idxs);
    void on_user_started(const std::vector<int>& idxs);
    // The status bar and the log: each event through the model's event recorder, the
    // settings' problems as plain lines.
    void tell(const std::vector<std::string>& lines, const std::vector<MachineEvent>& events);

    MainWindow& window_;
    Watchdog dog_;
    bool load_problem_told_ = false;
};

}  // namespace krv
