#pragma once
// Processes: enumeration with command lines, start without waiting, and ending.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "krv_core/os/outcome.h"
#include "krv_core/os/status.h"

namespace krv::os {

struct ProcessInfo {
    std::uint32_t pid = 0;
    std::string image_name;    // the program's file name, e.g. "terminal64.exe"; empty when unreadable
    std::string command_line;  // the whole command line as Windows shows it; empty when unreadable
};

// Every process the user can see; the system's reason when the enumeration as a whole
// fails. Processes that end during the enumeration are left out.
[[nodiscard]] Outcome<std::vector<ProcessInfo>> list_processes();

// Show-window values of STARTUPINFO.
inline constexpr int SHOW_NORMAL = 1;     // SW_SHOWNORMAL
inline constexpr int SHOW_MINIMIZED = 6;  // SW_MINIMIZE

// Starts the program with the arguments, quoted by the Windows rules (an argument with
// a blank or a tab goes in double quotes), the show-window flag set, and the current
// working folder inherited. Does not wait. Returns the process id, or the system's
// reason when the program cannot be started.
[[nodiscard]] Outcome<std::uint32_t> start_process(const std::string& exe,
                                                   const std::vector<std::string>& args, int show_window);

// The show-window flag this process was started with (SHOW_NORMAL when none was given).
[[nodiscard]] int startup_show_window();

// Ends the process at once (no chance to close in order).
[[nodiscard]] Status end_process(std::uint32_t pid);

// The full path of the process's program file as a Windows path, e.g.
// "D:\MT5-1\terminal64.exe" (QueryFullProcessImageNameW; the stand-in maps the program
// of /proc/<pid>/exe to its Windows name). Fails with Err::not_found when there is no
// such process, and with the system's reason when the process cannot be asked.
[[nodiscard]] Outcome<std::string> process_image_path(std::uint32_t pid);

// True while the process exists and has not ended.
[[nodiscard]] bool process_alive(std::uint32_t pid);

// The command line for the program and its arguments, quoted by the Windows rules.
[[nodiscard]] std::string quote_command_line(const std::string& exe, const std::vector<std::string>& args);

}  // namespace krv::os
