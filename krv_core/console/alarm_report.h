#pragma once
// What the floating-loss alarm tells the trader and writes to the guard log: which
// accounts crossed the threshold and by how much, when it goes on, and its
// acknowledgement. The log lines are events of the shared kind (machine_event.h).

#include <string>
#include <vector>

#include "krv_core/console/loss_alarm.h"
#include "krv_core/console/machine_event.h"

namespace krv {

// "浮亏超限（阈值 60%）：MT5-3（51000003）亏损 15,000.00，占余额 62.50%；MT5-5 …"; an
// account without a login is named by its terminal alone.
std::string alarm_text(const std::vector<AccountLoss>& crossing, double threshold);

// The alarm going on and its acknowledgement as events: the time, the kind, the first
// account's terminal (0 for none) and the text the log and the history show.
MachineEvent alarm_raised_event(double now, const std::vector<AccountLoss>& crossing, double threshold);
MachineEvent alarm_acknowledged_event(double now, const std::vector<AccountLoss>& crossing, double threshold);

}  // namespace krv
