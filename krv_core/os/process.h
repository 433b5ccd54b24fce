#pragma once
// Processes: enumeration with command lines and what each costs the machine, start
// without waiting, and ending.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "krv_core/os/outcome.h"
#include "krv_core/os/status.h"

namespace krv::os {

// What a process costs the machine at the moment of the enumeration.
struct ProcessResources {
    std::uint64_t working_set = 0;  // bytes of memory in use now (the resident set on the stand-in)
    double cpu_seconds = 0;         // processor time used so far, user and system together
    double start_time = 0;          // when the process started, seconds since the epoch (UTC)

    bool operator==(const ProcessResources&) const = default;
};

struct ProcessInfo {
    std::uint32_t pid = 0;
    std::string image_name;    // the program's file name, e.g. "terminal64.exe"; empty when unreadable
    std::string command_line;  // the whole command line as Windows shows it; empty when unreadable
    // Absent when the process cannot be asked (another user's, a protected one).
    std::optional<ProcessResources> resources;
};

// Every process the user can see, each with its resources read on the same visit
// (GetProcessMemoryInfo and GetProcessTimes on the handle the command line is read
// through; /proc/<pid>/stat on the stand-in), so that nobody needs a second pass over
// the processes for them. The system's reason when the enumeration as a whole fails.
// Processes that end during the enumeration are left out.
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
