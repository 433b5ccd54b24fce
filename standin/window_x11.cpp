// The terminal's window on the POSIX stand-in: a plain X11 top-level window with the
// EWMH name and process id that window managers and the OS layer's window search read.
//
// The place in terminal.ini is the whole window, frame included, as Windows has it. Where
// a window manager frames the window, the window asks for the frame's widths before it
// shows (_NET_REQUEST_FRAME_EXTENTS) and sizes itself so that the frame fills the place;
// the place it keeps at the end is the frame again.

#include "krv_core/os/process.h"
#include "standin/platform.h"
#include "standin/window.h"

// Xlib defines macros such as Status and None: it comes after every header of ours.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <vector>

namespace krv::standin {

namespace {

// A window that another program destroys or a request that races with the window
// manager must not end the terminal, as Xlib's default handler would.
int ignore_errors(Display*, XErrorEvent*) {
    return 0;
}

// How long the window waits for the window manager to tell its frame's widths; a
// window manager that never answers leaves the window its whole size.
constexpr auto EXTENTS_WAIT = std::chrono::seconds(2);

// The widths of the frame around the window: left, right, top, bottom.
using Extents = std::array<int, 4>;

// The format-32 items of the window's property of the type; none when it has none.
std::vector<long> long_property(Display* display, Window window, Atom name, Atom type) {
    Atom got_type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    std::vector<long> items;
    if (XGetWindowProperty(display, window, name, 0, 64, False, type, &got_type, &format, &count, &left,
                           &data) == Success &&
        data != nullptr && got_type == type && format == 32) {
        const auto* longs = reinterpret_cast<const long*>(data);
        items.assign(longs, longs + count);
    }
    if (data != nullptr)
        XFree(data);
    return items;
}

// Whether a window manager that speaks EWMH runs: its check window names itself.
bool window_manager_running(Display* display) {
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const auto named = long_property(display, DefaultRootWindow(display), check, XA_WINDOW);
    if (named.empty() || named[0] == 0)
        return false;
    const auto self = long_property(display, static_cast<Window>(named[0]), check, XA_WINDOW);
    return !self.empty() && self[0] == named[0];
}

std::optional<Extents> extents_of(Display* display, Window window) {
    const auto e =
        long_property(display, window, XInternAtom(display, "_NET_FRAME_EXTENTS", False), XA_CARDINAL);
    if (e.size() < 4)
        return std::nullopt;
    return Extents{static_cast<int>(e[0]), static_cast<int>(e[1]), static_cast<int>(e[2]),
                   static_cast<int>(e[3])};
}

// Asks the window manager, before the window shows, how wide the frame it will draw
// around it is; no frame without a window manager or an answer.
Extents frame_extents_before_mapping(Display* display, Window window) {
    if (!window_manager_running(display))
        return {};
    XSelectInput(display, window, PropertyChangeMask);
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = window;
    request.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
    request.xclient.format = 32;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask,
               &request);
    XFlush(display);
    std::optional<Extents> got;
    const auto deadline = std::chrono::steady_clock::now() + EXTENTS_WAIT;
    while (!(got = extents_of(display, window)) && std::chrono::steady_clock::now() < deadline) {
        XEvent e;
        if (XCheckTypedWindowEvent(display, window, PropertyNotify, &e))
            continue;
        pollfd p{ConnectionNumber(display), POLLIN, 0};
        ::poll(&p, 1, 20);
    }
    XSelectInput(display, window, NoEventMask);
    return got.value_or(Extents{});
}

class X11Window final : public TerminalWindow {
public:
    X11Window(Display* display, const std::string& title, const WindowRect& r, int show_window)
        : display_(display) {
        XSetErrorHandler(ignore_errors);
        const int screen = DefaultScreen(display_);
        const Window root = RootWindow(display_, screen);
        window_ = XCreateSimpleWindow(display_, root, r.left, r.top, static_cast<unsigned>(r.right - r.left),
                                      static_cast<unsigned>(r.bottom - r.top), 0,
                                      BlackPixel(display_, screen), WhitePixel(display_, screen));
        set_title(title);
        const Atom net_pid = XInternAtom(display_, "_NET_WM_PID", False);
        const unsigned long pid = own_pid();
        XChangeProperty(display_, window_, net_pid, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid), 1);
        XClassHint class_hint{const_cast<char*>("terminal64"), const_cast<char*>("MetaTrader")};
        XSetClassHint(display_, window_, &class_hint);
        // The frame takes its share of the place.
        const Extents frame = frame_extents_before_mapping(display_, window_);
        const int width = std::max(1, r.right - r.left - frame[0] - frame[1]);
        const int height = std::max(1, r.bottom - r.top - frame[2] - frame[3]);
        XResizeWindow(display_, window_, static_cast<unsigned>(width), static_cast<unsigned>(height));
        // The place comes from terminal.ini: ask the window manager to keep it, with the
        // frame's top left corner where the place begins.
        XSizeHints size{};
        size.flags = USPosition | USSize | PWinGravity;
        size.x = r.left;
        size.y = r.top;
        size.width = width;
        size.height = height;
        size.win_gravity = NorthWestGravity;
        XSetWMNormalHints(display_, window_, &size);
        XWMHints hints{};
        hints.flags = StateHint;
        hints.initial_state = show_window == os::SHOW_MINIMIZED ? IconicState : NormalState;
        XSetWMHints(display_, window_, &hints);
        delete_atom_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
        ping_atom_ = XInternAtom(display_, "_NET_WM_PING", False);
        // The ping tells the window manager and the console that the terminal still
        // handles its window; a hung terminal stops answering it.
        Atom protocols[] = {delete_atom_, ping_atom_};
        XSetWMProtocols(display_, window_, protocols, 2);
        XMapWindow(display_, window_);
        XFlush(display_);
    }

    ~X11Window() override {
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }

    bool pump(int wait_ms) override {
        pollfd p{ConnectionNumber(display_), POLLIN, 0};
        if (XPending(display_) == 0)
            ::poll(&p, 1, wait_ms);
        while (XPending(display_) > 0) {
            XEvent e;
            XNextEvent(display_, &e);
            if (e.type != ClientMessage)
                continue;
            const auto protocol = static_cast<Atom>(e.xclient.data.l[0]);
            if (protocol == delete_atom_) {
                closed_ = true;
            } else if (protocol == ping_atom_) {
                // The answer goes back to the root window, the stamp unchanged.
                const Window root = DefaultRootWindow(display_);
                e.xclient.window = root;
                XSendEvent(display_, root, False, SubstructureNotifyMask | SubstructureRedirectMask, &e);
                XFlush(display_);
            }
        }
        return !closed_;
    }

    std::optional<WindowRect> rect() const override {
        XWindowAttributes a{};
        if (!XGetWindowAttributes(display_, window_, &a))
            return std::nullopt;
        int x = 0, y = 0;
        Window child = 0;
        if (!XTranslateCoordinates(display_, window_, a.root, 0, 0, &x, &y, &child))
            return std::nullopt;
        // The frame's widths, while a window manager frames the window.
        Extents frame{};
        if (window_manager_running(display_))
            frame = extents_of(display_, window_).value_or(Extents{});
        return WindowRect{x - frame[0], y - frame[2], x + a.width + frame[1], y + a.height + frame[3]};
    }

private:
    void set_title(const std::string& title) {
        const Atom net_name = XInternAtom(display_, "_NET_WM_NAME", False);
        const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
        const auto* bytes = reinterpret_cast<const unsigned char*>(title.data());
        XChangeProperty(display_, window_, net_name, utf8, 8, PropModeReplace, bytes,
                        static_cast<int>(title.size()));
        XChangeProperty(display_, window_, XA_WM_NAME, utf8, 8, PropModeReplace, bytes,
                        static_cast<int>(title.size()));
    }

    Display* display_;
    Window window_ = 0;
    Atom delete_atom_ = 0;
    Atom ping_atom_ = 0;
    bool closed_ = false;
};

}  // namespace

std::unique_ptr<TerminalWindow> open_window(const std::string& title, const WindowRect& rect,
                                            int show_window) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return nullptr;
    return std::make_unique<X11Window>(display, title, rect, show_window);
}

}  // namespace krv::standin
