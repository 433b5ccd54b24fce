// Arranging, sizing, minimising and restoring the windows of real running stand-in
// terminals on the leg's 1920 x 1080 virtual display, read back from the window system,
// and the rectangles the grid arrangements leave in each terminal's terminal.ini.

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "krv_core/base/terminal_files.h"
#include "krv_core/base/winpath.h"
#include "krv_core/discovery/process_state.h"
#include "krv_core/os/clock.h"
#include "krv_core/os/system.h"
#include "krv_core/os/windows.h"
#include "krv_core/os/windows_testing.h"
#include "krv_core/records/ledger.h"
#include "krv_core/text/case.h"
#include "krv_core/windows/arrange.h"
#include "krv_core/windows/arrange_testing.h"
#include "krv_core/windows/find_windows.h"
#include "krv_core/windows/foreground.h"
#include "krv_core/windows/terminal_windows.h"
#include "standin/ini_text.h"
#include "standin/machine_builder.h"
#include "tests/core/provision_fixture.h"
#include "tests/core/result_compare.h"
#include "tests/support/wait.h"
#include "tests/support/window_display.h"

namespace krv {

namespace os {
inline void PrintTo(const WindowRect& r, std::ostream* out) {
    *out << "(" << r.left << "," << r.top << " " << r.width << "x" << r.height << ")";
}
}  // namespace os

namespace {

constexpr std::string_view PRODUCT = "metatrader";

// The eight keys of the window section for a rectangle, as the terminal reads them.
std::map<std::string, std::string> ini_keys(const os::WindowRect& r) {
    const std::string left = std::to_string(r.left), top = std::to_string(r.top);
    const std::string right = std::to_string(r.left + r.width), bottom = std::to_string(r.top + r.height);
    return {{"Left", left},  {"Top", top},   {"Right", right}, {"Bottom", bottom},
            {"LSave", left}, {"TSave", top}, {"RSave", right}, {"BSave", bottom}};
}

// The provisioning machine (the terminal root on D:) on a display of the suite's own
// with a window manager.
class WindowsArrangeTest : public test::ProvisionTest {
public:
    static void SetUpTestSuite() { display_ = std::make_unique<test::WindowDisplay>(); }
    static void TearDownTestSuite() { display_.reset(); }

protected:
    void SetUp() override {
        if (!display_->ready())
            GTEST_SKIP() << display_->why_not();
        ProvisionTest::SetUp();
    }
    // The terminals end before their machine goes.
    void TearDown() override {
        terminals_.clear();
        ProvisionTest::TearDown();
    }

    // A portable terminal n at D:\MT5-<n>, logged in with the login when given, started,
    // with its ledger row.
    standin::RunningTerminal& start_portable(int n, std::optional<std::int64_t> login) {
        standin::TerminalSpec wanted;
        wanted.login = login;
        const std::string exe = standin::make_portable_terminal(target_of(n), wanted);
        Account& row = add_row(n, target_of(n), exe, true);
        if (login)
            row.login = std::to_string(*login);
        start(n, exe, true);
        return *terminals_[n];
    }

    // Starts terminal n and waits until the window system lists its window: the window
    // manager takes a moment to list a window that the terminal has shown.
    void start(int n, const std::string& exe, bool portable) {
        terminals_[n] = std::make_unique<standin::RunningTerminal>(exe, portable);
        static_cast<void>(window_of(n));
    }

    // Terminal n's main window as the window system lists it: the window of its process
    // whose title names the product (Wine gives a process hidden windows of its own).
    os::WindowHandle window_of(int n) {
        const std::uint32_t pid = terminals_.at(n)->pid();
        std::optional<os::WindowHandle> found;
        KRV_EXPECT_EVENTUALLY(found = main_window(pid)) << "terminal " << n << " shows no window";
        return found.value_or(0);
    }

    static std::optional<os::WindowHandle> main_window(std::uint32_t pid) {
        auto windows = os::list_windows();
        if (!windows)
            return std::nullopt;
        for (const os::TopWindow& w : *windows) {
            if (w.pid == pid && text::to_lower(w.title).find(PRODUCT) != std::string::npos)
                return w.handle;
        }
        return std::nullopt;
    }

    os::WindowRect rect_of(int n) {
        const auto rect = os::window_rect(window_of(n));
        EXPECT_TRUE(rect.has_value()) << rect.status().message;
        return rect.value_or(os::WindowRect{});
    }

    // Wine tells the window manager of a minimise after the call has returned; a restore
    // that overtakes that word is undone by it when the machine is busy. A user never
    // restores within the same moment, so the tests let the window manager catch up.
    static void let_window_manager_settle() {
#ifdef _WIN32
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
#endif
    }

    bool minimized(int n) {
        const auto m = os::is_minimized(window_of(n));
        EXPECT_TRUE(m.has_value()) << m.status().message;
        return m.value_or(false);
    }

    // The eight keys of the window section of terminal n's terminal.ini.
    std::map<std::string, std::string> ini_of(int n) {
        std::map<std::string, std::string> keys;
        const auto text = standin::read_ini_text(winpath::join(target_of(n), TERMINAL_INI));
        EXPECT_TRUE(text.has_value()) << "terminal.ini of terminal " << n;
        for (const auto& [key, value] : ini_keys({}))
            keys[key] = standin::ini_value(text.value_or(""), "Window", key).value_or("(missing)");
        return keys;
    }

    static inline std::unique_ptr<test::WindowDisplay> display_;
    ProcessSnapshots snapshots_{os::system_clock()};
    std::map<int, std::unique_ptr<standin::RunningTerminal>> terminals_;
};

TEST_F(WindowsArrangeTest, GridPutsEachFirstWindowInItsCellAndIntoItsIni) {
    for (int n = 1; n <= 3; ++n)
        start_portable(n, 5000 + n);

    // Five numbers, two of them without a terminal: three columns and two rows still,
    // and the three windows fill the first three cells.
    EXPECT_EQ(arrange_windows(cfg_, {1, 8, 2, 9, 3}, std::nullopt, snapshots_),
              (Result{true, "已按 3 列排列 3 个窗口"}));
    const os::WindowRect cells[] = {{0, 0, 640, 516}, {640, 0, 640, 516}, {1280, 0, 640, 516}};
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE("terminal " + std::to_string(n));
        EXPECT_EQ(rect_of(n), cells[n - 1]);
        EXPECT_EQ(ini_of(n), ini_keys(cells[n - 1]));
    }

    // One column in the order given, from a minimised window too.
    ASSERT_TRUE(os::show_window(window_of(2), os::ShowCommand::minimize).ok());
    EXPECT_EQ(arrange_windows(cfg_, {3, 2, 1}, 1, snapshots_), (Result{true, "已按 1 列排列 3 个窗口"}));
    const std::map<int, os::WindowRect> column = {
        {3, {0, 0, 1920, 344}}, {2, {0, 344, 1920, 344}}, {1, {0, 688, 1920, 344}}};
    for (const auto& [n, cell] : column) {
        SCOPED_TRACE("terminal " + std::to_string(n));
        EXPECT_FALSE(minimized(n));
        EXPECT_EQ(rect_of(n), cell);
        EXPECT_EQ(ini_of(n), ini_keys(cell));
    }

    EXPECT_EQ(arrange_windows(cfg_, {}, std::nullopt, snapshots_), (Result{false, "无窗口"}));
    EXPECT_EQ(arrange_stagger(cfg_, {}, std::nullopt, snapshots_), (Result{false, "无窗口"}));
    EXPECT_EQ(arrange_windows(cfg_, {1, 2}, -2, snapshots_), (Result{false, "列数无效: -2"}));
    EXPECT_EQ(rect_of(1), column.at(1)) << "nothing moved";
}

TEST_F(WindowsArrangeTest, StaggerWritesItsHeightsAndTheCascadeLeavesTheIniAlone) {
    for (int n = 1; n <= 3; ++n)
        start_portable(n, 5000 + n);

    EXPECT_EQ(arrange_stagger(cfg_, {1, 2, 3}, std::nullopt, snapshots_),
              (Result{true, "已错落排列 3 个窗口"}));
    const os::WindowRect staggered[] = {{0, 0, 960, 516}, {960, 0, 960, 387}, {0, 516, 960, 516}};
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE("terminal " + std::to_string(n));
        EXPECT_EQ(rect_of(n), staggered[n - 1]);
        EXPECT_EQ(ini_of(n), ini_keys(staggered[n - 1]));
    }

    // Every ledger row in ledger order when no numbers are given.
    EXPECT_EQ(cascade_windows(cfg_, std::nullopt, snapshots_), (Result{true, "已层叠 3 个窗口"}));
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE("terminal " + std::to_string(n));
        const int step = 30 * (n - 1);
        EXPECT_EQ(rect_of(n), (os::WindowRect{step, step, 1382, 777}));
        EXPECT_EQ(ini_of(n), ini_keys(staggered[n - 1])) << "the cascade does not write terminal.ini";
    }
    EXPECT_EQ(cascade_windows(cfg_, std::vector<int>{3, 7}, snapshots_), (Result{true, "已层叠 1 个窗口"}));
    EXPECT_EQ(rect_of(3), (os::WindowRect{0, 0, 1382, 777}));
}

TEST_F(WindowsArrangeTest, SizeMinimiseAndRestoreOnlyTheMain) {
    for (int n = 1; n <= 3; ++n)
        start_portable(n, 5000 + n);
    const auto before = ini_of(2);

    EXPECT_EQ(set_window_size(cfg_, 2, 900, 700, snapshots_), (Result{true, "已调整 1 个窗口"}));
    EXPECT_EQ(rect_of(2), (os::WindowRect{0, 0, 900, 700}));
    EXPECT_EQ(ini_of(2), before) << "sizing does not write terminal.ini";
    EXPECT_EQ(set_window_size(cfg_, 9, 900, 700, snapshots_), (Result{false, "未找到窗口"}));
    EXPECT_EQ(set_window_size(cfg_, 2, 0, 700, snapshots_), (Result{false, "窗口尺寸无效: 0 × 700"}));
    EXPECT_EQ(rect_of(2), (os::WindowRect{0, 0, 900, 700}));

    EXPECT_EQ(minimize_all(cfg_, snapshots_), 3);
    for (int n = 1; n <= 3; ++n)
        EXPECT_TRUE(minimized(n)) << "terminal " << n;

    // A minimised window is restored before it is sized.
    EXPECT_EQ(set_window_size(cfg_, 3, 800, 600, snapshots_), (Result{true, "已调整 1 个窗口"}));
    EXPECT_FALSE(minimized(3));
    EXPECT_EQ(rect_of(3), (os::WindowRect{0, 0, 800, 600}));

    restore_only_main(cfg_, snapshots_);
    EXPECT_FALSE(minimized(1));
    EXPECT_TRUE(minimized(2));
    EXPECT_TRUE(minimized(3));
}

// The stand-in, like the terminal, puts its window where terminal.ini says when it
// starts; ended at once, it has no chance to write the place itself.
TEST_F(WindowsArrangeTest, ATerminalRestartedAfterTheGridComesBackAtItsCell) {
    start_portable(1, 5001);
    start_portable(2, 5002);
    EXPECT_EQ(arrange_windows(cfg_, {1, 2}, std::nullopt, snapshots_),
              (Result{true, "已按 2 列排列 2 个窗口"}));
    const os::WindowRect cell{960, 0, 960, 1032};
    EXPECT_EQ(rect_of(2), cell);

    terminals_.at(2)->kill();
    start(2, cfg_.accounts.at(1).term_exe, true);
    EXPECT_EQ(rect_of(2), cell);
}

TEST_F(WindowsArrangeTest, TheSameAccountInTwoTerminalsIsToldApartByTheProgramFile) {
    start_portable(1, 5001);
    start_portable(2, 5001);
    const os::WindowHandle first = window_of(1), second = window_of(2);
    ASSERT_NE(first, second);
    EXPECT_EQ(find_windows(cfg_, 1, snapshots_), std::vector<os::WindowHandle>{first});
    EXPECT_EQ(find_windows(cfg_, 2, snapshots_), std::vector<os::WindowHandle>{second});
}

TEST_F(WindowsArrangeTest, AnInstalledTerminalBeforeLoginIsFoundByItsProgram) {
    standin::TerminalSpec wanted;
    wanted.login = std::nullopt;
    const standin::InstalledTerminal installed =
        standin::install_terminal(std::string(test::MAIN_PROGRAM_DIR), wanted);
    add_row(1, installed.data_dir, installed.exe, false);
    start(1, installed.exe, false);
    start_portable(2, 5002);

    const os::WindowHandle first = window_of(1), second = window_of(2);
    EXPECT_EQ(find_windows(cfg_, 1, snapshots_), std::vector<os::WindowHandle>{first});
    EXPECT_EQ(find_windows(cfg_, 2, snapshots_), std::vector<os::WindowHandle>{second});
}

// A window that closes between the listing and its move is passed over: it keeps its
// cell, its terminal.ini is left alone, and the windows after it are placed.
TEST_F(WindowsArrangeTest, AWindowThatVanishesMidwayIsPassedOver) {
    for (int n = 1; n <= 3; ++n)
        start_portable(n, 5000 + n);
    const auto before = ini_of(2);

    WindowSearch search(snapshots_);
    terminals_.at(2)->kill();
    EXPECT_EQ(arrange_windows_in(search, cfg_, {1, 2, 3}, std::nullopt),
              (Result{true, "已按 2 列排列 3 个窗口"}));
    EXPECT_EQ(rect_of(1), (os::WindowRect{0, 0, 960, 516}));
    EXPECT_EQ(rect_of(3), (os::WindowRect{0, 516, 960, 516}));
    EXPECT_EQ(ini_of(2), before);
}

TEST_F(WindowsArrangeTest, ForceForegroundActivatesAMinimisedWindowAndLeavesNoneTopmost) {
    start_portable(1, 5001);
    start_portable(2, 5002);
    const os::WindowHandle first = window_of(1), second = window_of(2);
    ASSERT_TRUE(os::show_window(first, os::ShowCommand::minimize).ok());
    ASSERT_TRUE(minimized(1));
    let_window_manager_settle();

    force_foreground(first);
    EXPECT_EQ(os::foreground_window(), first);
    EXPECT_FALSE(minimized(1));
    EXPECT_EQ(os::is_topmost(first), false);
    EXPECT_EQ(os::is_topmost(second), false);

    force_foreground(second);
    EXPECT_EQ(os::foreground_window(), second);
    EXPECT_EQ(os::is_topmost(first), false);
    EXPECT_EQ(os::is_topmost(second), false);

    // A window that is gone: nothing to report, and nothing breaks.
    terminals_.at(1)->kill();
    force_foreground(first);
    EXPECT_EQ(os::foreground_window(), second);
}

// The console's buttons over every ledger terminal: "全部最小化" and the restore half of
// "最小化" count the windows they found; a row's "打开" on a running terminal brings
// its window forward restored, and "排列" sizes it at the top left corner.
TEST_F(WindowsArrangeTest, ButtonsMinimiseRestoreAndBringOneForward) {
    start_portable(1, 5001);
    start_portable(2, 5002);

    EXPECT_EQ(minimize_each_terminal(cfg_, snapshots_), 2);
    EXPECT_TRUE(minimized(1));
    EXPECT_TRUE(minimized(2));
    EXPECT_EQ(restore_each_terminal(cfg_, snapshots_), 2);
    EXPECT_FALSE(minimized(1));
    EXPECT_FALSE(minimized(2));

    EXPECT_EQ(minimize_each_terminal(cfg_, snapshots_), 2);
    let_window_manager_settle();
    bring_terminal_forward(cfg_, 1, snapshots_);
    EXPECT_FALSE(minimized(1));
    EXPECT_TRUE(minimized(2)) << "only the terminal asked for comes forward";
    EXPECT_EQ(os::foreground_window(), window_of(1));
    EXPECT_EQ(os::is_topmost(window_of(1)), false);

    restore_and_size(cfg_, 2, 900, 700, snapshots_);
    EXPECT_FALSE(minimized(2));
#ifdef _WIN32
    // Wine under openbox at times puts a window that was just activated back by the
    // frame's offset after the move; the size holds.
    const os::WindowRect sized = rect_of(2);
    EXPECT_EQ(sized.width, 900);
    EXPECT_EQ(sized.height, 700);
#else
    EXPECT_EQ(rect_of(2), (os::WindowRect{0, 0, 900, 700}));
#endif
}

// Without a display there is neither a window nor a screen: the arrangements say so
// instead of reporting that nothing needed placing.
TEST_F(WindowsArrangeTest, WithoutADisplayNothingIsReportedAsDone) {
#ifdef _WIN32
    GTEST_SKIP() << "Wine keeps its display for the whole run; it cannot be taken from one test";
#endif
    add_row(1, target_of(1), winpath::join(target_of(1), TERM_EXE), true);
    const auto saved = os::get_env("DISPLAY");
    os::set_env("DISPLAY", std::nullopt);
    os::reset_window_system();

    const Result grid = arrange_windows(cfg_, {1}, std::nullopt, snapshots_);
    const Result cascade = cascade_windows(cfg_, std::nullopt, snapshots_);
    EXPECT_FALSE(grid.ok);
    EXPECT_TRUE(grid.message.starts_with("无法读取屏幕尺寸: ")) << grid.message;
    EXPECT_FALSE(cascade.ok);
    EXPECT_TRUE(cascade.message.starts_with("无法读取屏幕尺寸: ")) << cascade.message;
    EXPECT_EQ(set_window_size(cfg_, 1, 900, 700, snapshots_), (Result{false, "未找到窗口"}));
    EXPECT_EQ(minimize_all(cfg_, snapshots_), 0);
    EXPECT_TRUE(find_windows(cfg_, 1, snapshots_).empty());

    os::set_env("DISPLAY", saved);
    os::reset_window_system();
}

}  // namespace
}  // namespace krv
