#include "krv_manager/alert_feed.h"

#include <QObject>

#include "krv_core/console/risk_guard.h"
#include "krv_manager/alert_center.h"
#include "krv_manager/main_window.h"
#include "krv_manager/risk_guard_panel.h"
#include "krv_manager/terminal_watchdog.h"

namespace krv {

void feed_alerts(MainWindow& win, AlertCenter& alerts) {
    QObject::connect(&win.risk_guard(), &RiskGuardRunner::checked, &alerts,
                     [&win, &alerts](const RiskGuardCheck& c) {
                         const double now = win.model().now();
                         if (!c.receipt.empty())
                             alerts.on_event({now, MachineEventKind::GuardReceipt, 0, c.receipt, {}});
                         if (c.fired)
                             alerts.on_event({now, MachineEventKind::GuardFired, 0, c.report, {}});
                     });
    QObject::connect(&win.watchdog(), &TerminalWatchdog::noticed, &alerts,
                     [&alerts](const MachineEvent& e) { alerts.on_event(e); });
}

}  // namespace krv
