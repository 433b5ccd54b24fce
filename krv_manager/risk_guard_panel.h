#pragma once
// The whole-machine risk guard in the console: RiskGuardRunner runs the guard's check
// every few seconds on the GUI thread (the reads are a few small JSON files) and, when
// the guard fires, raises the alarm look, writes to the status bar and tells the user
// what was done; RiskGuardPanel ("整机风控") shows the machine's totals and edits the
// guard's limits and its armed switch. The decisions are the core's (console/risk_guard.h).
//
// The limits cannot be edited while the guard is armed: every keystroke is saved, and a
// half-typed limit ("1" on the way to "1000") would be live at once.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QDialog>
#include <QObject>
#include <QString>

#include "krv_core/console/risk_guard.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace krv {

class MainWindow;

inline constexpr int RISK_GUARD_CHECK_MS = 5000;
// How long the status bar tells of a firing.
inline constexpr int RISK_GUARD_STATUS_MS = 60000;

class RiskGuardRunner;

class RiskGuardPanel : public QDialog {
    Q_OBJECT
public:
    // The runner outlives the panel.
    RiskGuardPanel(RiskGuardRunner& runner, QWidget* parent = nullptr);

    // Shows a check of the runner and the guard's settings; the panel follows every
    // check the runner makes while it is open.
    void show_check(const RiskGuardCheck& c);

    QLabel* lbl_balance() const { return lbl_balance_; }
    QLabel* lbl_equity() const { return lbl_equity_; }
    QLabel* lbl_float() const { return lbl_float_; }
    QLabel* lbl_peak() const { return lbl_peak_; }
    QLabel* lbl_drawdown() const { return lbl_drawdown_; }
    QLabel* lbl_online() const { return lbl_online_; }
    QLabel* lbl_state() const { return lbl_state_; }
    QLabel* lbl_problem() const { return lbl_problem_; }
    QLineEdit* e_loss() const { return e_loss_; }
    QLineEdit* e_drawdown() const { return e_drawdown_; }
    QLineEdit* e_magic() const { return e_magic_; }
    QCheckBox* cb_armed() const { return cb_armed_; }
    QPushButton* btn_reset_peak() const { return btn_reset_peak_; }
    QPushButton* btn_close() const { return btn_close_; }

private:
    void field_edited();
    void armed_toggled(bool on);
    void reset_peak();
    void show_settings();
    // The state line from the latest check and the settings now.
    void show_state();
    void tell(const QString& problem);

    RiskGuardRunner& runner_;
    std::optional<RiskGuardCheck> last_;
    QLabel* lbl_balance_ = nullptr;
    QLabel* lbl_equity_ = nullptr;
    QLabel* lbl_float_ = nullptr;
    QLabel* lbl_peak_ = nullptr;
    QLabel* lbl_drawdown_ = nullptr;
    QLabel* lbl_online_ = nullptr;
    QLabel* lbl_state_ = nullptr;
    QLabel* lbl_problem_ = nullptr;
    QLineEdit* e_loss_ = nullptr;
    QLineEdit* e_drawdown_ = nullptr;
    QLineEdit* e_magic_ = nullptr;
    QCheckBox* cb_armed_ = nullptr;
    QPushButton* btn_reset_peak_ = nullptr;
    QPushButton* btn_close_ = nullptr;
};

class RiskGuardRunner : public QObject {
    Q_OBJECT
public:
    // Reads the guard's settings; nothing runs before start().
    explicit RiskGuardRunner(MainWindow& win);

    // Starts the check timer (it repeats for the life of the window) and tells in the
    // status bar when the settings file could not be read.
    void start();
    // Opens the panel, modal over the window.
    void show_panel();
    // The panel for show_panel over the window, showing a check made now; tests use it
    // without exec().
    std::unique_ptr<RiskGuardPanel> make_panel();
    // Called when the guard fires, to show the alarm look.
    void set_alarm_hook(std::function<void()> hook) { alarm_hook_ = std::move(hook); }

    // One check now: the guard judges the machine and, when it fires, the user is told.
    RiskGuardCheck run_check();

    RiskGuard& guard() { return guard_; }
    MainWindow& window() { return win_; }
    QTimer* timer() const { return timer_; }

signals:
    // After every check, with what it found.
    void checked(const krv::RiskGuardCheck& c);

private:
    void fired(const RiskGuardCheck& c);
    // While the armed guard cannot judge the drawdown (a reporter that wrote before has
    // gone silent), the top bar's button and the status bar say so, once per change.
    void tell_silent(const RiskGuardCheck& c);

    MainWindow& win_;
    std::vector<int> told_silent_;
    RiskGuard guard_;
    QTimer* timer_ = nullptr;
    std::function<void()> alarm_hook_;
};

}  // namespace krv
