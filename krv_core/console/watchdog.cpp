#include "krv_core/console/watchdog.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "krv_core/base/winpath.h"
#include "krv_core/console/kept_aside.h"
#include "krv_core/os/files.h"
#include "krv_core/os/system.h"
#include "krv_core/text/lines.h"

namespace krv {

namespace {

using Json = nlohmann::ordered_json;

constexpr const char* GUARDED_KEY = "guarded";
constexpr int INT_MAX_NUMBER = std::numeric_limits<int>::max();

std::string terminal_name(int idx) {
    return "MT5-" + std::to_string(idx);
}

// The numbers of the file's text. Only what save() writes is taken: an object whose
// "guarded" (when present) lists terminal numbers, whole and above 0. Anything else
// throws with the reason: a half-understood file would guard terminals nobody chose.
std::set<int> read_guarded_text(std::string_view text) {
    const Json d = Json::parse(text, nullptr, false);
    if (d.is_discarded())
        throw std::runtime_error("不是有效的 JSON");
    if (!d.is_object())
        throw std::runtime_error("不是 JSON 对象");
    std::set<int> numbers;
    const auto it = d.find(GUARDED_KEY);
    if (it == d.end())
        return numbers;
    if (!it->is_array())
        throw std::runtime_error("guarded 不是列表");
    for (const Json& element : *it) {
        // Both signed and unsigned whole numbers; 3.0 and "3" are not terminal numbers.
        const bool whole = element.is_number_integer();
        const bool fits = whole && (element.is_number_unsigned()
                                        ? element.get<std::uint64_t>() <= std::uint64_t{INT_MAX_NUMBER}
                                        : element.get<std::int64_t>() >= 1 &&
                                              element.get<std::int64_t>() <= std::int64_t{INT_MAX_NUMBER});
        if (!fits || element.get<std::int64_t>() < 1)
            throw std::runtime_error("guarded 中的 " + element.dump() + " 不是终端编号");
        numbers.insert(static_cast<int>(element.get<std::int64_t>()));
    }
    return numbers;
}

std::string guarded_text(const std::set<int>& numbers) {
    Json d = Json::object();
    d[GUARDED_KEY] = Json::array();
    for (const int idx : numbers)
        d[GUARDED_KEY].push_back(idx);
    return text::crlf_text(d.dump(2) + "\n");
}

}  // namespace

std::string watchdog_path() {
    return winpath::join(os::app_dir(), std::string(WATCHDOG_FILE));
}

GuardedSet GuardedSet::load() {
    GuardedSet set;
    const std::string path = watchdog_path();
    if (!os::exists(path))
        return set;
    try {
        const os::Outcome<std::string> bytes = os::read_file(path);
        if (!bytes)
            throw std::runtime_error(bytes.status().message);
        set.numbers_ = read_guarded_text(*bytes);
    } catch (const std::exception& e) {
        set.numbers_.clear();
        set.problem_ = e.what();
        set.set_aside_ = true;
    }
    return set;
}

os::Status GuardedSet::set(int idx, bool on) {
    const bool changed = on ? numbers_.insert(idx).second : numbers_.erase(idx) != 0;
    return changed ? save() : os::Status::success();
}

os::Status GuardedSet::save() {
    const std::string path = watchdog_path();
    os::Status saved = save_settings_file(path, guarded_text(numbers_), set_aside_);
    if (saved)
        set_aside_ = false;
    return saved;
}

Watchdog::Watchdog(GuardedSet guarded) : guarded_(std::move(guarded)) {
    for (const int idx : guarded_.numbers())
        tracks_[idx];
}

bool Watchdog::given_up(int idx) const {
    const auto it = tracks_.find(idx);
    return it != tracks_.end() && it->second.phase == Phase::given_up;
}

os::Status Watchdog::set_guarded(int idx, bool on, bool online_now) {
    if (on) {
        // Guarding anew is also how the user takes a terminal back from given up.
        if (!guarded_.contains(idx) || given_up(idx))
            tracks_[idx] = Track{online_now ? Phase::watching : Phase::idle, 0.0, {}};
    } else {
        tracks_.erase(idx);
    }
    return guarded_.set(idx, on);
}

void Watchdog::user_stopped(const std::vector<int>& idxs) {
    for (const int idx : idxs) {
        const auto it = tracks_.find(idx);
        if (it != tracks_.end() && it->second.phase != Phase::given_up)
            it->second.phase = Phase::stopped;
    }
}

void Watchdog::user_started(const std::vector<int>& idxs) {
    for (const int idx : idxs) {
        const auto it = tracks_.find(idx);
        if (it != tracks_.end() && it->second.phase == Phase::stopped)
            it->second.phase = Phase::idle;
    }
}

bool Watchdog::stopped_by_user(int idx) const {
    const auto it = tracks_.find(idx);
    return it != tracks_.end() && it->second.phase == Phase::stopped;
}

WatchdogStep Watchdog::observe(const RunningMap& running, double now) {
    WatchdogStep step;
    // A number that left the ledger may come back for another terminal (a removed
    // terminal's number is handed out again): the guard must not pass to it.
    step.saved = guarded_.retain([&](int idx) { return running.count(idx) != 0; });
    std::erase_if(tracks_, [&](const auto& entry) { return !guarded_.contains(entry.first); });

    for (auto& [idx, track] : tracks_) {
        // The user's stop holds until the user's start, online or not.
        if (track.phase == Phase::stopped)
            continue;
        if (running.at(idx)) {
            // Online by whatever hand: a given-up terminal the user started again is
            // guarded afresh; a terminal that came back from a restart keeps its count.
            if (track.phase == Phase::given_up)
                track.restarts.clear();
            track.phase = Phase::watching;
            continue;
        }
        switch (track.phase) {
            case Phase::watching:
                restart_or_give_up(idx, track, now, step);
                break;
            case Phase::restarting:
                // A clock set back makes the start look younger than it is; wait anew.
                if (now < track.since)
                    track.since = now;
                if (now - track.since >= WATCHDOG_START_GRACE)
                    restart_or_give_up(idx, track, now, step);
                break;
            case Phase::idle:
            case Phase::stopped:
            case Phase::given_up:
                break;
        }
    }
    return step;
}

WatchdogStep Watchdog::recover(int idx, double now) {
    WatchdogStep step;
    const auto it = tracks_.find(idx);
    if (it != tracks_.end() && it->second.phase == Phase::watching)
        restart_or_give_up(idx, it->second, now, step);
    return step;
}

void Watchdog::restart_or_give_up(int idx, Track& track, double now, WatchdogStep& step) {
    // A restart stamped after now (a clock set back) still counts, from now on.
    for (double& at : track.restarts)
        at = std::min(at, now);
    std::erase_if(track.restarts, [&](double at) { return now - at >= WATCHDOG_WINDOW; });
    if (static_cast<int>(track.restarts.size()) >= WATCHDOG_MAX_RESTARTS) {
        track.phase = Phase::given_up;
        step.given_up.push_back(idx);
        return;
    }
    track.restarts.push_back(now);
    track.phase = Phase::restarting;
    track.since = now;
    step.restart.push_back({idx, static_cast<int>(track.restarts.size())});
}

std::string restart_text(int idx, int attempt, const Result& started) {
    if (started.ok)
        return "守护：已重启 " + terminal_name(idx) + "（第 " + std::to_string(attempt) + " 次）";
    return "守护：重启 " + terminal_name(idx) + " 失败（第 " + std::to_string(attempt) + " 次）：" +
           started.message;
}

std::string given_up_text(int idx) {
    return "守护：" + terminal_name(idx) + " " + std::to_string(static_cast<int>(WATCHDOG_WINDOW / 60)) +
           " 分钟内已重启 " + std::to_string(WATCHDOG_MAX_RESTARTS) + " 次，不再重启";
}

std::string guarded_load_text(const std::string& problem) {
    return "守护设置 " + std::string(WATCHDOG_FILE) + " 无法读取（" + problem +
           "），现按全部未守护处理；原文件将另存为 " + kept_aside_name(std::string(WATCHDOG_FILE));
}

std::string guarded_save_text(const os::Status& saved) {
    return "守护设置保存失败：" + saved.message;
}

std::string unlogged_text(const os::Status& logged) {
    return "（未写入日志：" + logged.message + "）";
}

}  // namespace krv
