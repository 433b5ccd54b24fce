#include "krv_core/console/machine_event.h"

namespace krv {

std::string_view machine_event_kind_text(MachineEventKind kind) {
    switch (kind) {
        case MachineEventKind::GuardFired:
            return "整机风控触发";
        case MachineEventKind::GuardReceipt:
            return "整机风控回执";
        case MachineEventKind::AlarmRaised:
            return "浮亏报警";
        case MachineEventKind::AlarmAcknowledged:
            return "报警已确认";
        case MachineEventKind::WatchdogRestart:
            return "守护重启";
        case MachineEventKind::WatchdogGaveUp:
            return "守护停止重启";
        case MachineEventKind::TerminalFrozen:
            return "终端无响应";
        case MachineEventKind::ExpertStopped:
            return "EA停止";
        case MachineEventKind::PreventiveRestart:
            return "定时重启";
        case MachineEventKind::AlertSent:
            return "提醒已发送";
        case MachineEventKind::AlertFailed:
            return "提醒发送失败";
    }
    return "事件";
}

}  // namespace krv
