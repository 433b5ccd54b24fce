#include "krv_core/os/posix/x11_display.h"

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>

#include "krv_core/os/windows_testing.h"

namespace krv::os::posix::x11 {

namespace {

// The longest pause between two looks while waiting for the window manager, for
// changes that no watched window reports.
constexpr std::chrono::milliseconds WAIT_SLICE{50};

// The largest property read at once, in 32-bit units: far beyond any title or list.
constexpr long PROPERTY_LIMIT = 1L << 22;

std::atomic<std::uint64_t> round_trips{0};

void count_round_trip() {
    round_trips.fetch_add(1, std::memory_order_relaxed);
}

struct Connection {
    std::mutex mutex;
    Display* display = nullptr;
    Atoms atoms;
};

Connection& connection() {
    static Connection c;
    return c;
}

// What the handlers note; only touched on the thread that holds the connection's lock,
// since Xlib calls the handlers inside the calls made on that connection.
struct Noted {
    Display* display = nullptr;  // the connection of the use in progress
    XErrorHandler previous = nullptr;
    XIOErrorHandler previous_io = nullptr;
    bool error = false;
    unsigned char error_code = 0;
    unsigned char request_code = 0;
};

Noted& noted() {
    static Noted n;
    return n;
}

// Set when the server went away, by the handler Xlib calls instead of ending the program.
std::atomic<bool> connection_lost{false};

int note_error(Display* display, XErrorEvent* event) {
    Noted& n = noted();
    if (display != n.display) {
        // Another connection of the process (a toolkit's): its own handler decides.
        return n.previous != nullptr ? n.previous(display, event) : 0;
    }
    if (!n.error) {
        n.error = true;
        n.error_code = event->error_code;
        n.request_code = event->request_code;
    }
    return 0;
}

// Xlib's own handler of a lost connection ends the program; this one only notes the
// loss for our connection, and Xlib then calls note_lost instead of ending.
int note_io_error(Display* display) {
    Noted& n = noted();
    if (display != n.display)
        return n.previous_io != nullptr ? n.previous_io(display) : 0;
    connection_lost = true;
    return 0;
}

void note_lost(Display* /*display*/, void* /*data*/) {
    connection_lost = true;
}

constexpr const char* ATOM_NAMES[] = {
    "_NET_SUPPORTING_WM_CHECK",
    "_NET_CLIENT_LIST",
    "_NET_ACTIVE_WINDOW",
    "_NET_WM_NAME",
    "_NET_WM_PID",
    "_NET_WM_STATE",
    "_NET_WM_STATE_HIDDEN",
    "_NET_WM_STATE_ABOVE",
    "_NET_WM_STATE_MAXIMIZED_VERT",
    "_NET_WM_STATE_MAXIMIZED_HORZ",
    "_NET_MOVERESIZE_WINDOW",
    "_NET_FRAME_EXTENTS",
    "WM_CHANGE_STATE",
    "UTF8_STRING",
    "COMPOUND_TEXT",
};
constexpr int ATOM_COUNT = static_cast<int>(std::size(ATOM_NAMES));

bool intern_atoms(Display* display, Atoms& atoms) {
    std::array<Atom, ATOM_COUNT> got{};
    std::array<char*, ATOM_COUNT> names{};
    for (int i = 0; i < ATOM_COUNT; ++i)
        names[i] = const_cast<char*>(ATOM_NAMES[i]);
    count_round_trip();
    if (XInternAtoms(display, names.data(), ATOM_COUNT, False, got.data()) == 0)
        return false;
    Atom* fields[] = {&atoms.net_supporting_wm_check,
                      &atoms.net_client_list,
                      &atoms.net_active_window,
                      &atoms.net_wm_name,
                      &atoms.net_wm_pid,
                      &atoms.net_wm_state,
                      &atoms.net_wm_state_hidden,
                      &atoms.net_wm_state_above,
                      &atoms.net_wm_state_maximized_vert,
                      &atoms.net_wm_state_maximized_horz,
                      &atoms.net_moveresize_window,
                      &atoms.net_frame_extents,
                      &atoms.wm_change_state,
                      &atoms.utf8_string,
                      &atoms.compound_text};
    static_assert(std::size(fields) == ATOM_COUNT);
    for (int i = 0; i < ATOM_COUNT; ++i)
        *fields[i] = got[i];
    return true;
}

void close_display(Connection& c) {
    if (c.display == nullptr)
        return;
    // After a lost connection this only frees what is left of it.
    XCloseDisplay(c.display);
    c.display = nullptr;
    connection_lost = false;
}

// Opens the display DISPLAY names; why not when it cannot.
Status open_display(Connection& c) {
    const char* name = std::getenv("DISPLAY");
    if (name == nullptr || *name == '\0')
        return Status::failure(Err::not_found, "there is no X display: DISPLAY is not set");
    count_round_trip();  // the connection's set-up waits for the server
    Display* display = XOpenDisplay(name);
    if (display == nullptr)
        return Status::failure(Err::not_found, std::string("cannot open the X display \"") + name + "\"");
    connection_lost = false;
    XSetIOErrorExitHandler(display, note_lost, nullptr);
    c.display = display;
    if (!intern_atoms(display, c.atoms)) {
        close_display(c);
        return Status::failure(Err::other, std::string("the X display \"") + name + "\" refused the atoms");
    }
    return Status::success();
}

std::string error_text(Display* display, int code) {
    std::array<char, 128> text{};
    XGetErrorText(display, code, text.data(), static_cast<int>(text.size()));
    return text.data();
}

// Frees what Xlib hands out.
struct XFreer {
    void operator()(void* p) const {
        if (p != nullptr)
            XFree(p);
    }
};

}  // namespace

DisplayUse::DisplayUse() : lock_(connection().mutex) {
    Connection& c = connection();
    Noted& n = noted();
    n.error = false;
    previous_handler_ = XSetErrorHandler(note_error);
    previous_io_handler_ = XSetIOErrorHandler(note_io_error);
    n.previous = previous_handler_;
    n.previous_io = previous_io_handler_;
    if (c.display != nullptr && connection_lost)
        close_display(c);
    if (c.display == nullptr)
        status_ = open_display(c);
    if (!status_)
        return;
    display_ = c.display;
    n.display = display_;
    root_ = DefaultRootWindow(display_);
    // Events of an earlier use's watched windows may still be waiting.
    drain_events();
}

DisplayUse::~DisplayUse() {
    // Requests still unanswered would report their errors to the next use.
    if (display_ != nullptr && !connection_lost &&
        NextRequest(display_) - 1 > LastKnownRequestProcessed(display_)) {
        count_round_trip();
        XSync(display_, False);
    }
    Noted& n = noted();
    n.display = nullptr;
    n.error = false;
    XSetErrorHandler(previous_handler_);
    XSetIOErrorHandler(previous_io_handler_);
}

const Atoms& DisplayUse::atoms() const {
    return connection().atoms;
}

Status DisplayUse::take_error(const std::string& what) {
    if (connection_lost)
        return Status::failure(Err::other, what + ": the connection to the X display was lost");
    Noted& n = noted();
    if (!n.error)
        return Status::success();
    n.error = false;
    if (n.error_code == BadWindow || n.error_code == BadDrawable)
        return Status::failure(Err::not_found, what + ": the window no longer exists");
    return Status::failure(Err::other, what + ": " + error_text(display_, n.error_code) + " (request " +
                                           std::to_string(n.request_code) + ")");
}

bool DisplayUse::window_manager() {
    if (wm_known_ < 0) {
        const Atom check = atoms().net_supporting_wm_check;
        const auto named = items(root_, check, XA_WINDOW);
        bool found = false;
        if (named && !named->empty() && (*named)[0] != 0) {
            const auto self = items((*named)[0], check, XA_WINDOW);
            found = self && !self->empty() && (*self)[0] == (*named)[0];
        }
        wm_known_ = found ? 1 : 0;
    }
    return wm_known_ == 1;
}

Outcome<Property> DisplayUse::property(Window window, Atom name) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    count_round_trip();
    const int rc = XGetWindowProperty(display_, window, name, 0, PROPERTY_LIMIT, False, AnyPropertyType,
                                      &type, &format, &count, &left, &data);
    const std::unique_ptr<unsigned char, XFreer> owned(data);
    if (Status st = take_error("reading a window property"); !st)
        return st;
    if (rc != Success)
        return Status::failure(Err::other, "reading a window property: " + error_text(display_, rc));
    Property p;
    p.type = type;
    p.format = format;
    if (type == 0 || data == nullptr)
        return p;
    if (format == 8) {
        p.bytes.assign(reinterpret_cast<const char*>(data), count);
    } else if (format == 16) {
        const auto* shorts = reinterpret_cast<const unsigned short*>(data);
        p.items.assign(shorts, shorts + count);
    } else if (format == 32) {
        // Xlib hands out 32-bit items as longs.
        const auto* longs = reinterpret_cast<const unsigned long*>(data);
        p.items.assign(longs, longs + count);
    }
    return p;
}

Outcome<std::vector<unsigned long>> DisplayUse::items(Window window, Atom name, Atom type) {
    auto p = property(window, name);
    if (!p)
        return p.status();
    if (p->type != type || p->format != 32)
        return std::vector<unsigned long>();
    return std::move(p->items);
}

Outcome<bool> DisplayUse::viewable(Window window) {
    XWindowAttributes a{};
    count_round_trip();
    const int ok = XGetWindowAttributes(display_, window, &a);
    if (Status st = take_error("reading a window's state"); !st)
        return st;
    if (ok == 0)
        return Status::failure(Err::other, "reading a window's state: the server gave no answer");
    return a.map_state == IsViewable;
}

Outcome<DisplayUse::Tree> DisplayUse::query_tree(Window window, const std::string& what) {
    Window root = 0;
    Window parent = 0;
    Window* kids = nullptr;
    unsigned int count = 0;
    count_round_trip();
    const int ok = XQueryTree(display_, window, &root, &parent, &kids, &count);
    const std::unique_ptr<Window, XFreer> owned(kids);
    if (Status st = take_error(what); !st)
        return st;
    if (ok == 0)
        return Status::failure(Err::other, what + ": the server gave no answer");
    return Tree{parent, std::vector<Window>(kids, kids + count)};
}

Outcome<std::vector<Window>> DisplayUse::children(Window window) {
    auto tree = query_tree(window, "listing windows");
    if (!tree)
        return tree.status();
    return std::move(tree->children);
}

Outcome<Window> DisplayUse::parent(Window window) {
    auto tree = query_tree(window, "reading a window's parent");
    if (!tree)
        return tree.status();
    return tree->parent;
}

Outcome<Geometry> DisplayUse::geometry(Window window) {
    Window root = 0;
    int x = 0;
    int y = 0;
    unsigned int width = 0;
    unsigned int height = 0;
    unsigned int border = 0;
    unsigned int depth = 0;
    count_round_trip();
    const int ok = XGetGeometry(display_, window, &root, &x, &y, &width, &height, &border, &depth);
    if (Status st = take_error("reading a window's place"); !st)
        return st;
    if (ok == 0)
        return Status::failure(Err::other, "reading a window's place: the server gave no answer");
    return Geometry{x, y, static_cast<int>(width), static_cast<int>(height), static_cast<int>(border)};
}

Outcome<std::array<int, 2>> DisplayUse::root_position(Window window) {
    int x = 0;
    int y = 0;
    Window child = 0;
    count_round_trip();
    const int same_screen = XTranslateCoordinates(display_, window, root_, 0, 0, &x, &y, &child);
    if (Status st = take_error("reading a window's place"); !st)
        return st;
    if (same_screen == 0)
        return Status::failure(Err::other, "reading a window's place: the window is on another screen");
    return std::array<int, 2>{x, y};
}

Outcome<Window> DisplayUse::input_focus() {
    Window focus = 0;
    int revert = 0;
    count_round_trip();
    XGetInputFocus(display_, &focus, &revert);
    if (Status st = take_error("reading the input focus"); !st)
        return st;
    return focus == PointerRoot ? Window{0} : focus;
}

void DisplayUse::send_to_window_manager(Window window, Atom type, const std::array<long, 5>& data) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.serial = 0;
    e.xclient.send_event = True;
    e.xclient.display = display_;
    e.xclient.window = window;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    for (std::size_t i = 0; i < data.size(); ++i)
        e.xclient.data.l[i] = data[i];
    XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
}

Status DisplayUse::sync(const std::string& what) {
    count_round_trip();
    XSync(display_, False);
    return take_error(what);
}

void DisplayUse::drain_events() {
    while (!connection_lost && XPending(display_) > 0) {
        XEvent e;
        XNextEvent(display_, &e);
    }
}

Outcome<bool> DisplayUse::wait_until(std::initializer_list<Window> watched,
                                     const std::function<Outcome<bool>()>& done) {
    for (Window w : watched)
        XSelectInput(display_, w, PropertyChangeMask | StructureNotifyMask);
    Outcome<bool> result = false;
    if (Status st = sync("watching a window"); !st) {
        result = st;
    } else {
        const auto deadline = std::chrono::steady_clock::now() + APPLY_WAIT;
        for (;;) {
            drain_events();
            result = done();
            if (!result || *result)
                break;
            const auto now = std::chrono::steady_clock::now();
            if (now >= deadline)
                break;
            if (XPending(display_) == 0) {
                const auto pause = std::min(
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now), WAIT_SLICE);
                pollfd p{ConnectionNumber(display_), POLLIN, 0};
                ::poll(&p, 1, static_cast<int>(pause.count()) + 1);
            }
        }
    }
    for (Window w : watched)
        XSelectInput(display_, w, NoEventMask);
    // A watched window that has gone meanwhile refuses the last request: that is no
    // news to the caller, which already has its answer.
    (void)sync("no longer watching a window");
    drain_events();
    return result;
}

void close_connection() {
    Connection& c = connection();
    const std::lock_guard lock(c.mutex);
    close_display(c);
}

}  // namespace krv::os::posix::x11

namespace krv::os {

std::uint64_t window_round_trips() {
    return posix::x11::round_trips.load(std::memory_order_relaxed);
}

void reset_window_system() {
    posix::x11::close_connection();
}

}  // namespace krv::os
