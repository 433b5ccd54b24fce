// What the OS layer tells of a running terminal that a machine left alone needs: whether
// its window still answers the window system (a stand-in terminal that hangs on request
// stops answering and answers again when it recovers), and what the process costs (its
// memory in use grows when the stand-in is told to hold more; its processor time and
// start are read with the enumeration). The same tests run natively against X11 with
// openbox and under Wine against the mingw-built stand-in.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "krv_core/base/winpath.h"
#include "krv_core/os/files.h"
#include "krv_core/os/process.h"
#include "krv_core/os/system.h"
#include "krv_core/os/window_ping.h"
#include "krv_core/os/windows.h"
#include "standin/machine_builder.h"
#include "standin/standin_files.h"
#include "tests/support/wait.h"
#include "tests/support/window_display.h"

namespace krv {
namespace {

using os::WindowAnswer;

constexpr int PING_LIMIT_MS = 1000;
constexpr std::uint64_t MEGABYTE = 1024 * 1024;

std::optional<os::ProcessResources> resources_of(std::uint32_t pid) {
    const auto all = os::list_processes();
    if (!all)
        return std::nullopt;
    for (const os::ProcessInfo& p : *all)
        if (p.pid == pid)
            return p.resources;
    return std::nullopt;
}

class OsTerminalHealth : public test::WindowTest {
protected:
    // A logged-in portable terminal and its main window, once listed.
    void start(std::int64_t login) {
        standin::TerminalSpec wanted;
        wanted.login = login;
        exe_ = standin::make_portable_terminal("D:\\MT5-" + std::to_string(login), wanted);
        terminal_ = std::make_unique<standin::RunningTerminal>(exe_, true);
        const std::string title_start = std::to_string(login) + " - ";
        ASSERT_TRUE(test::wait_until([&] {
            const auto windows = os::list_windows();
            if (!windows)
                return false;
            for (const os::TopWindow& w : *windows)
                if (w.pid == terminal_->pid() && w.title.rfind(title_start, 0) == 0)
                    window_ = w.handle;
            return window_ != 0;
        })) << "the terminal's window was never listed";
    }

    // Turns one of the stand-in's switches on (with the text) or off.
    void set_switch(std::string_view name, const std::optional<std::string>& text) {
        const std::string path = winpath::join(terminal_->files_dir(), std::string(name));
        if (text)
            ASSERT_TRUE(os::write_file(path, *text));
        else
            ASSERT_TRUE(os::remove_file(path));
    }

    WindowAnswer ping() { return os::ping_windows({window_}, PING_LIMIT_MS).at(0); }

    std::string exe_;
    std::unique_ptr<standin::RunningTerminal> terminal_;
    os::WindowHandle window_ = 0;
};

TEST_F(OsTerminalHealth, AHungWindowStopsAnsweringAndAnswersAgainOnceItRecovers) {
    start(81001);
    EXPECT_EQ(ping(), WindowAnswer::answered);

    set_switch(standin::HANG_FILE, "1");
    // Windows itself counts a window as hung only after some seconds without a look at
    // its messages; the limit alone already tells a window that does not answer.
    KRV_EXPECT_EVENTUALLY(ping() == WindowAnswer::silent) << "the hung window kept answering";

    set_switch(standin::HANG_FILE, std::nullopt);
    KRV_EXPECT_EVENTUALLY(ping() == WindowAnswer::answered) << "the recovered window did not answer";
}

TEST_F(OsTerminalHealth, WindowsAreAnsweredEachInTheirOrderAndAGoneOneIsUnknown) {
    start(81002);
    const auto answers = os::ping_windows({window_, 0, window_}, PING_LIMIT_MS);
    EXPECT_EQ(answers, (std::vector{WindowAnswer::answered, WindowAnswer::unknown, WindowAnswer::answered}));

    const os::WindowHandle gone = window_;
    terminal_->kill();
    KRV_EXPECT_EVENTUALLY(os::ping_windows({gone}, PING_LIMIT_MS).at(0) == WindowAnswer::unknown);
    EXPECT_TRUE(os::ping_windows({}, PING_LIMIT_MS).empty());
}

TEST_F(OsTerminalHealth, TheEnumerationReadsMemoryProcessorTimeAndStart) {
    const double before = os::now();
    start(81003);
    const auto first = resources_of(terminal_->pid());
    ASSERT_TRUE(first) << "no resources were read for the terminal's process";
    EXPECT_GT(first->working_set, 0u);
    EXPECT_GE(first->cpu_seconds, 0.0);
    // The clocks of the process list and of the files may differ by a tick.
    EXPECT_GE(first->start_time, before - 2.0);
    EXPECT_LE(first->start_time, os::now() + 2.0);

    set_switch(standin::MEMORY_FILE, "200");
    KRV_EXPECT_EVENTUALLY([&] {
        const auto grown = resources_of(terminal_->pid());
        return grown && grown->working_set >= first->working_set + 150 * MEGABYTE;
    }()) << "the working set did not grow";

    set_switch(standin::MEMORY_FILE, std::nullopt);
    KRV_EXPECT_EVENTUALLY([&] {
        const auto shrunk = resources_of(terminal_->pid());
        return shrunk && shrunk->working_set < first->working_set + 100 * MEGABYTE;
    }()) << "the working set did not shrink back";
    const auto later = resources_of(terminal_->pid());
    ASSERT_TRUE(later);
    EXPECT_GE(later->cpu_seconds, first->cpu_seconds);
    EXPECT_DOUBLE_EQ(later->start_time, first->start_time);
}

}  // namespace
}  // namespace krv
