#include "krv_core/expert/command_channel.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "krv_core/base/terminal_files.h"
#include "krv_core/base/winpath.h"
#include "krv_core/discovery/process_state.h"
#include "krv_core/expert/client_reading.h"
#include "krv_core/expert/command_channel_testing.h"
#include "krv_core/os/clock.h"
#include "krv_core/os/files.h"
#include "krv_core/os/io_error.h"
#include "krv_core/os/system.h"
#include "krv_core/records/ledger.h"
#include "krv_core/text/encoding.h"
#include "standin/machine_builder.h"
#include "tests/core/fake_clock.h"
#include "tests/core/fake_terminal_client.h"
#include "tests/core/result_compare.h"
#include "tests/support/small_drive.h"
#include "tests/support/test_machine.h"
#include "tests/support/wait.h"

namespace krv {
namespace {

constexpr const char* DIR1 = "D:\\MT5-1";
constexpr const char* FILES1 = "D:\\MT5-1\\MQL5\\Files";
constexpr const char* CMD1 = "D:\\MT5-1\\MQL5\\Files\\krv_cmd.txt";
constexpr const char* STATUS1 = "D:\\MT5-1\\MQL5\\Files\\krv_status.txt";

TEST(StatusLine, SplitsAtBarsAndEachPieceAtItsFirstEquals) {
    const struct {
        const char* line;
        AccountStatus status;
    } cases[] = {
        {"login=1|balance=2=3|note|login=4", {{"login", "4"}, {"balance", "2=3"}}},
        {"", {}},
        {"|||", {}},
        {" login = 7 |paused=", {{" login ", " 7 "}, {"paused", ""}}},
        {"=x|equity=5.5", {{"", "x"}, {"equity", "5.5"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parse_status_line(c.line), c.status) << c.line;
}

class ExpertFilesTest : public test::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        // The fallback answers with login "0" for a running terminal.
        terminal.account = AccountInfo{0, 1, 1, 0};
        machine().write(winpath::join(DIR1, TERM_EXE), "MZ");
    }

    // The terminal runs (its log is held) while the result lives.
    std::unique_ptr<os::HeldFile> run() {
        machine().mkdir(winpath::join(DIR1, LOGS_DIR));
        auto held = os::hold_file(winpath::join(DIR1, LOGS_DIR, "20240305.log"));
        EXPECT_TRUE(held);
        return held;
    }

    // The status file, written age seconds before the clock's time.
    void write_status(std::string_view bytes, double age = 0) {
        machine().write(STATUS1, bytes);
        ASSERT_TRUE(os::set_mtime(STATUS1, clock.wall - age));
    }

    // Readings that remember nothing of earlier ones.
    std::unique_ptr<ClientReadings> fresh_readings() {
        return std::make_unique<ClientReadings>(test::fake_client_factory(terminal), clock.clock(),
                                                snapshots);
    }

    // What the fallback would give: the fake terminal's account.
    static AccountStatus fallback() {
        return {{"login", "0"},      {"balance", "1.00"}, {"equity", "1.00"}, {"pnl", "0.00"},
                {"day_pnl", "0.00"}, {"basket", ""},      {"dir", ""},        {"paused", "0"}};
    }

    Config cfg{Config::NoLoad{}};  // no rows: terminal n lives in D:\MT5-n
    test::FakeTerminal terminal;
    test::FakeClock clock;
    ProcessSnapshots snapshots{clock.clock()};
    ClientReadings readings{test::fake_client_factory(terminal), clock.clock(), snapshots};
};

TEST_F(ExpertFilesTest, CommandsAppendInIssueOrderAndCreateTheFolder) {
    ASSERT_FALSE(os::exists(FILES1));
    write_cmd(cfg, 1, CMD_CLOSE_LONG);
    write_cmd(cfg, 1, CMD_SET_PARAM, set_param_arg(512.5, 0.25, 10, 12));
    write_cmd(cfg, 1, CMD_PAUSE, "");
    EXPECT_EQ(machine().read(CMD1),
              "close_long\r\nset_param:trail_start=512.5|trail_pct=0.25|single_tp=10.0|deep_trail_step=12\r\n"
              "pause\r\n");
}

TEST_F(ExpertFilesTest, CommandsNeverTouchLinesTheExpertHasNotTaken) {
    machine().write(CMD1, "resume\r\n");
    write_cmd(cfg, 1, CMD_SET_PARAM, set_param_arg(300, 0.2, 10, 12));
    EXPECT_EQ(machine().read(CMD1),
              "resume\r\nset_param:trail_start=300.0|trail_pct=0.2|single_tp=10.0|deep_trail_step=12\r\n");
}

TEST_F(ExpertFilesTest, CommandThatCannotBeWrittenReachesTheCaller) {
    // MQL5 is a file where the folder should be.
    machine().write("D:\\MT5-2\\MQL5", "");
    EXPECT_THROW(write_cmd(cfg, 2, CMD_PAUSE), IoError);
    // The command file is a folder.
    machine().mkdir("D:\\MT5-3\\MQL5\\Files\\krv_cmd.txt");
    try {
        write_cmd(cfg, 3, CMD_PAUSE);
        ADD_FAILURE() << "a command file that is a folder was written to";
    } catch (const IoError& e) {
        // The error names what failed in the interface's words, the file and the
        // system's own reason.
        EXPECT_TRUE(std::string(e.what()).starts_with("无法追加写入 D:\\MT5-3\\MQL5\\Files\\krv_cmd.txt: "))
            << e.what();
        EXPECT_NE(e.err(), os::Err::none);
    }
    EXPECT_TRUE(os::is_dir("D:\\MT5-3\\MQL5\\Files\\krv_cmd.txt"));
}

// Terminal 1 lives on E:, a drive on a small file system of its own that the test can
// fill. Mounting one needs root on a Linux host; a test that cannot have it skips with
// the reason. Windows gives a test no way to make a small drive, so the Windows leg
// leaves these to the native one.
class FullDiskTest : public test::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        drive_ = std::make_unique<test::SmallDrive>(machine(), 'E', "64k");
        if (!drive_->skip_reason().empty())
            GTEST_SKIP() << drive_->skip_reason();
        cfg.term_root = "E:\\";
    }

    void TearDown() override {
        drive_.reset();
        MachineTest::TearDown();
    }

    // Takes every block the drive has left.
    void fill() {
        machine().mkdir("E:\\fill");
        const os::Status filled = os::write_file("E:\\fill\\filler.bin", std::string(128 * 1024, 'x'));
        ASSERT_EQ(filled.err, os::Err::no_space) << filled.message;
    }

    Config cfg{Config::NoLoad{}};
    const std::string cmd1 = "E:\\MT5-1\\MQL5\\Files\\krv_cmd.txt";

private:
    std::unique_ptr<test::SmallDrive> drive_;
};

TEST_F(FullDiskTest, ACommandThatMeetsAFullDiskLeavesNoPartOfItsLine) {
    // A line the expert has not taken yet; the rest of its block has room for a short
    // line, not for one larger than a page.
    write_cmd(cfg, 1, CMD_RESUME);
    fill();
    try {
        write_cmd(cfg, 1, CMD_SET_PARAM, "trail_start=" + std::string(6000, '7'));
        ADD_FAILURE() << "a line larger than the room left was written";
    } catch (const IoError& e) {
        EXPECT_EQ(e.err(), os::Err::no_space) << e.what();
    }
    EXPECT_EQ(machine().read(cmd1), "resume\r\n");
    // The next command stands on a line of its own.
    write_cmd(cfg, 1, CMD_PAUSE);
    EXPECT_EQ(machine().read(cmd1), "resume\r\npause\r\n");

    // A new command file on the full drive gets no line either.
    EXPECT_THROW(write_cmd(cfg, 2, CMD_CLOSE_ALL), IoError);
    EXPECT_EQ(machine().read("E:\\MT5-2\\MQL5\\Files\\krv_cmd.txt"), "");
}

TEST_F(ExpertFilesTest, StatusIsReadInEachEncoding) {
    const std::string line = "login=88|equity=1000.5|dir=多";
    const AccountStatus expected = {{"login", "88"}, {"equity", "1000.5"}, {"dir", "多"}};
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"UTF-16LE with mark", text::encode(line + "\r\n", text::Encoding::utf16le)},
        {"UTF-16BE with mark", text::encode(line + "\r\n", text::Encoding::utf16be)},
        {"UTF-8", "  " + line + "\r\n"},
        {"UTF-8 with mark", text::encode(line, text::Encoding::utf8_bom)},
    };
    for (const auto& c : cases) {
        write_status(c.bytes);
        EXPECT_EQ(read_status(cfg, 1, readings), expected) << c.what;
    }
    EXPECT_EQ(terminal.made, 0);
}

TEST_F(ExpertFilesTest, EmptyStatusFileIsAnEmptyMapNotAbsent) {
    write_status("");
    EXPECT_EQ(read_status(cfg, 1, readings), AccountStatus{});
    EXPECT_EQ(terminal.made, 0);
}

TEST_F(ExpertFilesTest, UnusableStatusFileGoesToTheFallback) {
    const auto held = run();
    const struct {
        const char* what;
        std::string bytes;
        double age;
    } cases[] = {
        {"exactly 60 seconds old", "login=88", 60},
        {"hours old", "login=88", 5 * 3600},
        {"not UTF-8", "login=\xC3\x28", 0},
        {"cut UTF-16", std::string("\xFF\xFE", 2) + "l\0o\0g", 0},
    };
    for (const auto& c : cases) {
        write_status(c.bytes, c.age);
        EXPECT_EQ(read_status(cfg, 1, *fresh_readings()), fallback()) << c.what;
    }
    // No status file at all.
    ASSERT_TRUE(os::remove_file(STATUS1));
    EXPECT_EQ(read_status(cfg, 1, *fresh_readings()), fallback());
    EXPECT_EQ(terminal.made, 5);
}

TEST_F(ExpertFilesTest, StatusIsReadUpToJustUnderAMinuteOld) {
    const auto held = run();
    const struct {
        const char* what;
        double age;  // by the clock, which a negative age has set back behind the file
        bool read;
    } cases[] = {
        {"59 seconds old", 59, true},
        {"59.9 seconds old", 59.9, true},
        {"exactly 60 seconds old", 60, false},
        {"60.1 seconds old", 60.1, false},
        {"clock set back an hour", -3600, true},
    };
    const AccountStatus from_file = {{"login", "88"}};
    for (const auto& c : cases) {
        write_status("login=88", c.age);
        EXPECT_EQ(read_status(cfg, 1, *fresh_readings()), c.read ? from_file : fallback()) << c.what;
    }
}

TEST_F(ExpertFilesTest, StaleStatusOfAStoppedTerminalGivesNothing) {
    write_status("login=88", 120);
    EXPECT_EQ(read_status(cfg, 1, readings), std::nullopt);
    EXPECT_EQ(terminal.made, 0);
}

TEST_F(ExpertFilesTest, OldStatusFileStillRoutesClosingToTheExpert) {
    const auto held = run();
    write_status("login=88", 5 * 3600);
    EXPECT_TRUE(is_krv_terminal(cfg, 1));
    EXPECT_EQ(close_positions(cfg, 1, readings, CMD_CLOSE_SHORT),
              (Result{true, "已发平仓指令(KorvelEA执行)"}));
    EXPECT_EQ(close_positions(cfg, 1, readings), (Result{true, "已发平仓指令(KorvelEA执行)"}));
    EXPECT_EQ(machine().read(CMD1), "close_short\r\nclose_mart\r\n");
    EXPECT_TRUE(terminal.attaches.empty());
    // Reading the same terminal goes to the fallback.
    EXPECT_EQ(read_status(cfg, 1, readings), fallback());
}

TEST_F(ExpertFilesTest, ClosingWithoutStatusFileGoesThroughTheClientInterface) {
    const struct {
        std::string_view cmd;
        std::vector<std::int64_t> closed;
    } cases[] = {
        {CMD_CLOSE_MART, {1, 2}},
        {CMD_CLOSE_ALL, {1, 2}},
        {CMD_CLOSE_LONG, {1}},
        {CMD_CLOSE_SHORT, {2}},
    };
    for (const auto& c : cases) {
        terminal = test::FakeTerminal{};
        terminal.positions =
            std::vector<Position>{{1, "A", 1, POSITION_TYPE_BUY}, {2, "A", 1, POSITION_TYPE_SELL}};
        terminal.ticks = {{"A", {1, 1, 1}}};
        const Result result = close_positions(cfg, 1, readings, c.cmd);
        std::vector<std::int64_t> closed;
        for (const auto& r : terminal.sent)
            closed.push_back(r.position);
        EXPECT_EQ(closed, c.closed) << c.cmd;
        EXPECT_EQ(result, (Result{true, "已平 " + std::to_string(c.closed.size()) + " 笔持仓"})) << c.cmd;
        ASSERT_EQ(terminal.attaches.size(), 1u);
        EXPECT_TRUE(terminal.attaches[0].second) << "portable mode";
    }
    EXPECT_FALSE(os::exists(CMD1));
}

// A running stand-in terminal whose Korvel expert reports through the status file.
class ExpertFilesStandinTest : public test::MachineTest {
protected:
    Config cfg{Config::NoLoad{}};
    ProcessSnapshots snapshots{os::system_clock()};
    ClientReadings readings{make_terminal_client, os::system_clock(), snapshots};
};

TEST_F(ExpertFilesStandinTest, KorvelTerminalIsReadAndClosedThroughItsFiles) {
    standin::TerminalSpec wanted;
    wanted.login = 4002;  // generated account: 2 + 4002 % 3 = 2 positions of the expert's basket
    wanted.expert = "KorvelPro9客户";
    standin::RunningTerminal running(standin::make_portable_terminal(DIR1, wanted), true);

    auto status = [&] { return read_status(cfg, 1, readings).value_or(AccountStatus{}); };
    KRV_ASSERT_EVENTUALLY(status()["basket"] == "2") << "only the expert's file knows the basket";
    EXPECT_EQ(status()["login"], "4002");

    EXPECT_EQ(close_positions(cfg, 1, readings), (Result{true, "已发平仓指令(KorvelEA执行)"}));
    KRV_EXPECT_EVENTUALLY(status()["basket"] == "0") << "the expert took close_mart";
}

}  // namespace
}  // namespace krv
