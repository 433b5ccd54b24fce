// Top-level windows of the stand-in machine: X11 windows on the display DISPLAY names,
// handled through the window manager's EWMH hints as a pager would.
//
// A window manager applies what it is asked some moments later. Each operation waits
// until the change can be read back (the frame in its new place, the window minimised,
// active, above the others), so that the caller sees the same order of events as with
// the synchronous calls of Windows; the wait ends early on the window's own change
// events and gives up after a few seconds with the reason. Without a window manager the
// server applies moves and mapping at once; minimising and keeping a window above
// others then fail, as nothing would carry them out.

#include "krv_core/os/windows.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "krv_core/os/posix/x11_display.h"

namespace krv::os {

namespace {

using posix::x11::Atoms;
using posix::x11::DisplayUse;

// EWMH: a request from a pager or taskbar acting for the user, which window managers
// honour at once (an application's own request may be held back as focus stealing).
constexpr long SOURCE_PAGER = 2;
constexpr long STATE_REMOVE = 0;
constexpr long STATE_ADD = 1;
// _NET_MOVERESIZE_WINDOW: x, y, width and height given, placed by the frame's top left.
constexpr long MOVERESIZE_FLAGS =
    NorthWestGravity | (1L << 8) | (1L << 9) | (1L << 10) | (1L << 11) | (SOURCE_PAGER << 12);

// X window ids have 29 bits; anything else names no window.
constexpr WindowHandle LARGEST_WINDOW_ID = 0x1FFFFFFF;

std::string waited_text() {
    return std::to_string(posix::x11::APPLY_WAIT.count()) + " s";
}

std::string rect_text(const WindowRect& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ") " + std::to_string(r.width) +
           "x" + std::to_string(r.height);
}

// A use of the display for the window; why not when there is no display or the handle
// cannot name a window.
struct WindowUse {
    DisplayUse x;
    Window window = 0;
    Status status;

    explicit WindowUse(WindowHandle handle) {
        status = x.status();
        if (!status)
            return;
        if (handle == 0 || handle > LARGEST_WINDOW_ID) {
            status = Status::failure(Err::not_found, "no window has the handle " + std::to_string(handle));
            return;
        }
        window = static_cast<Window>(handle);
    }
    const Atoms& atoms() const { return x.atoms(); }
};

std::string latin1_to_utf8(const std::string& text) {
    std::string out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out += c;
        } else {
            out += static_cast<char>(0xC0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3F));
        }
    }
    return out;
}

// WM_NAME in compound text, through Xlib's converter.
std::string compound_to_utf8(DisplayUse& x, const std::string& bytes) {
    Display* display = x.display();
    XTextProperty text{};
    text.value = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes.data()));
    text.encoding = x.atoms().compound_text;
    text.format = 8;
    text.nitems = bytes.size();
    char** list = nullptr;
    int count = 0;
    std::string out;
    if (Xutf8TextPropertyToTextList(display, &text, &list, &count) >= Success && list != nullptr) {
        for (int i = 0; i < count; ++i)
            out += list[i];
        XFreeStringList(list);
    }
    return out;
}

// The title: _NET_WM_NAME in UTF-8, else WM_NAME in whichever encoding it has; empty
// when the window has neither.
Outcome<std::string> title_of(DisplayUse& x, Window window) {
    const Atoms& a = x.atoms();
    auto net_name = x.property(window, a.net_wm_name);
    if (!net_name)
        return net_name.status();
    if (net_name->type == a.utf8_string && net_name->format == 8)
        return std::move(net_name->bytes);
    auto name = x.property(window, XA_WM_NAME);
    if (!name)
        return name.status();
    if (name->format != 8)
        return std::string();
    if (name->type == XA_STRING)
        return latin1_to_utf8(name->bytes);
    if (name->type == a.utf8_string)
        return std::move(name->bytes);
    if (name->type == a.compound_text)
        return compound_to_utf8(x, name->bytes);
    return std::string();
}

Outcome<std::uint32_t> pid_of(DisplayUse& x, Window window) {
    auto pid = x.items(window, x.atoms().net_wm_pid, XA_CARDINAL);
    if (!pid)
        return pid.status();
    return pid->empty() ? 0U : static_cast<std::uint32_t>((*pid)[0]);
}

// The states the window manager keeps for the window (_NET_WM_STATE).
Outcome<std::vector<unsigned long>> states_of(DisplayUse& x, Window window) {
    return x.items(window, x.atoms().net_wm_state, XA_ATOM);
}

bool has_state(const std::vector<unsigned long>& states, Atom state) {
    for (unsigned long s : states) {
        if (s == state)
            return true;
    }
    return false;
}

Outcome<bool> in_state(DisplayUse& x, Window window, Atom state) {
    auto states = states_of(x, window);
    if (!states)
        return states.status();
    return has_state(*states, state);
}

struct Extents {
    int left = 0;
    int right = 0;
    int top = 0;
    int bottom = 0;
};

// The widths of the frame the window manager draws around the window; none without
// a window manager (a property left by one that has ended is stale).
Outcome<Extents> frame_extents(DisplayUse& x, Window window) {
    if (!x.window_manager())
        return Extents{};
    auto e = x.items(window, x.atoms().net_frame_extents, XA_CARDINAL);
    if (!e)
        return e.status();
    if (e->size() < 4)
        return Extents{};
    return Extents{static_cast<int>((*e)[0]), static_cast<int>((*e)[1]), static_cast<int>((*e)[2]),
                   static_cast<int>((*e)[3])};
}

// The frame: the window with its border and the window manager's frame around it.
Outcome<WindowRect> frame_of(DisplayUse& x, Window window) {
    auto g = x.geometry(window);
    if (!g)
        return g.status();
    auto at = x.root_position(window);
    if (!at)
        return at.status();
    auto e = frame_extents(x, window);
    if (!e)
        return e.status();
    return WindowRect{(*at)[0] - g->border - e->left, (*at)[1] - g->border - e->top,
                      g->width + 2 * g->border + e->left + e->right,
                      g->height + 2 * g->border + e->top + e->bottom};
}

// The top-level window that holds the window on the root: the window manager's frame
// around it, or the window itself where nobody framed it.
Outcome<Window> outermost(DisplayUse& x, Window window) {
    // Window managers nest a client a level or two deep; a deeper tree is no frame.
    for (int depth = 0; depth < 8; ++depth) {
        auto parent = x.parent(window);
        if (!parent)
            return parent.status();
        if (*parent == x.root() || *parent == 0)
            return window;
        window = *parent;
    }
    return window;
}

// Whether the frame around the window can be seen. The window manager may keep the
// frame on the screen for a moment after it unmapped a minimised window itself, to show
// it shrinking away, and brings it back at its place only at the end of that.
Outcome<bool> frame_viewable(DisplayUse& x, Window window) {
    auto frame = outermost(x, window);
    if (!frame)
        return frame.status();
    return x.viewable(*frame);
}

Outcome<Window> active_window(DisplayUse& x) {
    if (!x.window_manager())
        return x.input_focus();
    auto active = x.items(x.root(), x.atoms().net_active_window, XA_WINDOW);
    if (!active)
        return active.status();
    return active->empty() ? Window{0} : static_cast<Window>((*active)[0]);
}

Status not_applied(const std::string& what) {
    return Status::failure(Err::other, "the window manager did not " + what + " within " + waited_text());
}

Status no_window_manager(const std::string& what) {
    return Status::failure(Err::other, "no window manager runs on the X display to " + what);
}

// Waits until the window manager has put the window into the state or taken it out.
Status wait_for_state(WindowUse& w, Atom state, bool wanted, const std::string& what) {
    auto waited = w.x.wait_until({w.window}, [&]() -> Outcome<bool> {
        auto in = in_state(w.x, w.window, state);
        if (!in)
            return in.status();
        return *in == wanted;
    });
    if (!waited)
        return waited.status();
    return *waited ? Status::success() : not_applied(what);
}

Status minimize(WindowUse& w) {
    if (!w.x.window_manager())
        return no_window_manager("minimise the window");
    // WM_CHANGE_STATE to the root, which the window manager takes as the user's wish.
    XIconifyWindow(w.x.display(), w.window, DefaultScreen(w.x.display()));
    if (Status st = w.x.sync("minimising the window"); !st)
        return st;
    // The window manager marks the window hidden at once, but may show the frame
    // shrinking away for a moment: done once the frame is gone from the screen, back in
    // its place. A window manager that keeps the frames of minimised windows on the
    // screen has minimised it all the same.
    bool hidden = false;
    auto waited = w.x.wait_until({w.window}, [&]() -> Outcome<bool> {
        auto in = in_state(w.x, w.window, w.atoms().net_wm_state_hidden);
        if (!in)
            return in.status();
        hidden = *in;
        if (!hidden)
            return false;
        auto shown = frame_viewable(w.x, w.window);
        if (!shown)
            return shown.status();
        return !*shown;
    });
    if (!waited)
        return waited.status();
    return hidden ? Status::success() : not_applied("minimise the window");
}

Status restore(WindowUse& w) {
    if (!w.x.window_manager()) {
        XMapRaised(w.x.display(), w.window);
        return w.x.sync("restoring the window");
    }
    const Atoms& a = w.atoms();
    auto states = states_of(w.x, w.window);
    if (!states)
        return states.status();
    // A minimised window's frame waits in its normal place once it is off the screen;
    // the window manager may show it growing back there, and restoring is done once it
    // has arrived.
    std::optional<WindowRect> place;
    if (has_state(*states, a.net_wm_state_hidden)) {
        // Minimised by somebody else a moment ago: its frame may still be shrinking.
        auto gone = w.x.wait_until({w.window}, [&]() -> Outcome<bool> {
            auto shown = frame_viewable(w.x, w.window);
            if (!shown)
                return shown.status();
            return !*shown;
        });
        if (!gone)
            return gone.status();
        auto frame = frame_of(w.x, w.window);
        if (!frame)
            return frame.status();
        place = *frame;
    }
    if (has_state(*states, a.net_wm_state_maximized_vert) ||
        has_state(*states, a.net_wm_state_maximized_horz)) {
        w.x.send_to_window_manager(w.window, a.net_wm_state,
                                   {STATE_REMOVE, static_cast<long>(a.net_wm_state_maximized_vert),
                                    static_cast<long>(a.net_wm_state_maximized_horz), SOURCE_PAGER, 0});
    }
    // Mapping takes a minimised window back to its normal state (and shows a window
    // that was never shown); activating it is what restoring does on Windows too.
    XMapWindow(w.x.display(), w.window);
    w.x.send_to_window_manager(w.window, a.net_active_window, {SOURCE_PAGER, CurrentTime, 0, 0, 0});
    if (Status st = w.x.sync("restoring the window"); !st)
        return st;
    bool restored = false;
    auto waited = w.x.wait_until({w.window}, [&]() -> Outcome<bool> {
        auto now = states_of(w.x, w.window);
        if (!now)
            return now.status();
        if (has_state(*now, a.net_wm_state_hidden) || has_state(*now, a.net_wm_state_maximized_vert) ||
            has_state(*now, a.net_wm_state_maximized_horz))
            return false;
        auto shown = w.x.viewable(w.window);
        if (!shown || !*shown)
            return shown;
        restored = true;
        if (!place)
            return true;
        auto frame = frame_of(w.x, w.window);
        if (!frame)
            return frame.status();
        return *frame == *place;
    });
    if (!waited)
        return waited.status();
    // A window manager that puts the window elsewhere has restored it all the same.
    return restored ? Status::success() : not_applied("restore the window");
}

Status show(WindowUse& w) {
    if (!w.x.window_manager()) {
        XMapWindow(w.x.display(), w.window);
        return w.x.sync("showing the window");
    }
    // A minimised window stays minimised, as on Windows.
    auto hidden = in_state(w.x, w.window, w.atoms().net_wm_state_hidden);
    if (!hidden)
        return hidden.status();
    if (*hidden)
        return Status::success();
    XMapWindow(w.x.display(), w.window);
    if (Status st = w.x.sync("showing the window"); !st)
        return st;
    auto waited = w.x.wait_until({w.window}, [&] { return w.x.viewable(w.window); });
    if (!waited)
        return waited.status();
    return *waited ? Status::success() : not_applied("show the window");
}

Status check_area(const WindowRect& rect) {
    if (rect.width <= 0 || rect.height <= 0)
        return Status::failure(Err::other, "窗口不能设成 " + std::to_string(rect.width) + "x" +
                                               std::to_string(rect.height) + " 的大小");
    return Status::success();
}

// Waits until the window's frame stands on the rectangle; the failure names where it
// stands instead.
Status wait_for_frame(WindowUse& w, const WindowRect& rect, const std::function<Outcome<bool>()>& first) {
    std::optional<WindowRect> last;
    auto waited = w.x.wait_until({w.window}, [&]() -> Outcome<bool> {
        auto ready = first();
        if (!ready || !*ready)
            return ready;
        auto now = frame_of(w.x, w.window);
        if (!now)
            return now.status();
        last = *now;
        return *now == rect;
    });
    if (!waited)
        return waited.status();
    if (!*waited) {
        return Status::failure(Err::other, "the window manager placed the frame at " +
                                               (last ? rect_text(*last) : std::string("an unknown place")) +
                                               " instead of " + rect_text(rect) + " (waited " +
                                               waited_text() + ")");
    }
    return Status::success();
}

// Asks the window manager to place the frame on the rectangle; the request alone,
// sent with whatever else is buffered at the next sync.
Status request_move(WindowUse& w, const WindowRect& rect) {
    auto e = frame_extents(w.x, w.window);
    if (!e)
        return e.status();
    const long width = std::max(1, rect.width - e->left - e->right);
    const long height = std::max(1, rect.height - e->top - e->bottom);
    w.x.send_to_window_manager(w.window, w.atoms().net_moveresize_window,
                               {MOVERESIZE_FLAGS, rect.left, rect.top, width, height});
    return Status::success();
}

Status move(WindowUse& w, const WindowRect& rect) {
    DisplayUse& x = w.x;
    if (!x.window_manager()) {
        auto g = x.geometry(w.window);
        if (!g)
            return g.status();
        const int inner_width = std::max(1, rect.width - 2 * g->border);
        const int inner_height = std::max(1, rect.height - 2 * g->border);
        XMoveResizeWindow(x.display(), w.window, rect.left, rect.top, static_cast<unsigned>(inner_width),
                          static_cast<unsigned>(inner_height));
        return x.sync("moving the window");
    }
    if (Status st = request_move(w, rect); !st)
        return st;
    if (Status st = x.sync("moving the window"); !st)
        return st;
    return wait_for_frame(w, rect, [] { return Outcome<bool>(true); });
}

// A window in its normal state (neither minimised nor maximised, the usual case when
// windows are arranged) is activated and moved in one exchange with the window manager:
// both requests go out together and one wait sees both applied. Any other window is
// restored first and moved once it is back in its place, as the two calls would.
Status restore_and_move(WindowUse& w, const WindowRect& rect) {
    if (!w.x.window_manager()) {
        if (Status st = restore(w); !st)
            return st;
        return move(w, rect);
    }
    const Atoms& a = w.atoms();
    auto states = states_of(w.x, w.window);
    if (!states)
        return states.status();
    const auto unusual = [&](const std::vector<unsigned long>& st) {
        return has_state(st, a.net_wm_state_hidden) || has_state(st, a.net_wm_state_maximized_vert) ||
               has_state(st, a.net_wm_state_maximized_horz);
    };
    if (unusual(*states)) {
        if (Status st = restore(w); !st)
            return st;
        return move(w, rect);
    }
    XMapWindow(w.x.display(), w.window);
    w.x.send_to_window_manager(w.window, a.net_active_window, {SOURCE_PAGER, CurrentTime, 0, 0, 0});
    if (Status st = request_move(w, rect); !st)
        return st;
    if (Status st = w.x.sync("restoring and moving the window"); !st)
        return st;
    return wait_for_frame(w, rect, [&]() -> Outcome<bool> {
        auto now = states_of(w.x, w.window);
        if (!now)
            return now.status();
        if (unusual(*now))
            return false;
        return w.x.viewable(w.window);
    });
}

}  // namespace

Outcome<std::vector<TopWindow>> list_windows() {
    DisplayUse x;
    if (!x.status())
        return x.status();
    std::vector<unsigned long> ids;
    if (x.window_manager()) {
        auto listed = x.items(x.root(), x.atoms().net_client_list, XA_WINDOW);
        if (!listed)
            return listed.status();
        ids = std::move(*listed);
    } else {
        auto children = x.children(x.root());
        if (!children)
            return children.status();
        ids.assign(children->begin(), children->end());
    }
    std::vector<TopWindow> out;
    out.reserve(ids.size());
    for (unsigned long id : ids) {
        auto title = title_of(x, id);
        auto pid = title ? pid_of(x, id) : Outcome<std::uint32_t>(title.status());
        if (!pid) {
            // A window that went while it was read is left out; a display that went
            // ends the listing.
            if (pid.status().err == Err::not_found)
                continue;
            return pid.status();
        }
        out.push_back(TopWindow{static_cast<WindowHandle>(id), std::move(*title), *pid});
    }
    return out;
}

Status show_window(WindowHandle window, ShowCommand command) {
    WindowUse w(window);
    if (!w.status)
        return w.status;
    switch (command) {
        case ShowCommand::minimize:
            return minimize(w);
        case ShowCommand::restore:
            return restore(w);
        case ShowCommand::show:
            return show(w);
    }
    return Status::failure(Err::other, "unknown show command");
}

Outcome<bool> is_minimized(WindowHandle window) {
    WindowUse w(window);
    if (!w.status)
        return w.status;
    return in_state(w.x, w.window, w.atoms().net_wm_state_hidden);
}

Status move_window(WindowHandle window, const WindowRect& rect) {
    if (Status st = check_area(rect); !st)
        return st;
    WindowUse w(window);
    if (!w.status)
        return w.status;
    return move(w, rect);
}

Status restore_and_move_window(WindowHandle window, const WindowRect& rect) {
    if (Status st = check_area(rect); !st)
        return st;
    WindowUse w(window);
    if (!w.status)
        return w.status;
    return restore_and_move(w, rect);
}

Outcome<WindowRect> window_rect(WindowHandle window) {
    WindowUse w(window);
    if (!w.status)
        return w.status;
    return frame_of(w.x, w.window);
}

Status set_topmost(WindowHandle window, bool topmost) {
    WindowUse w(window);
    if (!w.status)
        return w.status;
    if (!w.x.window_manager())
        return no_window_manager("keep the window above others");
    const Atom above = w.atoms().net_wm_state_above;
    w.x.send_to_window_manager(
        w.window, w.atoms().net_wm_state,
        {topmost ? STATE_ADD : STATE_REMOVE, static_cast<long>(above), 0, SOURCE_PAGER, 0});
    if (Status st = w.x.sync("changing the window's stacking"); !st)
        return st;
    return wait_for_state(w, above, topmost,
                          topmost ? "keep the window above others" : "stop keeping the window above others");
}

Outcome<bool> is_topmost(WindowHandle window) {
    WindowUse w(window);
    if (!w.status)
        return w.status;
    return in_state(w.x, w.window, w.atoms().net_wm_state_above);
}

Outcome<WindowHandle> foreground_window() {
    DisplayUse x;
    if (!x.status())
        return x.status();
    auto active = active_window(x);
    if (!active)
        return active.status();
    return static_cast<WindowHandle>(*active);
}

Status bring_to_front(WindowHandle window) {
    WindowUse w(window);
    if (!w.status)
        return w.status;
    DisplayUse& x = w.x;
    if (!x.window_manager()) {
        XMapRaised(x.display(), w.window);
        XSetInputFocus(x.display(), w.window, RevertToParent, CurrentTime);
        return x.sync("bringing the window to the front");
    }
    auto frame = outermost(x, w.window);
    if (!frame)
        return frame.status();
    x.send_to_window_manager(w.window, w.atoms().net_active_window, {SOURCE_PAGER, CurrentTime, 0, 0, 0});
    XRaiseWindow(x.display(), w.window);
    if (Status st = x.sync("bringing the window to the front"); !st)
        return st;
    // Done once the window manager calls it the active window and the keyboard focus is
    // in it: the manager names the window while the focus may still be on its way.
    auto waited = x.wait_until({x.root(), w.window}, [&]() -> Outcome<bool> {
        auto active = active_window(x);
        if (!active)
            return active.status();
        if (*active != w.window)
            return false;
        auto focus = x.input_focus();
        if (!focus)
            return focus.status();
        if (*focus == w.window)
            return true;
        if (*focus == 0)
            return false;
        // A window may pass the focus on to a window of its own inside it.
        auto holder = outermost(x, *focus);
        if (!holder)
            return holder.status().err == Err::not_found ? Outcome<bool>(false)
                                                         : Outcome<bool>(holder.status());
        return *holder == *frame;
    });
    if (!waited)
        return waited.status();
    return *waited ? Status::success() : not_applied("activate the window");
}

Outcome<ScreenSize> screen_size() {
    DisplayUse x;
    if (!x.status())
        return x.status();
    auto g = x.geometry(x.root());
    if (!g)
        return g.status();
    return ScreenSize{g->width, g->height};
}

// The stand-in machine's window manager activates whatever window asks for it: there is
// no right to hand over.
Status allow_foreground(std::uint32_t /*pid*/) {
    return Status::success();
}

}  // namespace krv::os
