#pragma once
// Whether an online terminal is well: a terminal whose main window has stopped answering
// the window system is frozen ("无响应"), and one whose Korvel expert has stopped
// rewriting its status file has a stopped expert ("EA停止"). Each needs its switch in
// the unattended settings; while a switch is off nothing is read for it and no terminal
// is ever shown so.
//
// The reading half (read_health) asks the window system and the files and may run on
// the refresh's worker thread; the judging half (HealthWatch) keeps, for each terminal,
// since when it has not answered, and says which terminals have newly become unwell,
// against the clock of the refresh.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "krv_core/console/unattended_settings.h"
#include "krv_core/discovery/process_state.h"
#include "krv_core/os/window_ping.h"

namespace krv {

struct Config;

enum class TerminalHealth {
    ok,
    frozen,          // its window has not answered for the set time
    expert_stopped,  // online, but the expert's status file is older than the set time
};

// "无响应", "EA停止"; empty for a well terminal.
std::string_view health_text(TerminalHealth health);

// How long a window has to answer one ping, in milliseconds.
inline constexpr int HEALTH_PING_LIMIT_MS = 2000;

struct HealthReads {
    // The online terminals' windows, when the frozen switch is on: answered when any of
    // its windows answered, silent when none did and one was asked, else unknown.
    std::map<int, os::WindowAnswer> answers;
    // The online terminals' status file times, when the stale switch is on; a terminal
    // without the file (no Korvel expert) has none.
    std::map<int, double> status_times;
};

// Reads what the switches on ask for, of the terminals the running map has online.
HealthReads read_health(const Config& cfg, const RunningMap& running, const UnattendedSettings& settings,
                        ProcessSnapshots& snapshots);

// A terminal that has newly become unwell, with what the event says of it.
struct HealthChange {
    int idx = 0;
    TerminalHealth health = TerminalHealth::ok;
    std::string text;  // "MT5-3 窗口已 95 秒无响应"

    bool operator==(const HealthChange&) const = default;
};

class HealthWatch {
public:
    // After each refresh: every online terminal judged again (an offline one is well,
    // and its silence forgotten). Returns the terminals that became unwell now, in
    // terminal order; a terminal that stays unwell is not named again.
    std::vector<HealthChange> observe(const HealthReads& reads, const RunningMap& running,
                                      const UnattendedSettings& settings, double now);

    TerminalHealth health(int idx) const;
    // The terminal is being started anew: whatever it showed is forgotten.
    void forget(int idx);

private:
    struct Track {
        std::optional<double> silent_since;
        TerminalHealth health = TerminalHealth::ok;
    };
    std::map<int, Track> tracks_;
};

}  // namespace krv
