#pragma once
// Whether the programs behind top-level windows still handle their messages: a terminal
// whose window stops answering is frozen even though its process runs on.
//
// The Win32 side sends each window a message that does nothing (WM_NULL) with
// SendMessageTimeoutW and SMTO_ABORTIFHUNG, so that a window Windows already counts as
// hung (IsHungAppWindow) answers "silent" at once and a busy one gets the time limit.
// The POSIX stand-in sends the EWMH ping (_NET_WM_PING) to every window that takes it,
// all at once, and gathers the answers on the root window until the limit.

#include <vector>

#include "krv_core/os/windows.h"

namespace krv::os {

enum class WindowAnswer {
    answered,  // the window's program handled the message within the limit
    silent,    // it did not: the program is hung or too busy
    unknown,   // nothing could be asked: the window has gone, takes no ping, or no display
};

// One answer per window, in the order given. Waits at most about limit_ms on the
// stand-in, and up to limit_ms for each busy window on Windows.
[[nodiscard]] std::vector<WindowAnswer> ping_windows(const std::vector<WindowHandle>& windows, int limit_ms);

}  // namespace krv::os
