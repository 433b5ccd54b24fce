#pragma once
// The unattended machine in the console: it holds the core's Unattended (its settings in
// unattended.json), hands the settings to the model before each refresh reads, and
// after each refresh (after the watchdog's own look) carries out the plan: records each
// event, ends and starts again each terminal the plan names (both steps recorded), and
// tells the status bar. The panel behind "无人值守" shows the event history, what each
// terminal costs and the settings.

#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QPointer>

#include "krv_core/console/unattended.h"

namespace krv {

class MainWindow;
class UnattendedPanel;

class UnattendedRunner : public QObject {
    Q_OBJECT
public:
    // Reads unattended.json and follows the window's refreshes; a child of the window.
    explicit UnattendedRunner(MainWindow& window);

    const UnattendedSettings& settings() const { return core_.settings(); }
    // Takes the settings at once; the status says why the save failed.
    [[nodiscard]] os::Status update(const UnattendedSettings& settings);

    // Opens the panel (or brings it forward when it is open).
    void show_panel();
    UnattendedPanel* panel() const;

private:
    void on_refreshed();
    // Ends and starts the terminal again, recording both steps.
    void carry_out(const Recovery& recovery, std::vector<std::string>& shown);
    void record(const MachineEvent& event, std::vector<std::string>& shown);

    MainWindow& window_;
    Unattended core_;
    bool load_problem_told_ = false;
    // The panel is a child of the window, gone with it.
    QPointer<QObject> panel_;
};

}  // namespace krv
