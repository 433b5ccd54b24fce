#include "krv_core/console/terminal_health.h"

#include <cmath>

#include "krv_core/base/terminal_files.h"
#include "krv_core/base/winpath.h"
#include "krv_core/os/files.h"
#include "krv_core/records/ledger.h"
#include "krv_core/windows/find_windows.h"

namespace krv {

namespace {

std::string terminal_name(int idx) {
    return "MT5-" + std::to_string(idx);
}

std::string seconds_text(double seconds) {
    return std::to_string(static_cast<long long>(std::floor(seconds)));
}

}  // namespace

std::string_view health_text(TerminalHealth health) {
    switch (health) {
        case TerminalHealth::frozen:
            return "无响应";
        case TerminalHealth::expert_stopped:
            return "EA停止";
        case TerminalHealth::ok:
            break;
    }
    return {};
}

HealthReads read_health(const Config& cfg, const RunningMap& running, const UnattendedSettings& settings,
                        ProcessSnapshots& snapshots) {
    HealthReads reads;
    if (!settings.frozen_on && !settings.stale_on)
        return reads;
    std::vector<int> online;
    for (const auto& [idx, on] : running)
        if (on)
            online.push_back(idx);
    if (settings.frozen_on && !online.empty()) {
        // One listing of the windows for every terminal, and one round of pings.
        WindowSearch search(snapshots);
        std::vector<os::WindowHandle> windows;
        std::vector<int> owner;
        for (const int idx : online) {
            for (const os::WindowHandle w : search.windows_of(cfg, idx)) {
                windows.push_back(w);
                owner.push_back(idx);
            }
        }
        const std::vector<os::WindowAnswer> answers = os::ping_windows(windows, HEALTH_PING_LIMIT_MS);
        for (std::size_t i = 0; i < answers.size() && i < owner.size(); ++i) {
            const auto [it, first] = reads.answers.try_emplace(owner[i], answers[i]);
            // Any window that answers shows the terminal's thread at work.
            if (!first &&
                (answers[i] == os::WindowAnswer::answered || it->second == os::WindowAnswer::unknown))
                it->second = answers[i];
        }
    }
    if (settings.stale_on) {
        for (const int idx : online) {
            const std::string status = winpath::join(term_dir_path(cfg, idx), FILES_DIR, STATUS_FILE);
            if (const auto t = os::mtime(status))
                reads.status_times[idx] = *t;
        }
    }
    return reads;
}

std::vector<HealthChange> HealthWatch::observe(const HealthReads& reads, const RunningMap& running,
                                               const UnattendedSettings& settings, double now) {
    std::vector<HealthChange> changes;
    std::erase_if(tracks_, [&](const auto& entry) {
        const auto run = running.find(entry.first);
        return run == running.end() || !run->second;
    });
    for (const auto& [idx, on] : running) {
        if (!on)
            continue;
        Track& track = tracks_[idx];
        TerminalHealth health = TerminalHealth::ok;
        std::string text;

        if (!settings.frozen_on) {
            track.silent_since.reset();
        } else if (const auto a = reads.answers.find(idx); a != reads.answers.end()) {
            if (a->second == os::WindowAnswer::answered)
                track.silent_since.reset();
            else if (a->second == os::WindowAnswer::silent && !track.silent_since)
                track.silent_since = now;
            // An unknown answer (no window to ask this time) is no news either way.
        }
        // A clock set back makes the silence look younger; it counts from now then.
        if (track.silent_since && now < *track.silent_since)
            track.silent_since = now;
        if (track.silent_since && now - *track.silent_since >= settings.frozen_after) {
            health = TerminalHealth::frozen;
            text = terminal_name(idx) + " 窗口已 " + seconds_text(now - *track.silent_since) + " 秒无响应";
        } else if (settings.stale_on) {
            const auto t = reads.status_times.find(idx);
            if (t != reads.status_times.end() && now - t->second > settings.stale_after) {
                health = TerminalHealth::expert_stopped;
                text =
                    terminal_name(idx) + " 在线，但 EA 状态已 " + seconds_text(now - t->second) + " 秒未更新";
            }
        }
        if (health != TerminalHealth::ok && health != track.health)
            changes.push_back({idx, health, std::move(text)});
        track.health = health;
    }
    return changes;
}

TerminalHealth HealthWatch::health(int idx) const {
    const auto it = tracks_.find(idx);
    return it == tracks_.end() ? TerminalHealth::ok : it->second.health;
}

void HealthWatch::forget(int idx) {
    tracks_.erase(idx);
}

}  // namespace krv
