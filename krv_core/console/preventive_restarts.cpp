#include "krv_core/console/preventive_restarts.h"

#include <algorithm>
#include <cmath>

#include "krv_core/console/weekend.h"

namespace krv {

namespace {

constexpr double DAY = 86400.0;
constexpr double BEIJING_OFFSET = 8 * 3600.0;
constexpr double MEGABYTE = 1024.0 * 1024.0;

// The UNIX time of the day's minute on the Beijing day of now.
double scheduled_on_day_of(double now, int minute) {
    const double day_start = std::floor((now + BEIJING_OFFSET) / DAY) * DAY - BEIJING_OFFSET;
    return day_start + minute * 60.0;
}

bool online(const RunningMap& running, int idx) {
    const auto it = running.find(idx);
    return it != running.end() && it->second;
}

void queue_once(std::deque<int>& queue, int idx) {
    if (std::find(queue.begin(), queue.end(), idx) == queue.end())
        queue.push_back(idx);
}

std::string terminal_name(int idx) {
    return "MT5-" + std::to_string(idx);
}

}  // namespace

std::optional<PlannedRestart> PreventiveRestarts::next(const UnattendedSettings& settings,
                                                       const std::set<int>& guarded,
                                                       const RunningMap& running, const UsageMap& usage,
                                                       double now) {
    // The daily time passed since the last look.
    if (settings.daily_on && last_look_ && *last_look_ < now) {
        const double at = scheduled_on_day_of(now, settings.daily_minute);
        const bool skipped = settings.daily_skip_weekend && in_weekend_window(now);
        if (*last_look_ < at && at <= now && !skipped) {
            daily_time_ = minute_text(settings.daily_minute);
            for (const int idx : guarded)
                if (settings.daily_terminals.empty() || settings.daily_terminals.count(idx))
                    queue_once(daily_, idx);
        }
    }
    last_look_ = now;
    if (!settings.daily_on)
        daily_.clear();

    memory_.clear();
    if (settings.memory_limit_mb > 0) {
        const double limit = settings.memory_limit_mb * MEGABYTE;
        for (const auto& [idx, u] : usage)
            if (guarded.count(idx) && online(running, idx) && static_cast<double>(u.working_set) > limit &&
                std::find(daily_.begin(), daily_.end(), idx) == daily_.end())
                memory_.push_back(idx);
    }

    // A clock set back makes the last restart look younger: the pause counts from now.
    if (last_restart_ && now < *last_restart_)
        last_restart_ = now;
    if (last_restart_ && now - *last_restart_ < settings.restart_pause)
        return std::nullopt;

    while (!daily_.empty()) {
        const int idx = daily_.front();
        daily_.pop_front();
        if (!guarded.count(idx) || !online(running, idx))
            continue;
        last_restart_ = now;
        return PlannedRestart{idx, terminal_name(idx) + " 每日定时重启（" + daily_time_ + "）"};
    }
    if (!memory_.empty()) {
        const int idx = memory_.front();
        last_restart_ = now;
        return PlannedRestart{idx, terminal_name(idx) + " 内存 " + memory_text(usage.at(idx).working_set) +
                                       " 超过上限 " + std::to_string(settings.memory_limit_mb) + " MB"};
    }
    return std::nullopt;
}

std::vector<int> PreventiveRestarts::waiting() const {
    std::vector<int> all(daily_.begin(), daily_.end());
    all.insert(all.end(), memory_.begin(), memory_.end());
    return all;
}

}  // namespace krv
