#pragma once
// The floating-loss alarm on the top bar's "全局风控" button: a check every few seconds
// over the statuses the refresh has just read, the alarm look with one warning sound
// when it goes on, a blink while it is on, and the button's click, which acknowledges
// an alarm or else opens the threshold's settings panel. The decisions are LossAlarm's
// (krv_core/console/loss_alarm.h); this class shows them. The whole-machine risk guard
// raises the same alarm when it fires (raise_guard_alarm); one click acknowledges both.

#include <functional>

#include <QObject>
#include <QString>

#include "krv_core/console/loss_alarm.h"
#include "krv_core/console/machine_event.h"

class QPushButton;
class QTimer;

namespace krv {

class MainWindow;
class RiskSettings;

inline constexpr int RISK_CHECK_MS = 5000;
// How long the status bar names the accounts of an alarm that went on.
inline constexpr int RISK_ALARM_STATUS_MS = 60000;
inline constexpr int RISK_BLINK_MS = 600;

inline constexpr char RISK_QUIET_TEXT[] = "全局风控";
inline constexpr char RISK_ALARM_TEXT[] = "⚠ 浮亏超限";
// The blink's two backgrounds.
inline constexpr char RISK_BLINK_ON[] = "#e04848";
inline constexpr char RISK_BLINK_OFF[] = "#8f1f1f";

// The alarm look with the background given (#b52828 when the alarm goes on).
QString risk_alarm_style(const char* background);

class RiskAlarm : public QObject {
    Q_OBJECT
public:
    // Takes the window's top-bar button (its style at this moment is the quiet look)
    // and reads the window's model; the window outlives the alarm.
    explicit RiskAlarm(MainWindow& window);

    // Starts the check and the blink timers; they repeat for the life of the window.
    void start();

    QTimer* check_timer() const { return check_timer_; }
    QTimer* blink_timer() const { return blink_timer_; }
    // The button shows the alarm: the loss alarm or the guard's is on.
    bool alarming() const { return alarm_.alarming() || guard_alarming_; }
    bool guard_alarming() const { return guard_alarming_; }
    bool blink_phase() const { return blink_phase_; }
    const LossAlarm& state() const { return alarm_; }

    // What the settings panel's "整机风控…" button opens; without it the button is hidden.
    void set_guard_opener(std::function<void()> opener) { guard_opener_ = std::move(opener); }
    // What its "消息提醒…" button opens; without it the button is hidden.
    void set_alerts_opener(std::function<void()> opener) { alerts_opener_ = std::move(opener); }

    // Test seam: the settings panel is handed to this instead of running modally.
    using PanelRunner = std::function<void(RiskSettings&)>;
    void set_panel_runner(PanelRunner runner) { panel_runner_ = std::move(runner); }

    // The whole-machine risk guard has fired: the alarm look and the sound, unless the
    // button already shows an alarm. The loss alarm's own state and cool-down stay as
    // they are.
    void raise_guard_alarm();

public slots:
    // The check: raises the alarm when the loss condition holds (once per alarm). While
    // long work runs no check is made: the refresh is paused then, so every status
    // would be read afresh on this thread, through the client interface the work is
    // using.
    void risk_check();
    // One blink step while the alarm is on.
    void blink_btn();
    // Acknowledges an alarm that is on; otherwise opens the settings panel.
    void btn_clicked();
    // The acknowledgement: the alarm goes off; when the loss alarm was on, its cool-down
    // starts.
    void risk_reset();
    // The settings panel, modal over the window.
    void show_risk();

private:
    LossSources sources();
    void set_btn(bool alarm_on);
    // The alarm look and the one sound of an alarm that has just gone on.
    void sound_alarm();
    // One line in krv_guard_log.txt; a line the log did not take is told.
    void log_alarm_event(const MachineEvent& event);

    MainWindow& window_;
    QPushButton* btn_risk_;
    QString quiet_style_;
    LossAlarm alarm_;
    QTimer* check_timer_ = nullptr;
    QTimer* blink_timer_ = nullptr;
    bool blink_phase_ = false;
    bool guard_alarming_ = false;
    std::function<void()> guard_opener_;
    std::function<void()> alerts_opener_;
    PanelRunner panel_runner_;
};

}  // namespace krv
