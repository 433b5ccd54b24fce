// The window operations of the OS layer against the windows of real stand-in terminals:
// finding them by process and title, moving and sizing the frame, minimising and
// restoring, the topmost state, bringing a window to the front, the screen's size, and
// the failures for a window or a display that is not there. The same tests run against
// X11 with openbox (natively, where xwininfo and xprop check the frame and the states
// independently) and against user32 under Wine.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "krv_core/base/winpath.h"
#include "krv_core/os/process.h"
#include "krv_core/os/system.h"
#include "krv_core/os/windows.h"
#include "krv_core/os/windows_testing.h"
#include "krv_core/text/case.h"
#include "standin/machine_builder.h"
#include "tests/support/wait.h"
#include "tests/support/window_display.h"

namespace krv::os {

std::ostream& operator<<(std::ostream& out, const WindowRect& r) {
    return out << "(" << r.left << ", " << r.top << ") " << r.width << "x" << r.height;
}

std::ostream& operator<<(std::ostream& out, const ScreenSize& s) {
    return out << s.width << "x" << s.height;
}

}  // namespace krv::os

namespace krv {
namespace {

using os::ShowCommand;
using os::WindowHandle;
using os::WindowRect;

constexpr std::string_view SERVER = "Korvel-Demo";

std::string title_of(std::int64_t login, std::string_view server = SERVER) {
    return std::to_string(login) + " - " + std::string(server) + ": Demo Account - MetaTrader 5";
}

// A stand-in terminal started on the machine, and its main window.
struct Terminal {
    std::string exe;
    std::unique_ptr<standin::RunningTerminal> process;
    WindowHandle window = 0;

    std::uint32_t pid() const { return process->pid(); }
};

// The handle of the window with the process and title; 0 when there is none.
WindowHandle listed_window(std::uint32_t pid, const std::string& title) {
    const auto windows = os::list_windows();
    if (!windows)
        return 0;
    for (const os::TopWindow& w : *windows) {
        // Wine adds windows of its own to a process: the title tells the terminal's.
        if (w.pid == pid && w.title == title)
            return w.handle;
    }
    return 0;
}

bool listed(WindowHandle window) {
    const auto windows = os::list_windows();
    if (!windows)
        return false;
    for (const os::TopWindow& w : *windows) {
        if (w.handle == window)
            return true;
    }
    return false;
}

// The windows listed now, for a failure's message.
std::string listing() {
    const auto windows = os::list_windows();
    if (!windows)
        return "no windows: " + windows.status().message;
    std::string out = std::to_string(windows->size()) + " windows:";
    for (const os::TopWindow& w : *windows)
        out += "\n  " + std::to_string(w.handle) + " of process " + std::to_string(w.pid) + ": \"" + w.title +
               "\"";
    return out;
}

#ifndef _WIN32
// What an X tool prints, run on the test's display; empty when it cannot run.
std::string tool_output(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr)
        return out;
    char buf[4096];
    std::size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
        out.append(buf, n);
    ::pclose(pipe);
    return out;
}

// The number after the label on the first line that holds it ("Width: 900").
std::optional<int> number_after(const std::string& text, const std::string& label) {
    const std::size_t at = text.find(label);
    if (at == std::string::npos)
        return std::nullopt;
    std::istringstream rest(text.substr(at + label.size()));
    int value = 0;
    if (!(rest >> value))
        return std::nullopt;
    return value;
}

std::string hex_id(WindowHandle window) {
    std::ostringstream out;
    out << "0x" << std::hex << window;
    return out.str();
}

// The frame as xwininfo and xprop see it: the window's place and size with its border,
// widened by the window manager's _NET_FRAME_EXTENTS (left, right, top, bottom).
std::optional<WindowRect> frame_by_tools(WindowHandle window) {
    const std::string info = tool_output("xwininfo -id " + hex_id(window));
    const auto x = number_after(info, "Absolute upper-left X:");
    const auto y = number_after(info, "Absolute upper-left Y:");
    const auto width = number_after(info, "Width:");
    const auto height = number_after(info, "Height:");
    const auto border = number_after(info, "Border width:");
    if (!x || !y || !width || !height || !border)
        return std::nullopt;
    const std::string extents = tool_output("xprop -id " + hex_id(window) + " _NET_FRAME_EXTENTS");
    int left = 0, right = 0, top = 0, bottom = 0;
    if (const std::size_t eq = extents.find('='); eq != std::string::npos) {
        if (std::sscanf(extents.c_str() + eq + 1, " %d, %d, %d, %d", &left, &right, &top, &bottom) != 4)
            return std::nullopt;
    }
    // xwininfo's upper left is the border's outer corner.
    return WindowRect{*x - left, *y - top, *width + 2 * *border + left + right,
                      *height + 2 * *border + top + bottom};
}

// The names in the window's _NET_WM_STATE, as xprop prints them.
std::string states_by_tool(WindowHandle window) {
    return tool_output("xprop -id " + hex_id(window) + " _NET_WM_STATE");
}

WindowHandle active_by_tool() {
    const std::string out = tool_output("xprop -root _NET_ACTIVE_WINDOW");
    const std::size_t hash = out.find("# ");
    return hash == std::string::npos ? 0 : std::stoull(out.substr(hash + 2), nullptr, 16);
}
#endif

class OsWindows : public test::WindowTest {
protected:
    // A portable terminal in D:\MT5-<login>, logged in with the login, started with the
    // show flag; waits until its window is listed.
    Terminal start_terminal(std::int64_t login, int show = os::SHOW_NORMAL,
                            std::string_view server = SERVER) {
        standin::TerminalSpec wanted;
        wanted.login = login;
        wanted.server = std::string(server);
        Terminal t;
        t.exe = standin::make_portable_terminal("D:\\MT5-" + std::to_string(login), wanted);
        t.process = std::make_unique<standin::RunningTerminal>(t.exe, true, show);
        const std::string title = title_of(login, server);
        const bool found = test::wait_until([&] { return (t.window = listed_window(t.pid(), title)) != 0; });
        EXPECT_TRUE(found) << "no window \"" << title << "\" of process " << t.pid() << " is listed among "
                           << listing();
        // A new window comes to the front as it shows (a minimised one stays down); the
        // window manager may do so a little after it listed the window, and would
        // otherwise take the front from a window a test brings there meanwhile.
        if (found && show == os::SHOW_MINIMIZED) {
            KRV_EXPECT_EVENTUALLY(minimized(t.window)) << "the start's show flag did not reach the window";
        } else if (found) {
            KRV_EXPECT_EVENTUALLY(os::foreground_window() == t.window)
                << "the new window did not come to the front";
        }
        return t;
    }

    static bool minimized(WindowHandle window) {
        const auto m = os::is_minimized(window);
        EXPECT_TRUE(m) << m.status().message;
        return m.value_or(false);
    }

    static bool topmost(WindowHandle window) {
        const auto t = os::is_topmost(window);
        EXPECT_TRUE(t) << t.status().message;
        return t.value_or(true);
    }

    static WindowRect rect_of(WindowHandle window) {
        const auto r = os::window_rect(window);
        EXPECT_TRUE(r) << r.status().message;
        return r.value_or(WindowRect{});
    }

    static WindowHandle foreground() {
        const auto f = os::foreground_window();
        EXPECT_TRUE(f) << f.status().message;
        return f.value_or(0);
    }
};

TEST_F(OsWindows, FindsEachTerminalsWindowByProcessAndTitle) {
    const std::uint64_t trips_before = os::window_round_trips();
    Terminal first = start_terminal(5100001);
    // A title beyond ASCII comes through as UTF-8.
    Terminal second = start_terminal(5100002, os::SHOW_NORMAL, "韩国证券-演示");
    ASSERT_NE(first.window, 0U);
    ASSERT_NE(second.window, 0U);
    EXPECT_NE(first.window, second.window);
    EXPECT_GT(os::window_round_trips(), trips_before) << "the listings asked the window system";

    second.process->kill();
    KRV_EXPECT_EVENTUALLY(!listed(second.window)) << "the window of an ended terminal stays listed";
    EXPECT_TRUE(listed(first.window));
}

TEST_F(OsWindows, TheImagePathOfAStartedTerminalIsItsProgram) {
    Terminal t = start_terminal(5100003);
    const auto path = os::process_image_path(t.pid());
    ASSERT_TRUE(path) << path.status().message;
    EXPECT_TRUE(text::iequals(*path, t.exe)) << *path << " is not " << t.exe;
    EXPECT_TRUE(text::iequals(winpath::file_name(*path), "terminal64.exe")) << *path;

    const std::uint32_t pid = t.pid();
    t.process->kill();
    const auto gone = os::process_image_path(pid);
    EXPECT_FALSE(gone);
    EXPECT_EQ(gone.status().err, os::Err::not_found) << gone.status().message;
}

TEST_F(OsWindows, MovesTheFrameOntoTheRectangle) {
    Terminal t = start_terminal(5100004);
    ASSERT_NE(t.window, 0U);
    // The terminal opens its window where terminal.ini's [Window] puts the whole window
    // (the machine builder's 20, 20, 920, 720).
    EXPECT_EQ(rect_of(t.window), (WindowRect{20, 20, 900, 700}));
    // Grid cells, a staggered cell, a cascade window and the console's size on a
    // 1920 x 1080 screen.
    const std::vector<WindowRect> rects = {
        {0, 0, 960, 516}, {960, 516, 960, 516}, {640, 0, 640, 387}, {300, 300, 1382, 777}, {0, 0, 900, 700},
    };
    for (const WindowRect& rect : rects) {
        SCOPED_TRACE(::testing::Message() << "moved to " << rect);
        const os::Status moved = os::move_window(t.window, rect);
        ASSERT_TRUE(moved) << moved.message;
        EXPECT_EQ(rect_of(t.window), rect);
#ifndef _WIN32
        EXPECT_EQ(frame_by_tools(t.window), rect) << "as xwininfo and xprop see the frame";
#endif
    }
}

TEST_F(OsWindows, ASizeWithoutAreaIsRefused) {
    Terminal t = start_terminal(5100005);
    ASSERT_NE(t.window, 0U);
    const WindowRect before = rect_of(t.window);
    for (const WindowRect& rect : {WindowRect{0, 0, 0, 300}, WindowRect{0, 0, 400, -20}}) {
        SCOPED_TRACE(::testing::Message() << "asked for " << rect);
        const os::Status moved = os::move_window(t.window, rect);
        EXPECT_FALSE(moved);
        EXPECT_FALSE(moved.message.empty());
    }
    EXPECT_EQ(rect_of(t.window), before);
}

TEST_F(OsWindows, MinimisesAndRestoresInPlace) {
    Terminal t = start_terminal(5100006);
    ASSERT_NE(t.window, 0U);
    const WindowRect place{100, 80, 800, 600};
    ASSERT_TRUE(os::move_window(t.window, place));
    EXPECT_FALSE(minimized(t.window));

    const os::Status minimised = os::show_window(t.window, ShowCommand::minimize);
    ASSERT_TRUE(minimised) << minimised.message;
    EXPECT_TRUE(minimized(t.window));
#ifndef _WIN32
    EXPECT_NE(states_by_tool(t.window).find("_NET_WM_STATE_HIDDEN"), std::string::npos)
        << states_by_tool(t.window);
#endif

    // Showing a minimised window leaves it minimised.
    ASSERT_TRUE(os::show_window(t.window, ShowCommand::show));
    EXPECT_TRUE(minimized(t.window));

    const os::Status restored = os::show_window(t.window, ShowCommand::restore);
    ASSERT_TRUE(restored) << restored.message;
    EXPECT_FALSE(minimized(t.window));
    EXPECT_EQ(rect_of(t.window), place);
#ifndef _WIN32
    EXPECT_EQ(states_by_tool(t.window).find("_NET_WM_STATE_HIDDEN"), std::string::npos)
        << states_by_tool(t.window);
#endif
}

TEST_F(OsWindows, RestoreAndMoveTakesANormalOrAMinimisedWindowOntoTheRectangle) {
    Terminal t = start_terminal(5100031);
    ASSERT_NE(t.window, 0U);
    const WindowRect cells[] = {{0, 0, 960, 516}, {960, 516, 960, 516}};
    for (const bool minimise_first : {false, true}) {
        for (const WindowRect& cell : cells) {
            SCOPED_TRACE(::testing::Message()
                         << (minimise_first ? "minimised, " : "normal, ") << "to " << cell);
            if (minimise_first) {
                ASSERT_TRUE(os::show_window(t.window, ShowCommand::minimize));
            }
            const os::Status placed = os::restore_and_move_window(t.window, cell);
            ASSERT_TRUE(placed) << placed.message;
            EXPECT_FALSE(minimized(t.window));
            EXPECT_EQ(rect_of(t.window), cell);
#ifndef _WIN32
            EXPECT_EQ(frame_by_tools(t.window), cell) << "as xwininfo and xprop see the frame";
#endif
        }
    }
    EXPECT_FALSE(os::restore_and_move_window(t.window, {0, 0, 0, 300}));
    EXPECT_EQ(rect_of(t.window), cells[1]);
}

TEST_F(OsWindows, ATerminalStartedMinimisedStaysSoUntilRestored) {
    Terminal t = start_terminal(5100007, os::SHOW_MINIMIZED);
    ASSERT_NE(t.window, 0U);
    EXPECT_TRUE(minimized(t.window));
    ASSERT_TRUE(os::show_window(t.window, ShowCommand::restore));
    EXPECT_FALSE(minimized(t.window));
}

TEST_F(OsWindows, TopmostGoesOnAndOff) {
    Terminal t = start_terminal(5100008);
    ASSERT_NE(t.window, 0U);
    EXPECT_FALSE(topmost(t.window));

    const os::Status on = os::set_topmost(t.window, true);
    ASSERT_TRUE(on) << on.message;
    EXPECT_TRUE(topmost(t.window));
#ifndef _WIN32
    EXPECT_NE(states_by_tool(t.window).find("_NET_WM_STATE_ABOVE"), std::string::npos)
        << states_by_tool(t.window);
#endif

    const os::Status off = os::set_topmost(t.window, false);
    ASSERT_TRUE(off) << off.message;
    EXPECT_FALSE(topmost(t.window));
}

TEST_F(OsWindows, BringToFrontMakesTheWindowForegroundAndLeavesNoneTopmost) {
    Terminal first = start_terminal(5100009);
    Terminal second = start_terminal(5100010);
    ASSERT_NE(first.window, 0U);
    ASSERT_NE(second.window, 0U);

    for (const Terminal* t : {&first, &second, &first}) {
        SCOPED_TRACE(::testing::Message() << "terminal " << t->pid());
        const os::Status st = os::bring_to_front(t->window);
        ASSERT_TRUE(st) << st.message;
        EXPECT_EQ(foreground(), t->window);
#ifndef _WIN32
        EXPECT_EQ(active_by_tool(), t->window) << "as xprop sees the active window";
#endif
        EXPECT_FALSE(topmost(first.window));
        EXPECT_FALSE(topmost(second.window));
    }
}

TEST_F(OsWindows, AMinimisedWindowComesBackToTheFront) {
    Terminal first = start_terminal(5100011);
    Terminal second = start_terminal(5100012);
    ASSERT_NE(first.window, 0U);
    ASSERT_NE(second.window, 0U);
    ASSERT_TRUE(os::show_window(first.window, ShowCommand::minimize));
    ASSERT_TRUE(os::bring_to_front(second.window));

    // The console opens a terminal this way: shown, restored when minimised, brought
    // to the front.
    ASSERT_TRUE(os::show_window(first.window, ShowCommand::show));
    if (minimized(first.window)) {
        ASSERT_TRUE(os::show_window(first.window, ShowCommand::restore));
    }
    const os::Status st = os::bring_to_front(first.window);
    ASSERT_TRUE(st) << st.message;
    EXPECT_FALSE(minimized(first.window));
    EXPECT_EQ(foreground(), first.window);
    EXPECT_FALSE(topmost(first.window));
}

TEST_F(OsWindows, TheScreenIsTheLegsDisplay) {
    const auto size = os::screen_size();
    ASSERT_TRUE(size) << size.status().message;
    EXPECT_EQ(*size, (os::ScreenSize{1920, 1080}));
}

TEST_F(OsWindows, AWindowThatVanishedGivesFailures) {
    Terminal t = start_terminal(5100013);
    ASSERT_NE(t.window, 0U);
    const WindowHandle gone = t.window;
    t.process->kill();
    KRV_ASSERT_EVENTUALLY(!listed(gone));

    struct Call {
        const char* name;
        std::function<os::Status(WindowHandle)> run;
    };
    const std::vector<Call> calls = {
        {"show", [](WindowHandle w) { return os::show_window(w, ShowCommand::show); }},
        {"restore", [](WindowHandle w) { return os::show_window(w, ShowCommand::restore); }},
        {"minimize", [](WindowHandle w) { return os::show_window(w, ShowCommand::minimize); }},
        {"is_minimized", [](WindowHandle w) { return os::is_minimized(w).status(); }},
        {"move_window",
         [](WindowHandle w) {
             return os::move_window(w, {0, 0, 640, 480});
         }},
        {"window_rect", [](WindowHandle w) { return os::window_rect(w).status(); }},
        {"set_topmost", [](WindowHandle w) { return os::set_topmost(w, true); }},
        {"is_topmost", [](WindowHandle w) { return os::is_topmost(w).status(); }},
        {"bring_to_front", [](WindowHandle w) { return os::bring_to_front(w); }},
    };
    for (const Call& call : calls) {
        SCOPED_TRACE(call.name);
        const os::Status st = call.run(gone);
        EXPECT_FALSE(st);
        EXPECT_EQ(st.err, os::Err::not_found) << st.message;
        EXPECT_FALSE(st.message.empty());
    }
    // The window system is still there for the others.
    EXPECT_TRUE(os::screen_size());
    EXPECT_TRUE(os::list_windows());
}

TEST_F(OsWindows, CallsFromSeveralThreadsAtOnceAllSucceed) {
    Terminal t = start_terminal(5100014);
    ASSERT_NE(t.window, 0U);
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            for (int k = 0; k < 25; ++k) {
                if (!os::list_windows() || !os::window_rect(t.window) || !os::is_minimized(t.window))
                    ++failures;
            }
        });
    }
    for (std::thread& th : threads)
        th.join();
    EXPECT_EQ(failures.load(), 0);
}

TEST_F(OsWindows, WithoutADisplayEveryCallFailsWithTheReason) {
#ifdef _WIN32
    GTEST_SKIP() << "Wine keeps its processes on the display they were started on";
#else
    const std::optional<std::string> saved = os::get_env("DISPLAY");
    // No display named, and one that nobody serves.
    for (const std::optional<std::string>& display :
         {std::optional<std::string>(), std::optional<std::string>(":65529")}) {
        SCOPED_TRACE(display.value_or("(DISPLAY not set)"));
        os::set_env("DISPLAY", display);
        os::reset_window_system();
        const auto windows = os::list_windows();
        ASSERT_FALSE(windows);
        EXPECT_FALSE(windows.status().message.empty());
        EXPECT_FALSE(os::screen_size());
        EXPECT_FALSE(os::foreground_window());
        EXPECT_FALSE(os::show_window(0x400001, ShowCommand::restore));
        EXPECT_FALSE(os::move_window(0x400001, {0, 0, 100, 100}));
        EXPECT_FALSE(os::bring_to_front(0x400001));
    }
    os::set_env("DISPLAY", saved);
    os::reset_window_system();
    EXPECT_TRUE(os::screen_size()) << "the display of the suite is back";
#endif
}

TEST_F(OsWindows, ADisplayThatGoesAwayGivesFailuresAndIsLeftBehind) {
#ifdef _WIN32
    GTEST_SKIP() << "Wine's display cannot be ended under its own processes";
#else
    {
        test::WindowDisplay other;
        ASSERT_TRUE(other.ready()) << other.why_not();
        ASSERT_TRUE(os::screen_size());
        other.end_server();
        const auto windows = os::list_windows();
        EXPECT_FALSE(windows);
        EXPECT_FALSE(windows.status().message.empty());
        // The next call connects afresh to whatever serves DISPLAY now (the number is
        // free for other suites' servers): it must only not crash.
        (void)os::screen_size();
    }
    // Back on the suite's display, the layer connects again.
    const auto size = os::screen_size();
    EXPECT_TRUE(size) << size.status().message;
#endif
}

}  // namespace
}  // namespace krv
