/*
 * Owns two repeating timers as child objects and connects their ticks and the risk button's clicks
 * to its slots. Nothing ticks until start(); calling that again restarts both intervals and resets
 * the blink phase.
 */
#include "krv_manager/risk_alarm.h"

#include <QPushButton>
#include <QTimer>

namespace krv {

RiskAlarm::RiskAlarm(QPushButton* btn_risk, QObject* parent)
    : QObject(parent), btn_risk_(btn_risk), check_timer_(new QTimer(this)), blink_timer_(new QTimer(this)) {
    connect(check_timer_, &QTimer::timeout, this, &RiskAlarm::risk_check);
    connect(blink_timer_, &QTimer::timeout, this, &RiskAlarm::blink_btn);
    connect(btn_risk_, &QPushButton::clicked, this, &RiskAlarm::btn_clicked);
}

void RiskAlarm::start() {
    check_timer_->start(RISK_CHECK_MS);
    blink_timer_->start(RISK_BLINK_MS);
    blink_phase_ = false;
}

void RiskAlarm::risk_check() {}

void RiskAlarm::blink_btn() {}

void RiskAlarm::btn_clicked() {}

}  // namespace krv
