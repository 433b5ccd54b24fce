#pragma once
// The terminals' windows as the X server and the window manager see them, read with the
// X utilities (xwininfo, xprop) rather than through the console's own window layer, so
// that a placement the layer got wrong cannot agree with itself.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace krv::e2e {

struct ScreenRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    bool operator==(const ScreenRect&) const = default;
};

std::string rect_text(const ScreenRect& r);

// A client window: its id, title and the process that owns it (0 when it does not say).
struct ClientWindow {
    unsigned long id = 0;
    std::string title;
    std::uint32_t pid = 0;
};

// The named windows of the process (by their _NET_WM_PID); the reason in `why` when
// xwininfo cannot be run.
std::vector<ClientWindow> windows_of(std::uint32_t pid, std::string& why);

// Where the window stands on the screen with the window manager's frame around it:
// the client's place and size widened by _NET_FRAME_EXTENTS and its border. Absent, with
// the reason in `why`, when it cannot be read.
std::optional<ScreenRect> framed_rect(unsigned long id, std::string& why);

// The size of the root window.
std::optional<ScreenRect> root_rect(std::string& why);

}  // namespace krv::e2e
