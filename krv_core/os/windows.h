#pragma once
// Top-level windows of other programs: the terminals' main windows that the manager
// finds, arranges, minimises, restores and brings to the front.
//
// The Win32 side calls the window functions of user32 directly. The POSIX stand-in
// speaks X11 to the display named by DISPLAY, through the window manager's EWMH hints
// (_NET_CLIENT_LIST, _NET_WM_NAME, _NET_WM_PID, _NET_ACTIVE_WINDOW, _NET_WM_STATE);
// without a display every call fails with the reason and no window is ever found.
//
// Rectangles are the window's outer frame in physical pixels of the primary screen, as
// MoveWindow takes them on Windows; on X11 the window manager's frame extents are
// taken into account so that the frame, not the client area, lands on the rectangle.
//
// Every operation has done its work when it returns, as on Windows: the stand-in waits
// (a few seconds at most) until the window manager has applied what it was asked, so
// that a window moved, minimised or activated reads back that way at once. A window
// that no longer exists gives a failure with Err::not_found, never a crash. The calls
// may come from any thread; the stand-in's one display connection is shared under a
// lock.

#include <cstdint>
#include <string>
#include <vector>

#include "krv_core/os/outcome.h"
#include "krv_core/os/status.h"

namespace krv::os {

// An HWND on Windows, an X11 window id on the stand-in.
using WindowHandle = std::uint64_t;

struct TopWindow {
    WindowHandle handle = 0;
    std::string title;      // UTF-8; empty when the window has none or it cannot be read
    std::uint32_t pid = 0;  // the process that owns the window; 0 when unknown
};

struct WindowRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool operator==(const WindowRect&) const = default;
};

struct ScreenSize {
    int width = 0;
    int height = 0;
    bool operator==(const ScreenSize&) const = default;
};

// Every top-level window, in the order the system enumerates them (Win32: EnumWindows;
// X11: the window manager's client list, or the root window's children where no window
// manager runs). No test of visibility or class. A window that goes while it is being
// read is left out. Fails without a display (the caller takes that as "no windows").
[[nodiscard]] Outcome<std::vector<TopWindow>> list_windows();

enum class ShowCommand {
    show,      // SW_SHOW / map a window that is not mapped; a minimised window stays so
    restore,   // SW_RESTORE / de-iconify, leave the maximised state, map and activate
    minimize,  // SW_MINIMIZE / iconify
};
[[nodiscard]] Status show_window(WindowHandle window, ShowCommand command);

// Whether the window is minimised (IsIconic / _NET_WM_STATE_HIDDEN). Where no window
// manager runs on the stand-in's display, minimising and keeping a window above others
// fail with the reason: nobody would carry them out.
[[nodiscard]] Outcome<bool> is_minimized(WindowHandle window);

// Moves and sizes the window's frame to the rectangle, repainting it (MoveWindow). A
// rectangle without area (a width or height of 0 or less) is refused: the window would
// be left where the user can neither see nor grab it.
[[nodiscard]] Status move_window(WindowHandle window, const WindowRect& rect);

// Restores the window (show_window with ShowCommand::restore), then moves and sizes it
// (move_window); the first step that fails is the result and the rest is left undone.
// The stand-in asks the window manager for both at once when the window is in its
// normal state, so that arranging many windows waits for it once per window, not twice.
[[nodiscard]] Status restore_and_move_window(WindowHandle window, const WindowRect& rect);

// The window's frame as the window system has it now (a minimised window's last place
// on the stand-in; Windows gives its own off-screen place then).
[[nodiscard]] Outcome<WindowRect> window_rect(WindowHandle window);

// Keeps the window above all others (HWND_TOPMOST / _NET_WM_STATE_ABOVE), or no longer.
[[nodiscard]] Status set_topmost(WindowHandle window, bool topmost);
[[nodiscard]] Outcome<bool> is_topmost(WindowHandle window);

// The window the user is working with now; 0 when there is none.
[[nodiscard]] Outcome<WindowHandle> foreground_window();

// Brings the window to the front and makes it the active one, even when this process is
// not the one in the foreground: topmost for the moment, this thread's input attached
// to the foreground window's thread and to the target's, BringWindowToTop,
// SetForegroundWindow, SetActiveWindow; then every attachment made is undone and the
// topmost state dropped, also when a step failed. The first failing step is the result.
// The stand-in asks the window manager to activate and raise the window and waits
// until it is the active one. A minimised window is the caller's to show and restore
// first (show_window), as Windows would activate it without restoring it.
[[nodiscard]] Status bring_to_front(WindowHandle window);

// The primary screen's size in physical pixels (GetSystemMetrics SM_CXSCREEN and
// SM_CYSCREEN; the root window's size on X11).
[[nodiscard]] Outcome<ScreenSize> screen_size();

// Lets the process pid bring its own window to the front. Windows grants the foreground
// only to the process the user is working with, so a program the user just started
// hands that right to another one (a console already running) before asking it to come
// forward; without it that window only flashes in the task bar. Where the system sets no
// such rule (the stand-in machine's window manager) this does nothing and succeeds.
[[nodiscard]] Status allow_foreground(std::uint32_t pid);

}  // namespace krv::os
