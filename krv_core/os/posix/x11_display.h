#pragma once
// The stand-in's one connection to the X display, shared by every window call of the
// process: opened on first use from DISPLAY, guarded by a lock (the console asks from
// its worker thread too), and opened again after the server went away.
//
// Xlib ends the program on an X error or a lost connection unless told otherwise. A use
// of the connection installs handlers (and puts the earlier ones back when it ends) that
// note the first error of the requests made meanwhile, so that the failing call reports
// it (a window that has gone gives Err::not_found), and that only mark a lost connection
// for reopening. Errors on other connections of the process (a toolkit's) go on to the
// handlers that were there before.
//
// Every request that waits for the server's answer is counted as a round trip
// (window_round_trips() of krv_core/os/windows_testing.h).

#include <array>
#include <chrono>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "krv_core/os/outcome.h"
#include "krv_core/os/posix/x11_xlib.h"
#include "krv_core/os/status.h"

namespace krv::os::posix::x11 {

// The atoms the window operations use, interned once per connection.
struct Atoms {
    Atom net_supporting_wm_check = 0;
    Atom net_client_list = 0;
    Atom net_active_window = 0;
    Atom net_wm_name = 0;
    Atom net_wm_pid = 0;
    Atom net_wm_state = 0;
    Atom net_wm_state_hidden = 0;
    Atom net_wm_state_above = 0;
    Atom net_wm_state_maximized_vert = 0;
    Atom net_wm_state_maximized_horz = 0;
    Atom net_moveresize_window = 0;
    Atom net_frame_extents = 0;
    Atom wm_change_state = 0;  // XIconifyWindow finds it in Xlib's cache then
    Atom utf8_string = 0;
    Atom compound_text = 0;
};

// A property as the server holds it.
struct Property {
    Atom type = 0;                     // 0 (None) when the window has no such property
    int format = 0;                    // 8, 16 or 32 bits per item
    std::string bytes;                 // the items of format 8
    std::vector<unsigned long> items;  // the items of formats 16 and 32
};

struct Geometry {
    int x = 0;  // relative to the parent
    int y = 0;
    int width = 0;  // inside the border
    int height = 0;
    int border = 0;
};

// How long an operation waits for the window manager to apply what it asked for. Only
// a window manager that refuses or hangs makes a call take this long.
inline constexpr std::chrono::seconds APPLY_WAIT{5};

// One use of the connection: holds the lock for its lifetime, opens the display when
// needed and notes the X errors of its requests. Requests that only send (client
// messages, moves) are followed by sync() before anything is read, so that their errors
// are theirs.
class DisplayUse {
public:
    DisplayUse();
    ~DisplayUse();
    DisplayUse(const DisplayUse&) = delete;
    DisplayUse& operator=(const DisplayUse&) = delete;

    // Success when the display is open; else why there is none.
    [[nodiscard]] const Status& status() const { return status_; }
    Display* display() const { return display_; }
    Window root() const { return root_; }
    const Atoms& atoms() const;

    // Whether a window manager that speaks EWMH runs on the display: the root names its
    // check window, and that window names itself (a window manager that ended leaves a
    // stale name behind). Asked once per use.
    [[nodiscard]] bool window_manager();

    // The window's property; a property the window does not have has type 0.
    [[nodiscard]] Outcome<Property> property(Window window, Atom name);
    // The items of a property of format 32 with the type; none when the window lacks it
    // or has it with another type.
    [[nodiscard]] Outcome<std::vector<unsigned long>> items(Window window, Atom name, Atom type);
    // Whether the window is mapped and all its ancestors are (it can be seen).
    [[nodiscard]] Outcome<bool> viewable(Window window);
    [[nodiscard]] Outcome<std::vector<Window>> children(Window window);
    [[nodiscard]] Outcome<Window> parent(Window window);
    [[nodiscard]] Outcome<Geometry> geometry(Window window);
    // Where the window's inside (its origin within the border) lies on the root.
    [[nodiscard]] Outcome<std::array<int, 2>> root_position(Window window);
    // The window with the keyboard focus; 0 when none or the pointer's root.
    [[nodiscard]] Outcome<Window> input_focus();

    // Asks the window manager about the window with an EWMH client message to the root.
    void send_to_window_manager(Window window, Atom type, const std::array<long, 5>& data);

    // Sends what is buffered and waits until the server has handled it: the first error
    // of the requests since the last look, reported as being about what.
    [[nodiscard]] Status sync(const std::string& what);

    // Waits until done() holds, asking again as soon as a watched window's properties or
    // place change and at least every few milliseconds; false when APPLY_WAIT passes
    // first, done()'s failure when it fails.
    [[nodiscard]] Outcome<bool> wait_until(std::initializer_list<Window> watched,
                                           const std::function<Outcome<bool>()>& done);

private:
    // The failure for an error noted since the last look, or for a lost connection;
    // success when there is none.
    Status take_error(const std::string& what);

    // XQueryTree of the window: its parent and its children, bottom to top.
    struct Tree {
        Window parent = 0;
        std::vector<Window> children;
    };
    [[nodiscard]] Outcome<Tree> query_tree(Window window, const std::string& what);
    void drain_events();

    std::unique_lock<std::mutex> lock_;
    Status status_;
    Display* display_ = nullptr;
    Window root_ = 0;
    int wm_known_ = -1;  // window_manager(): -1 until asked
    XErrorHandler previous_handler_ = nullptr;
    XIOErrorHandler previous_io_handler_ = nullptr;
};

// Closes the connection; the next use opens DISPLAY afresh.
void close_connection();

}  // namespace krv::os::posix::x11
