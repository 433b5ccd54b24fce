#pragma once
// The terminal's main window. Its title tells the account once logged in
// ("<login> - <server>: ...") and "MetaTrader 5" before. Where a display is available it
// is a real top-level window (X11 on the POSIX stand-in, Win32 under Windows), so
// that window searches, arranging, minimising and restoring meet it; without a display
// there is none. One implementation per side: window_x11.cpp and window_win32.cpp.

#include <memory>
#include <optional>
#include <string>

namespace krv::standin {

struct WindowRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const WindowRect&) const = default;
};

class TerminalWindow {
public:
    virtual ~TerminalWindow() = default;
    // Handles the window's events, waiting up to wait_ms for one; false once the user
    // has closed the window.
    virtual bool pump(int wait_ms) = 0;
    // Where the window stands now (its normal place while minimised).
    virtual std::optional<WindowRect> rect() const = 0;
};

// Shows the window with the show-window flag the terminal was started with; nullptr
// when there is no display.
std::unique_ptr<TerminalWindow> open_window(const std::string& title, const WindowRect& rect,
                                            int show_window);

}  // namespace krv::standin
