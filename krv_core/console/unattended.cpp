#include "krv_core/console/unattended.h"

namespace krv {

namespace {

MachineEventKind kind_of(TerminalHealth health) {
    return health == TerminalHealth::frozen ? MachineEventKind::TerminalFrozen
                                            : MachineEventKind::ExpertStopped;
}

}  // namespace

Unattended::Unattended(UnattendedFile file) : file_(std::move(file)) {}

UnattendedPlan Unattended::plan(const std::vector<HealthChange>& changes, const RunningMap& running,
                                const UsageMap& usage, Watchdog& dog, double now) {
    UnattendedPlan plan;
    const UnattendedSettings& s = settings();
    for (const HealthChange& c : changes) {
        MachineEvent event{now, kind_of(c.health), c.idx, c.text, {}};
        const bool restart_wanted =
            c.health == TerminalHealth::frozen ? s.frozen_on : s.stale_on && s.stale_restart;
        if (!restart_wanted) {
            event.action = "未重启（设置中未要求 EA 停止时重启）";
            plan.events.push_back(std::move(event));
        } else if (!dog.guarded(c.idx)) {
            event.action = "未守护，未处理";
            plan.events.push_back(std::move(event));
        } else {
            recover(c.idx, std::move(event), false, dog, now, plan);
        }
    }
    const std::set<int>& guarded = dog.guarded_set().numbers();
    if (auto planned = preventive_.next(s, guarded, running, usage, now)) {
        // A terminal a recovery above restarts already waits for the next turn.
        bool busy = false;
        for (const Recovery& r : plan.recoveries)
            busy = busy || r.idx == planned->idx;
        if (!busy)
            recover(planned->idx,
                    MachineEvent{now, MachineEventKind::PreventiveRestart, planned->idx, planned->text, {}},
                    true, dog, now, plan);
    }
    return plan;
}

void Unattended::recover(int idx, MachineEvent event, bool preventive, Watchdog& dog, double now,
                         UnattendedPlan& plan) {
    const WatchdogStep step = dog.recover(idx, now);
    if (!step.restart.empty()) {
        refusal_told_.erase(idx);
        plan.recoveries.push_back({idx, step.restart.front().attempt, std::move(event)});
        return;
    }
    if (preventive && !refusal_told_.insert(idx).second)
        return;
    if (!step.given_up.empty()) {
        event.action = "守护重启次数已达上限，未重启";
        plan.given_up.push_back(idx);
    } else if (dog.given_up(idx)) {
        event.action = "守护已停止重启，未重启";
    } else {
        event.action = "守护未在监视（终端由用户停止或正在重启），未重启";
    }
    plan.events.push_back(std::move(event));
}

std::string recovery_action_text(int ended) {
    if (ended <= 0)
        return "未能结束终端进程，仍尝试重启";
    return "已结束终端（" + std::to_string(ended) + " 个进程），随即重启";
}

}  // namespace krv
