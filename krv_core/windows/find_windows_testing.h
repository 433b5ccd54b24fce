#pragma once
// Test seam of the window search: the title and process rules over a given list of
// windows, without a window system.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "krv_core/os/windows.h"

namespace krv {

// What the rules ask about the windows' processes.
struct WindowOwners {
    // The full path of the process's program file; absent when it cannot be read.
    std::function<std::optional<std::string>(std::uint32_t pid)> image_path;
    // The command lines, lower-cased, of the terminal processes with that id, joined by
    // blanks; asked only for windows whose title holds "MetaTrader".
    std::function<std::string(std::uint32_t pid)> command_lines;
};

// The windows of the terminal with the login and program file given (either may be
// empty), each once, in the order given.
[[nodiscard]] std::vector<os::WindowHandle> match_windows(const std::vector<os::TopWindow>& windows,
                                                          std::string_view login, std::string_view exe,
                                                          const WindowOwners& owners);

}  // namespace krv
