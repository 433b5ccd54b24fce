// The status bar's one word on why terminals without the Korvel expert show no figures:
// told at the first refresh that meets a client interface that cannot work here, once,
// and never for a terminal that merely could not be attached.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "krv_core/base/terminal_files.h"
#include "krv_core/base/winpath.h"
#include "krv_core/console/client_notice.h"
#include "krv_core/os/files.h"
#include "tests/core/console_fixture.h"
#include "tests/core/fake_terminal_client.h"

namespace krv {
namespace {

class ConsoleClientNoticeTest : public test::ConsoleModelTest {
protected:
    // A terminal without the Korvel expert that runs: its log is held.
    void run_terminal(const std::string& dir) {
        add_terminal(dir, 6001);
        machine().mkdir(winpath::join(dir, LOGS_DIR));
        held_ = os::hold_file(winpath::join(dir, LOGS_DIR, "20240103.log"));
        ASSERT_TRUE(held_);
    }

    void TearDown() override {
        held_.reset();
        ConsoleModelTest::TearDown();
    }

    test::FakeTerminal terminal;

private:
    std::unique_ptr<os::HeldFile> held_;
};

TEST_F(ConsoleClientNoticeTest, AnUnavailableInterfaceIsToldOnceWithItsReason) {
    run_terminal("D:\\Farm\\A");
    terminal.attach_ok = false;
    terminal.unavailable = "MetaTrader5 模块未安装";
    ConsoleModel& m = open_synced(test::fake_client_factory(terminal));
    const RefreshSnapshot first = m.refresh({});
    ASSERT_EQ(terminal.attaches.size(), 1u);
    EXPECT_EQ(first.client_notice, "未装 KorvelEA 的终端无法显示数据：MetaTrader5 模块未安装");
    clock.mono += 31;  // past the readings' cache: the next refresh attaches again
    const RefreshSnapshot second = m.refresh({});
    EXPECT_EQ(terminal.attaches.size(), 2u);
    EXPECT_EQ(second.client_notice, std::nullopt);
}

TEST_F(ConsoleClientNoticeTest, ATerminalThatCouldNotBeAttachedIsNothingToTell) {
    run_terminal("D:\\Farm\\A");
    terminal.attach_ok = false;
    ConsoleModel& m = open_synced(test::fake_client_factory(terminal));
    EXPECT_EQ(m.refresh({}).client_notice, std::nullopt);
    ASSERT_EQ(terminal.attaches.size(), 1u);
    // A reason that comes later is still told.
    terminal.unavailable = "找不到 Python";
    clock.mono += 31;
    EXPECT_EQ(m.refresh({}).client_notice, client_notice_text("找不到 Python"));
}

TEST_F(ConsoleClientNoticeTest, AWorkingAttachClearsTheProblem) {
    run_terminal("D:\\Farm\\A");
    terminal.attach_ok = false;
    terminal.unavailable = "找不到 Python";
    ConsoleModel& m = open_synced(test::fake_client_factory(terminal));
    static_cast<void>(m.refresh({}));
    EXPECT_EQ(m.readings().interface_problem(), "找不到 Python");
    terminal.attach_ok = true;
    clock.mono += 31;
    const RefreshSnapshot later = m.refresh({});
    EXPECT_EQ(m.readings().interface_problem(), std::nullopt);
    ASSERT_EQ(later.rows.size(), 1u);
    EXPECT_TRUE(later.rows[0].st);
}

}  // namespace
}  // namespace krv
