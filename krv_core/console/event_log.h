#pragma once
// The console's own log beside the program: one line per thing the guards did on their
// own (the whole-machine risk guard firing, the watchdog restarting a terminal), so that
// a trader can see afterwards what happened while nobody was watching.

#include <string>
#include <string_view>

#include "krv_core/os/status.h"

namespace krv {

inline constexpr std::string_view EVENT_LOG_FILE = "krv_guard_log.txt";

// <app dir>\krv_guard_log.txt
std::string event_log_path();

// "YYYY-MM-DD HH:MM:SS" in Beijing time (UTC+8) for a UNIX time, as the log writes it.
std::string beijing_time_text(double now);

// Appends "YYYY-MM-DD HH:MM:SS  {text}" with CR LF, the time in Beijing time (UTC+8) as
// the rest of the console shows it; line breaks inside the text become spaces.
[[nodiscard]] os::Status log_event(double now, std::string_view text);

}  // namespace krv
