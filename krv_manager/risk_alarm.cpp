#include "krv_manager/risk_alarm.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include "krv_core/console/alarm_report.h"
#include "krv_core/console/event_log.h"
#include "krv_core/console/watchdog.h"
#include "krv_core/expert/command_channel.h"
#include "krv_core/os/sound.h"
#include "krv_manager/main_window.h"
#include "krv_manager/risk_settings.h"
#include "krv_manager/top_bar.h"
#include "krv_manager/widgets.h"

namespace krv {

namespace {

constexpr char ALARM_BACKGROUND[] = "#b52828";

}  // namespace

QString risk_alarm_style(const char* background) {
    return QStringLiteral(
               "QPushButton{background:%1;color:white;border:2px solid #f85149;border-radius:5px;padding:0 "
               "14px;"
               "font-size:13px;font-weight:bold;}")
        .arg(QLatin1String(background));
}

RiskAlarm::RiskAlarm(MainWindow& window)
    : window_(window),
      btn_risk_(window.top_bar().btn_risk()),
      quiet_style_(btn_risk_->styleSheet()),
      check_timer_(new QTimer(this)),
      blink_timer_(new QTimer(this)) {
    connect(check_timer_, &QTimer::timeout, this, &RiskAlarm::risk_check);
    connect(blink_timer_, &QTimer::timeout, this, &RiskAlarm::blink_btn);
    connect(btn_risk_, &QPushButton::clicked, this, &RiskAlarm::btn_clicked);
}

void RiskAlarm::start() {
    check_timer_->start(RISK_CHECK_MS);
    blink_timer_->start(RISK_BLINK_MS);
    blink_phase_ = false;
}

LossSources RiskAlarm::sources() {
    ConsoleModel& model = window_.model();
    // A reading older than the refresh period is taken afresh; through the client
    // interface that can hold the window for a while, as a refresh does.
    return {model.config().accounts, model.statuses(),
            [&model](int idx) { return read_status(model.config(), idx, model.readings()); }};
}

void RiskAlarm::risk_check() {
    if (window_.busy())
        return;
    const bool shown = alarming();
    const double now = window_.model().now();
    if (!alarm_.check(now, sources()))
        return;
    if (!shown)
        sound_alarm();
    // Which accounts and by how much: on the button, in the status bar and in the log.
    const QString told = qs(alarm_text(alarm_.crossing(), alarm_.raised_threshold()));
    btn_risk_->setToolTip(told);
    window_.show_status(told, RISK_ALARM_STATUS_MS);
    log_alarm_event(alarm_raised_event(now, alarm_.crossing(), alarm_.raised_threshold()));
}

void RiskAlarm::log_alarm_event(const MachineEvent& event) {
    // Through the console's recorder: the log line, the history and the alert channels.
    if (const os::Status logged = window_.model().events().record(event); !logged)
        window_.show_status(qs(event.text + unlogged_text(logged)), RISK_ALARM_STATUS_MS);
}

void RiskAlarm::raise_guard_alarm() {
    const bool shown = alarming();
    guard_alarming_ = true;
    if (!shown)
        sound_alarm();
}

void RiskAlarm::sound_alarm() {
    set_btn(true);
    // The system's critical-stop sound, once per alarm; the application's beep when the
    // system cannot play it.
    if (!os::play_alert_sound())
        QApplication::beep();
}

void RiskAlarm::blink_btn() {
    if (!alarming())
        return;
    blink_phase_ = !blink_phase_;
    btn_risk_->setStyleSheet(risk_alarm_style(blink_phase_ ? RISK_BLINK_ON : RISK_BLINK_OFF));
}

void RiskAlarm::btn_clicked() {
    if (alarming())
        risk_reset();
    else
        show_risk();
}

void RiskAlarm::risk_reset() {
    if (!alarming())
        return;
    // Only an acknowledged loss alarm cools down; the guard's alarm has already acted
    // and disarmed its guard.
    const double now = window_.model().now();
    const std::vector<AccountLoss> crossing = alarm_.crossing();
    const double threshold = alarm_.raised_threshold();
    if (alarm_.acknowledge(now, sources()))
        log_alarm_event(alarm_acknowledged_event(now, crossing, threshold));
    guard_alarming_ = false;
    set_btn(false);
    btn_risk_->setToolTip(QString());
}

void RiskAlarm::show_risk() {
    RiskSettings panel(&window_, qs(load_risk_pct()), guard_opener_, alerts_opener_);
    if (panel_runner_)
        panel_runner_(panel);
    else
        panel.exec();
}

void RiskAlarm::set_btn(bool alarm_on) {
    btn_risk_->setText(QString::fromUtf8(alarm_on ? RISK_ALARM_TEXT : RISK_QUIET_TEXT));
    btn_risk_->setStyleSheet(alarm_on ? risk_alarm_style(ALARM_BACKGROUND) : quiet_style_);
}

}  // namespace krv
