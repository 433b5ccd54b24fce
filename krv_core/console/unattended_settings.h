#pragma once
// The settings of the unattended machine: seeing a frozen terminal and a stopped expert,
// and the preventive restarts of guarded terminals (a daily time, a memory limit). Every
// switch is off until the trader turns it on.
//
// They live in unattended.json beside the program, a file of their own so that
// config.json keeps its form. The file is read whole or not at all: a file that is not
// what save_unattended writes gives the defaults (everything off) with the reason, and
// is kept aside as unattended.json.bad before the next save writes over it.

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "krv_core/os/status.h"

namespace krv {

inline constexpr std::string_view UNATTENDED_FILE = "unattended.json";

struct UnattendedSettings {
    // A terminal whose main window has not answered the window system for frozen_after
    // seconds is frozen: shown as such, and a guarded one is ended and started again.
    bool frozen_on = false;
    int frozen_after = 90;
    // An online terminal whose Korvel expert has not rewritten its status file for
    // stale_after seconds has a stopped expert: shown and told; restarted only with
    // stale_restart, and only when guarded.
    bool stale_on = false;
    int stale_after = 300;
    bool stale_restart = false;
    // Preventive restarts of guarded terminals, one at a time with restart_pause seconds
    // between two: every day at daily_minute (minutes after midnight, UTC+8) when
    // daily_on, and whenever a terminal's memory in use passes memory_limit_mb (0: no
    // limit). daily_terminals names the terminals of the daily restart; empty: every
    // guarded one. daily_skip_weekend skips the daily restart inside the weekend window.
    bool daily_on = false;
    int daily_minute = 6 * 60;
    std::set<int> daily_terminals;
    bool daily_skip_weekend = false;
    int restart_pause = 120;
    int memory_limit_mb = 0;

    bool operator==(const UnattendedSettings&) const = default;
};

// The ranges the settings are taken in; a file with a value outside is refused.
inline constexpr int UNATTENDED_MIN_SECONDS = 10;
inline constexpr int UNATTENDED_MAX_SECONDS = 24 * 3600;
inline constexpr int UNATTENDED_MAX_MEMORY_MB = 1024 * 1024;

// <app dir>\unattended.json
std::string unattended_path();

class UnattendedFile {
public:
    // Reads unattended.json: missing gives the defaults; unreadable or not as written
    // gives the defaults and load_problem() says why.
    [[nodiscard]] static UnattendedFile load();

    const UnattendedSettings& settings() const { return settings_; }
    const std::optional<std::string>& load_problem() const { return problem_; }

    // Takes the settings for this session at once and saves them through a temporary
    // file. An unreadable file found at load() is first kept aside; when that fails,
    // nothing is written over it and the status says why.
    [[nodiscard]] os::Status update(const UnattendedSettings& settings);

private:
    UnattendedSettings settings_;
    std::optional<std::string> problem_;
    bool set_aside_ = false;
};

// "HH:MM" of a minute of the day, and back; absent for a text that is no time of day.
std::string minute_text(int minute);
std::optional<int> parse_minute_text(std::string_view text);

// Terminal numbers typed as "1, 3 5"; absent when a part is no number above 0.
std::optional<std::set<int>> parse_terminal_list(std::string_view text);
std::string terminal_list_text(const std::set<int>& numbers);

// Why the settings were not taken, and that everything is off.
std::string unattended_load_text(const std::string& problem);

}  // namespace krv
