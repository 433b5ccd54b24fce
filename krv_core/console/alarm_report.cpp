#include "krv_core/console/alarm_report.h"

#include <cmath>

#include "krv_core/text/numbers.h"

namespace krv {

namespace {

// "60", "62.5": the threshold as typed numbers read, without trailing zeros.
std::string percent_text(double value) {
    std::string text = text::format_money(value, text::Sign::negative_only);
    while (!text.empty() && text.back() == '0')
        text.pop_back();
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

std::string account_name(const AccountLoss& a) {
    std::string name = "MT5-" + std::to_string(a.idx);
    if (!a.login.empty())
        name += "（" + a.login + "）";
    return name;
}

MachineEvent event_of(double now, MachineEventKind kind, const std::vector<AccountLoss>& crossing,
                      std::string text) {
    MachineEvent e;
    e.time = now;
    e.kind = kind;
    e.terminal = crossing.empty() ? 0 : crossing.front().idx;
    e.text = std::move(text);
    return e;
}

}  // namespace

std::string alarm_text(const std::vector<AccountLoss>& crossing, double threshold) {
    std::string text = "浮亏超限（阈值 " + percent_text(threshold) + "%）：";
    for (std::size_t i = 0; i < crossing.size(); ++i) {
        const AccountLoss& a = crossing[i];
        if (i)
            text += "；";
        // A full-width bracket needs no blank after it.
        text += account_name(a) + (a.login.empty() ? " " : "") + "亏损 " +
                text::format_money(a.loss, text::Sign::negative_only) + "，占余额 " +
                text::format_money(std::fabs(a.pct), text::Sign::negative_only) + "%";
    }
    return text;
}

MachineEvent alarm_raised_event(double now, const std::vector<AccountLoss>& crossing, double threshold) {
    return event_of(now, MachineEventKind::AlarmRaised, crossing, "报警：" + alarm_text(crossing, threshold));
}

MachineEvent alarm_acknowledged_event(double now, const std::vector<AccountLoss>& crossing,
                                      double threshold) {
    return event_of(now, MachineEventKind::AlarmAcknowledged, crossing,
                    "报警已确认（" + std::to_string(static_cast<int>(RISK_COOLDOWN / 60)) +
                        " 分钟内不再检查）：" + alarm_text(crossing, threshold));
}

}  // namespace krv
