#pragma once
// The floating-loss alarm on the top bar's "全局风控" button: a check every few seconds
// over the statuses the refresh has just read, and a blink while the alarm is on.

#include <QObject>

class QPushButton;
class QTimer;

namespace krv {

inline constexpr int RISK_CHECK_MS = 5000;
inline constexpr int RISK_BLINK_MS = 600;

class RiskAlarm : public QObject {
    Q_OBJECT
public:
    // The button is the top bar's; it outlives the alarm.
    explicit RiskAlarm(QPushButton* btn_risk, QObject* parent = nullptr);

    // Starts the check and the blink timers; they repeat for the life of the window.
    void start();

    QTimer* check_timer() const { return check_timer_; }
    QTimer* blink_timer() const { return blink_timer_; }
    bool alarming() const { return alarming_; }
    bool blink_phase() const { return blink_phase_; }

public slots:
    // The behaviour comes with the alarm work.
    void risk_check();
    // The behaviour comes with the alarm work.
    void blink_btn();
    // The behaviour comes with the alarm work.
    void btn_clicked();

private:
    QPushButton* btn_risk_;
    QTimer* check_timer_ = nullptr;
    QTimer* blink_timer_ = nullptr;
    bool alarming_ = false;
    bool blink_phase_ = false;
};

}  // namespace krv
