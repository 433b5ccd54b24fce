#pragma once
// Processes: enumeration with command lines and what each costs the machine, start
// without waiting, start with pipes to a helper, and ending.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "krv_core/os/ipc.h"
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

// A helper program that speaks lines of text with this process alone, over pipes on its
// standard input and output. The pipes have no name, so no other process can reach
// them; its standard error goes nowhere, and on Windows it gets no console window.
// read_line waits for the helper's next output line, write_line writes one line to its
// input. Destroying the object ends the helper at once if it still runs.
class PipedProcess : public IpcStream {
public:
    [[nodiscard]] virtual std::uint32_t pid() const = 0;
    // Closes the helper's input, so that it reads the end, and gives it up to wait_ms to
    // end by itself; ends it at once after that. Returns when it has ended.
    virtual void finish(int wait_ms) = 0;
    // Ends the helper at once and returns when it has ended.
    virtual void end() = 0;
};

// Starts the program with the arguments (quoted by the Windows rules) and pipes on its
// standard input and output. The system's reason when it cannot be started.
[[nodiscard]] Outcome<std::unique_ptr<PipedProcess>> start_piped_process(
    const std::string& exe, const std::vector<std::string>& args);

// The program file of that name in one of the folders of the PATH variable, as a
// Windows path; absent when none holds it. Only absolute folders count: a relative
// entry would make the answer depend on the current folder. Windows: the name is
// taken as given, so "python.exe" finds python.exe.
[[nodiscard]] std::optional<std::string> find_on_path(const std::string& name);

// The command line for the program and its arguments, quoted by the Windows rules.
[[nodiscard]] std::string quote_command_line(const std::string& exe, const std::vector<std::string>& args);

}  // namespace krv::os
