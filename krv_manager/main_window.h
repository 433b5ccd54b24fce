#pragma once
// The console's one window: it lays out the panels, wires every control to the class
// of its concern, and shows what the console model decides. The model (ledger, caches,
// rules) owns every state that is not a widget.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QMainWindow>
#include <QSize>
#include <QString>

#include "krv_core/base/clock.h"
#include "krv_core/console/model.h"
#include "krv_manager/account_actions.h"
#include "krv_manager/account_views.h"
#include "krv_manager/group_commands.h"
#include "krv_manager/notice_board.h"
#include "krv_manager/risk_alarm.h"
#include "krv_manager/terminal_watchdog.h"

class QCloseEvent;
class QLabel;
class QStatusBar;
class QTimer;

namespace krv {

class AlertCenter;
class CloseDuringWork;
class LongWork;
class LeftPanel;
class ManagementBar;
class RiskGuardRunner;
class UnattendedRunner;
class StatBox;
class TopBar;

inline constexpr int REFRESH_MS = 30000;
// A row action (a start, a pause, ...) is followed by one more refresh this long after it:
// a terminal takes a few seconds to come up, an expert to take a command and rewrite its
// status, and the row must not keep its old state until the next refresh.
inline constexpr int FOLLOW_UP_MS = 4000;
// How long a status-bar message stays.
inline constexpr int STATUS_MESSAGE_MS = 5000;

// The window size for a primary screen's available area: 0.67 of its width and 0.7 of
// its height, each cut toward zero.
QSize initial_size(const QSize& available);

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Builds the model on the clock and the client interface given, builds the window,
    // starts the timers, synchronises the ledger with the machine, places the expert
    // into the installed terminal and refreshes.
    MainWindow(Clock clock, ConsoleModel::ClientFactory make_client, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The ledger follows a fresh scan of the machine.
    void sync_terminals();
    // "加载账户": synchronises, refreshes and tells how many terminals there are.
    void load_terminals();
    // One refresh cycle: the model reads, the views and the totals show it. Nothing
    // happens while long work runs on a worker thread (see busy()).
    void refresh();

    // Long work (copies, Recycle Bin moves, closes through the client interface) runs on
    // a worker thread over a copy of the ledger while a progress dialog is up; the
    // window's own ledger and views change only when it is done.
    bool busy() const { return busy_; }
    void set_busy(bool busy) { busy_ = busy; }
    // The long work now running behind its progress dialog, or null; run_in_background
    // sets it.
    LongWork* long_work() const { return long_work_; }
    void set_long_work(LongWork* work) { long_work_ = work; }
    // What a close request does while long work runs.
    CloseDuringWork& close_during_work() { return *close_during_work_; }
    // Asks for the follow-up refresh of a row action (see FOLLOW_UP_MS); several in a row
    // make one.
    void refresh_soon();
    // The follow-up refresh itself; the timer runs it.
    void follow_up();
    QTimer* follow_up_timer() const { return follow_up_timer_; }

    // A message in the status bar for the given time.
    void show_status(const QString& text, int ms);

    // The user stopped these terminals from the console ("退出终端", deleting them): they
    // count as offline until they show signs of life after the stop, and the watchdog
    // must not start them again until the user does.
    void note_user_stopped(const std::vector<int>& idxs);
    // The user started these terminals from the console.
    void note_user_started(const std::vector<int>& idxs);

    ConsoleModel& model() { return model_; }
    AccountViews& views() { return views_; }
    LeftPanel& left_panel() { return *left_; }
    TopBar& top_bar() { return *top_bar_; }
    ManagementBar& mgmt_bar() { return *mgmt_bar_; }
    StatBox& stat_box() { return *statbox_; }
    QLabel* lbl_note() const { return lbl_note_; }
    QTimer* refresh_timer() const { return refresh_timer_; }
    GroupCommands& group_commands() { return group_commands_; }
    AccountActions& account_actions() { return account_actions_; }
    RiskAlarm& risk_alarm() { return *risk_alarm_; }
    RiskGuardRunner& risk_guard() { return *risk_guard_; }
    NoticeBoard& notice_board() { return notice_board_; }
    TerminalWatchdog& watchdog() { return watchdog_; }
    UnattendedRunner& unattended() { return *unattended_; }
    AlertCenter& alerts() { return *alerts_; }

signals:
    // A refresh has been shown; the model holds its running map and statuses.
    void refreshed();
    // See note_user_stopped and note_user_started.
    void user_stopped(const std::vector<int>& idxs);
    void user_started(const std::vector<int>& idxs);

protected:
    // The title bar's X, Alt+F4, the system menu: while long work runs the user is asked
    // whether to stop it and close.
    void closeEvent(QCloseEvent* event) override;

private:
    void build();
    QWidget* build_right();
    void wire();
    void update_count();
    void save_headers();
    // A failed save in a status-bar message; nothing when there is nothing to tell.
    void tell(const std::optional<std::string>& problem);

    ConsoleModel model_;
    AccountViews views_;
    GroupCommands group_commands_;
    AccountActions account_actions_;
    NoticeBoard notice_board_;
    TerminalWatchdog watchdog_;
    std::unique_ptr<RiskAlarm> risk_alarm_;
    RiskGuardRunner* risk_guard_ = nullptr;         // a child of the window
    UnattendedRunner* unattended_ = nullptr;        // a child of the window
    AlertCenter* alerts_ = nullptr;                 // a child of the window
    CloseDuringWork* close_during_work_ = nullptr;  // a child of the window

    LeftPanel* left_ = nullptr;
    TopBar* top_bar_ = nullptr;
    StatBox* statbox_ = nullptr;
    ManagementBar* mgmt_bar_ = nullptr;
    QStatusBar* status_ = nullptr;
    QLabel* lbl_note_ = nullptr;
    QTimer* refresh_timer_ = nullptr;
    QTimer* follow_up_timer_ = nullptr;
    bool busy_ = false;
    LongWork* long_work_ = nullptr;
};

}  // namespace krv
