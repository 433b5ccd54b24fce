// The window tests' own display on the native leg: Xvfb on a display number it picks
// itself (-displayfd, so that suites started side by side never meet), and openbox.
//
// Both are children of the test process that end with it: a test process that crashes
// must not leave a server behind that holds the runner's output.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "krv_core/os/system.h"
#include "krv_core/os/windows_testing.h"
#include "standin/wait_until.h"
#include "tests/support/window_display.h"

// Xlib's macros (Status, None) come after every header of ours.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

extern char** environ;

namespace krv::test {

namespace {

constexpr const char* SCREEN = "1920x1080x24";

// The program's path from PATH; empty when it is not installed.
std::string find_program(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t pos = 0;
    while (pos <= dirs.size()) {
        std::size_t end = dirs.find(':', pos);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string candidate = dirs.substr(pos, end - pos) + "/" + name;
        if (end > pos && ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        pos = end + 1;
    }
    return std::string();
}

// Starts the program with its output on /dev/null and the given descriptor kept open;
// the child is ended when this thread of the test process ends. 0 when it cannot start.
pid_t spawn(const std::string& program, const std::vector<std::string>& args, int keep_fd = -1) {
    std::vector<std::string> argv_text{program};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argv_text)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid < 0)
        return 0;
    if (pid == 0) {
        // Only calls that are safe between fork and exec.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
        const int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        if (keep_fd >= 0)
            ::fcntl(keep_fd, F_SETFD, 0);
        ::execve(program.c_str(), argv.data(), environ);
        ::_exit(127);
    }
    return pid;
}

void end_child(int& pid) {
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    // A server that does not end on request is ended outright.
    const bool ended = wait_until([&] { return ::waitpid(pid, nullptr, WNOHANG) != 0; });
    if (!ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    pid = 0;
}

// The display number Xvfb writes to the pipe once it takes connections; empty when it
// ends or stays silent.
std::string read_display_number(int fd, pid_t server) {
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + WAIT_LIMIT;
    while (text.find('\n') == std::string::npos) {
        if (std::chrono::steady_clock::now() >= deadline || ::waitpid(server, nullptr, WNOHANG) != 0)
            return std::string();
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(WAIT_POLL.count())) <= 0)
            continue;
        char buf[32];
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0)
            return std::string();
        text.append(buf, static_cast<std::size_t>(n));
    }
    return text.substr(0, text.find('\n'));
}

// Whether a window manager has taken over the display: the root names its check window
// and that window names itself, as EWMH asks.
bool window_manager_running(Display* display) {
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    auto named_window = [&](Window w) -> Window {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long left = 0;
        unsigned char* data = nullptr;
        Window found = 0;
        if (XGetWindowProperty(display, w, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &left,
                               &data) == Success &&
            data != nullptr && count == 1 && format == 32)
            found = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
        if (data != nullptr)
            XFree(data);
        return found;
    };
    const Window named = named_window(DefaultRootWindow(display));
    return named != 0 && named_window(named) == named;
}

// Whether the window is in the window manager's client list, that is, managed.
bool managed_by_window_manager(Display* display, Window window) {
    const Atom list = XInternAtom(display, "_NET_CLIENT_LIST", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0;
    unsigned long left = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(display, DefaultRootWindow(display), list, 0, 1L << 16, False, XA_WINDOW, &type,
                           &format, &count, &left, &data) == Success &&
        data != nullptr && format == 32) {
        const auto* ids = reinterpret_cast<const unsigned long*>(data);
        found = std::find(ids, ids + count, window) != ids + count;
    }
    if (data != nullptr)
        XFree(data);
    return found;
}

// Whether the window manager manages new windows yet. Openbox announces itself before it
// has finished starting and drops the windows mapped in between, which then stay
// unmanaged for good; a window of our own, mapped again until openbox takes it over,
// shows that it is ready.
bool manages_new_windows(Display* display) {
    const Window probe = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
    int asked = 0;
    const bool managed = wait_until([&] {
        if (managed_by_window_manager(display, probe))
            return true;
        if (asked++ % 5 == 0) {
            XMapWindow(display, probe);
            XFlush(display);
        }
        return false;
    });
    XDestroyWindow(display, probe);
    XSync(display, False);
    return managed;
}

int ignore_x_errors(Display*, XErrorEvent*) {
    return 0;
}

}  // namespace

WindowDisplay::WindowDisplay() {
    const std::string server = find_program("Xvfb");
    const std::string manager = find_program("openbox");
    if (server.empty() || manager.empty()) {
        why_not_ = std::string(server.empty() ? "Xvfb" : "openbox") +
                   " is not installed (scripts/setup installs it): the window tests need a display with a "
                   "window manager";
        return;
    }
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        why_not_ = "cannot make a pipe for Xvfb";
        return;
    }
    server_pid_ =
        spawn(server,
              {"-displayfd", std::to_string(fds[1]), "-screen", "0", SCREEN, "-nolisten", "tcp", "-noreset"},
              fds[1]);
    ::close(fds[1]);
    const std::string number = server_pid_ > 0 ? read_display_number(fds[0], server_pid_) : std::string();
    ::close(fds[0]);
    if (number.empty()) {
        why_not_ = "Xvfb did not start a display";
        end_child(server_pid_);
        return;
    }
    name_ = ":" + number;

    saved_display_ = os::get_env("DISPLAY");
    os::set_env("DISPLAY", name_);
    os::reset_window_system();
    manager_pid_ = spawn(manager, {"--sm-disable"});

    Display* display = XOpenDisplay(name_.c_str());
    if (display == nullptr) {
        why_not_ = "cannot open the display " + name_ + " that Xvfb started";
        return;
    }
    // The window manager's windows come and go while it starts.
    const XErrorHandler previous = XSetErrorHandler(ignore_x_errors);
    const bool managed =
        wait_until([&] {
            return ::waitpid(manager_pid_, nullptr, WNOHANG) != 0 || window_manager_running(display);
        }) &&
        window_manager_running(display) && manages_new_windows(display);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    if (!managed)
        why_not_ = "openbox did not take over the display " + name_;
}

WindowDisplay::~WindowDisplay() {
    if (server_pid_ > 0)
        os::reset_window_system();
    end_child(manager_pid_);
    end_child(server_pid_);
    if (!name_.empty()) {
        os::set_env("DISPLAY", saved_display_);
        os::reset_window_system();
    }
}

void WindowDisplay::end_server() {
    end_child(manager_pid_);
    end_child(server_pid_);
}

}  // namespace krv::test
