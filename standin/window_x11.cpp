// The terminal's window on the POSIX stand-in: a plain X11 top-level window with the
// EWMH name and process id that window managers and the OS layer's window search read.

#include "krv_core/os/process.h"
#include "standin/platform.h"
#include "standin/window.h"

// Xlib defines macros such as Status and None: it comes after every header of ours.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

namespace krv::standin {

namespace {

// A window that another program destroys or a request that races with the window
// manager must not end the terminal, as Xlib's default handler would.
int ignore_errors(Display*, XErrorEvent*) {
    return 0;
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
        // The place comes from terminal.ini: ask the window manager to keep it.
        XSizeHints size{};
        size.flags = USPosition | USSize;
        size.x = r.left;
        size.y = r.top;
        size.width = r.right - r.left;
        size.height = r.bottom - r.top;
        XSetWMNormalHints(display_, window_, &size);
        XWMHints hints{};
        hints.flags = StateHint;
        hints.initial_state = show_window == os::SHOW_MINIMIZED ? IconicState : NormalState;
        XSetWMHints(display_, window_, &hints);
        delete_atom_ = XInternAtom(display_, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(display_, window_, &delete_atom_, 1);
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
            if (e.type == ClientMessage && static_cast<Atom>(e.xclient.data.l[0]) == delete_atom_)
                closed_ = true;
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
        return WindowRect{x, y, x + a.width, y + a.height};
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
