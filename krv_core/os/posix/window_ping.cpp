// Window answers on the stand-in machine: the EWMH ping. A window that lists
// _NET_WM_PING among its WM_PROTOCOLS is sent a client message; its program answers by
// sending the message back to the root window, where this connection listens for it.
// Window managers ping windows too: an answer is ours only when it carries our stamp.

#include "krv_core/os/window_ping.h"

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>

#include "krv_core/os/posix/x11_display.h"

namespace krv::os {

namespace {

using posix::x11::DisplayUse;

// X window ids have 29 bits; anything else names no window.
constexpr WindowHandle LARGEST_WINDOW_ID = 0x1FFFFFFF;

// A stamp of our own for each round of pings (the ping's time field, which the program
// sends back unchanged).
long next_stamp() {
    static std::atomic<long> stamp{1};
    return stamp.fetch_add(1) & 0x7FFFFFFF;
}

bool takes_ping(DisplayUse& x, Window window, Atom protocols, Atom ping) {
    const auto listed = x.items(window, protocols, XA_ATOM);
    return listed && std::find(listed->begin(), listed->end(), ping) != listed->end();
}

}  // namespace

std::vector<WindowAnswer> ping_windows(const std::vector<WindowHandle>& windows, int limit_ms) {
    std::vector<WindowAnswer> answers(windows.size(), WindowAnswer::unknown);
    if (windows.empty())
        return answers;
    DisplayUse x;
    if (!x.status())
        return answers;
    Display* display = x.display();
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom ping = XInternAtom(display, "_NET_WM_PING", False);
    const long stamp = next_stamp();

    // The answers come to the root window as client messages that any client selecting
    // the root's structure changes receives.
    XSelectInput(display, x.root(), SubstructureNotifyMask);
    std::size_t waiting = 0;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        if (windows[i] == 0 || windows[i] > LARGEST_WINDOW_ID)
            continue;
        const auto window = static_cast<Window>(windows[i]);
        if (!takes_ping(x, window, protocols, ping))
            continue;
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = window;
        e.xclient.message_type = protocols;
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(ping);
        e.xclient.data.l[1] = stamp;
        e.xclient.data.l[2] = static_cast<long>(window);
        XSendEvent(display, window, False, NoEventMask, &e);
        answers[i] = WindowAnswer::silent;
        ++waiting;
    }
    // A window that went meanwhile refuses the message: it stays unknown.
    if (!x.sync("pinging windows")) {
        for (std::size_t i = 0; i < windows.size(); ++i) {
            if (answers[i] != WindowAnswer::silent ||
                x.items(static_cast<Window>(windows[i]), protocols, XA_ATOM))
                continue;
            answers[i] = WindowAnswer::unknown;
            --waiting;
        }
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(limit_ms, 0));
    while (waiting > 0) {
        XEvent e;
        while (waiting > 0 && XCheckTypedEvent(display, ClientMessage, &e)) {
            if (e.xclient.message_type != protocols || static_cast<Atom>(e.xclient.data.l[0]) != ping ||
                e.xclient.data.l[1] != stamp)
                continue;
            for (std::size_t i = 0; i < windows.size(); ++i) {
                if (answers[i] == WindowAnswer::silent &&
                    static_cast<WindowHandle>(static_cast<unsigned long>(e.xclient.data.l[2])) ==
                        windows[i]) {
                    answers[i] = WindowAnswer::answered;
                    --waiting;
                }
            }
        }
        const auto now = std::chrono::steady_clock::now();
        if (waiting == 0 || now >= deadline)
            break;
        if (XPending(display) == 0) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
            pollfd p{ConnectionNumber(display), POLLIN, 0};
            ::poll(&p, 1, static_cast<int>(left.count()) + 1);
        }
        // Reads what arrived into Xlib's queue.
        XEventsQueued(display, QueuedAfterReading);
    }
    XSelectInput(display, x.root(), NoEventMask);
    (void)x.sync("no longer listening for answers");
    return answers;
}

}  // namespace krv::os
