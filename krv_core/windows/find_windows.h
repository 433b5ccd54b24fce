#pragma once
// The main windows of a terminal among the top-level windows of the machine.
//
// A window is the terminal's when its title begins with the terminal's login followed
// by " - " (and its process runs the terminal's own program file, when that can be
// read: two terminals may be logged in with the same account), or when its title
// holds "MetaTrader" and a terminal process with the window's process id names the
// terminal's program file on its command line (a terminal before login; an installed
// terminal shares its program file with the others installed from it, so this can take
// their windows too).
//
// Listing the windows is the expensive part, one round trip to the window system per
// window and more, so an operation over many terminals lists them once in a
// WindowSearch and matches every terminal against that one list.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "krv_core/os/windows.h"

namespace krv {

struct Config;
class ProcessSnapshots;

// The top-level windows of one moment and the terminals' windows among them.
class WindowSearch {
public:
    // Lists the windows now. An enumeration that fails as a whole (no display) leaves
    // none, so that no terminal has a window.
    explicit WindowSearch(ProcessSnapshots& snapshots);
    WindowSearch(const WindowSearch&) = delete;
    WindowSearch& operator=(const WindowSearch&) = delete;

    // The terminal's main windows among those listed, each once, in the order the
    // system listed them. The terminal processes come from the snapshots, so that a
    // snapshot younger than 2 s serves again.
    std::vector<os::WindowHandle> windows_of(const Config& cfg, int idx);

private:
    std::optional<std::string> image_path(std::uint32_t pid);

    ProcessSnapshots& snapshots_;
    std::vector<os::TopWindow> windows_;
    // A process's program file, lower-cased, read once for all the terminals matched.
    std::map<std::uint32_t, std::optional<std::string>> images_;
};

// The terminal's main windows from a listing of its own.
[[nodiscard]] std::vector<os::WindowHandle> find_windows(const Config& cfg, int idx,
                                                         ProcessSnapshots& snapshots);

}  // namespace krv
