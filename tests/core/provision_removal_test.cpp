// Removing a terminal: what goes (the ledger row, its numbers in terminals.ini, its
// shortcut, a portable folder into the Recycle Bin and nowhere else), what stays (an
// installed terminal's folders, the folders and processes of every other terminal),
// and what the user reads when the bin does not take the folder.

#include "krv_core/provisioning/removal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "krv_core/base/terminal_files.h"
#include "krv_core/base/winpath.h"
#include "krv_core/discovery/process_state.h"
#include "krv_core/os/files.h"
#include "krv_core/os/process.h"
#include "krv_core/os/walk.h"
#include "krv_core/provisioning/progress.h"
#include "krv_core/provisioning/recycle.h"
#include "krv_core/provisioning/removal_testing.h"
#include "krv_core/provisioning/shortcut.h"
#include "krv_core/records/ledger.h"
#include "krv_core/records/registry.h"
#include "standin/machine_builder.h"
#include "tests/core/fake_clock.h"
#include "tests/core/provision_fixture.h"
#include "tests/core/result_compare.h"
#include "tests/support/machine_processes.h"
#include "tests/support/sleeper_path.h"
#include "tests/support/wait.h"

namespace krv {
namespace {

using test::MAIN_PROGRAM_DIR;
using test::ProvisionTest;
using test::StepRecorder;

constexpr const char* MT5_7 = "D:\\MT5-7";
constexpr const char* STEP_STOP = "结束终端进程";
constexpr const char* STEP_RECYCLE = "送进回收站";

constexpr const char* BINNED_7 = "已删除终端 7（MT5-7）（含数据文件夹，已送进回收站，可从回收站恢复）";
constexpr const char* STILL_THERE = "⚠ 数据文件夹没能进回收站（已原样保留，请在资源管理器里手动删）: ";
constexpr const char* REFUSED = "回收站拒收（目录被占用或权限不足）";
constexpr const char* HOLDS_OTHERS = "文件夹里还有别的终端的数据或程序，不能整个送进回收站";

constexpr const char* HELD_SKIP =
    "Wine's shell moves a folder that holds a held file to the trash all the same, so the bin never "
    "refuses the folder there";

// Every entry below the folder (files and folders), as paths relative to it.
std::vector<std::string> entries_below(const std::string& dir) {
    std::vector<std::string> found;
    os::walk_folders(dir, [&](os::WalkedFolder& folder) {
        for (const os::DirEntry& e : folder.entries)
            found.push_back(folder.relative.empty() ? e.name : folder.relative + "\\" + e.name);
        return os::WalkNext::go_on;
    });
    std::sort(found.begin(), found.end());
    return found;
}

std::int64_t bin_count(char drive) {
    return recycle_bin_count(std::string(1, drive) + ":\\");
}

// A process that a stop of terminal 7 ends, though its program lies outside the
// terminal's folder: its command line holds D:\MT5-7\terminal64.exe. The folder can
// then go to the bin whatever runs.
constexpr const char* STRAY_EXE = "D:\\Stray\\terminal64.exe";

class RemovalTest : public ProvisionTest {
protected:
    void SetUp() override {
        ProvisionTest::SetUp();
        recording_ = std::make_unique<ScopedRemovalWait>([this](double seconds) {
            waits_.push_back(seconds);
            if (during_wait_)
                during_wait_();
        });
    }

    void TearDown() override {
        recording_.reset();
        for (std::uint32_t pid : started_) {
            if (os::process_alive(pid))
                static_cast<void>(os::end_process(pid));
        }
        ProvisionTest::TearDown();
    }

    // A portable terminal in the folder with its ledger row, its number in terminals.ini
    // and its shortcut.
    void add_portable(int n, const std::string& dir) {
        make_portable(dir);
        add_row(n, dir, winpath::join(dir, TERM_EXE), true);
        register_number(dir, n);
        give_shortcut(n);
    }

    void register_number(const std::string& dir, int n) {
        TermIndexMap map = load_term_indexes();
        map.set(norm_key(dir), n);
        ASSERT_TRUE(save_term_indexes(map));
    }

    void give_shortcut(int n) { machine().write(shortcut_path(n), "shortcut"); }

    Result remove(int n, bool keep_files = false, ProgressSink* sink = nullptr) {
        return remove_terminal(cfg_, n, snapshots_, keep_files, sink);
    }

    // After a removal, nothing names the number any more.
    void expect_forgotten(int n) {
        EXPECT_EQ(acct_by_index(cfg_, n), nullptr);
        EXPECT_FALSE(load_term_indexes().holds_number(n));
        EXPECT_FALSE(os::exists(shortcut_path(n)));
    }

    // Starts a process from the program with the arguments and waits until the process
    // list shows its command line.
    std::uint32_t start_program(const std::string& exe, const std::vector<std::string>& args) {
        if (!os::is_file(exe)) {
            machine().mkdir(winpath::parent(exe));
            EXPECT_TRUE(os::copy_file(test::sleeper_path(), exe)) << exe;
        }
        auto pid = os::start_process(exe, args, os::SHOW_NORMAL);
        EXPECT_TRUE(pid) << exe;
        if (!pid)
            return 0;
        started_.push_back(*pid);
        KRV_EXPECT_EVENTUALLY(test::process_listed(*pid)) << exe;
        return *pid;
    }

    std::uint32_t start_stray() {
        return start_program(STRAY_EXE, {std::string(MT5_7) + "\\terminal64.exe"});
    }

    std::vector<double> waits_;
    // Runs in each wait of the removal, after the wait was noted.
    std::function<void()> during_wait_;
    test::FakeClock clock_;
    ProcessSnapshots snapshots_{clock_.clock()};

private:
    std::unique_ptr<ScopedRemovalWait> recording_;
    std::vector<std::uint32_t> started_;
};

TEST_F(RemovalTest, TheMainTerminalAndAMissingRowAreRefusedAndNothingChanges) {
    const standin::InstalledTerminal main = install_main();
    add_row(1, main.data_dir, main.exe, false);
    register_number(main.data_dir, 1);
    give_shortcut(1);
    add_portable(7, MT5_7);
    // Number 9 has a folder, a mapping and a shortcut but no ledger row.
    make_portable("D:\\MT5-9");
    register_number("D:\\MT5-9", 9);
    give_shortcut(9);

    const std::vector<Account> rows = cfg_.accounts;
    const std::string ini = machine().read(index_file());
    const std::int64_t bin_d = bin_count('D');
    const struct {
        int n;
        const char* message;
    } cases[] = {
        {1, "主终端(1号)不能删除"},
        {9, "找不到该终端"},
        {8, "找不到该终端"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        StepRecorder sink;
        EXPECT_EQ(remove(c.n, false, &sink), (Result{false, c.message}));
        EXPECT_EQ(cfg_.accounts, rows);
        EXPECT_EQ(machine().read(index_file()), ini);
        EXPECT_TRUE(sink.step_texts().empty());
    }
    for (int n : {1, 7, 9})
        EXPECT_TRUE(os::is_file(shortcut_path(n))) << n;
    for (const std::string& dir : {main.data_dir, std::string(MT5_7), std::string("D:\\MT5-9")})
        EXPECT_TRUE(os::is_file(winpath::join(dir, COMMON_INI))) << dir;
    EXPECT_EQ(bin_count('D'), bin_d);
    EXPECT_TRUE(waits_.empty());
}

TEST_F(RemovalTest, APortableFolderGoesToTheBinAndTheNumberIsFree) {
    // The folder as the row may spell it, and without one the folder <term_root>\MT5-7.
    const struct {
        const char* term_dir;
        const char* message;
    } cases[] = {
        {"D:\\MT5-7", BINNED_7},
        {"", BINNED_7},
        {"d:/mt5-7/", "已删除终端 7（mt5-7）（含数据文件夹，已送进回收站，可从回收站恢复）"},
    };
    add_portable(3, "D:\\MT5-3");
    const std::vector<std::string> three = entries_below("D:\\MT5-3");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.term_dir);
        add_portable(7, MT5_7);
        cfg_.accounts.back().term_dir = c.term_dir;
        cfg_.accounts.back().term_exe.clear();
        const std::int64_t before = bin_count('D');
        StepRecorder sink;

        EXPECT_EQ(remove(7, false, &sink), (Result{true, c.message}));

        EXPECT_FALSE(os::exists(MT5_7));
        EXPECT_EQ(bin_count('D'), before + 1);
        expect_forgotten(7);
        EXPECT_EQ(sink.step_texts(), (std::vector<std::string>{STEP_STOP, STEP_RECYCLE}));
        EXPECT_EQ(sink.count_of(STEP_RECYCLE).entries, 1u);
        EXPECT_EQ(sink.count_of(STEP_RECYCLE).entries_total, 4u);
    }
    EXPECT_TRUE(waits_.empty());
    // The other terminal kept everything.
    ASSERT_NE(acct_by_index(cfg_, 3), nullptr);
    EXPECT_TRUE(load_term_indexes().holds_number(3));
    EXPECT_TRUE(os::is_file(shortcut_path(3)));
    EXPECT_EQ(entries_below("D:\\MT5-3"), three);
}

TEST_F(RemovalTest, KeptFilesStayOnDisk) {
    add_portable(7, MT5_7);
    const std::vector<std::string> before = entries_below(MT5_7);
    const std::int64_t bin_d = bin_count('D');

    EXPECT_EQ(remove(7, true), (Result{true, "已删除终端 7（MT5-7）（仅移除台账，文件保留）"}));

    EXPECT_EQ(entries_below(MT5_7), before);
    EXPECT_EQ(bin_count('D'), bin_d);
    expect_forgotten(7);
}

TEST_F(RemovalTest, AnInstalledTerminalLeavesItsFoldersAsTheyAre) {
    const standin::InstalledTerminal main = install_main();
    add_row(1, main.data_dir, main.exe, false);
    register_number(main.data_dir, 1);
    const standin::InstalledTerminal four =
        standin::install_terminal("C:\\Program Files\\MetaTrader 5 Four", placeholder_spec());
    add_row(4, four.data_dir, four.exe, false);
    register_number(four.data_dir, 4);
    give_shortcut(4);
    const std::vector<std::string> data_before = entries_below(four.data_dir);
    const std::vector<std::string> program_before = entries_below(four.program_dir);
    const std::int64_t bin_c = bin_count('C');

    EXPECT_EQ(remove(4),
              (Result{true, "已删除终端 4（" + winpath::file_name(four.data_dir) + "）（仅移除台账）"}));

    EXPECT_EQ(entries_below(four.data_dir), data_before);
    EXPECT_EQ(entries_below(four.program_dir), program_before);
    EXPECT_EQ(bin_count('C'), bin_c);
    expect_forgotten(4);
    EXPECT_NE(acct_by_index(cfg_, 1), nullptr);
    EXPECT_TRUE(load_term_indexes().holds_number(1));
}

TEST_F(RemovalTest, ARunningTerminalIsStoppedAndItsFolderBinned) {
    standin::TerminalSpec wanted;
    wanted.login = 5007;
    const std::string exe = standin::make_portable_terminal(MT5_7, wanted);
    add_row(7, MT5_7, exe, true);
    register_number(MT5_7, 7);
    standin::RunningTerminal terminal(exe, true);
    // A terminal that takes its time to let go gets the real waits.
    during_wait_ = [] { std::this_thread::sleep_for(std::chrono::milliseconds(500)); };

    EXPECT_EQ(remove(7), (Result{true, BINNED_7}));

    EXPECT_FALSE(os::process_alive(terminal.pid()));
    EXPECT_FALSE(os::exists(MT5_7));
    expect_forgotten(7);
}

// Hears of the stops and starts a stray that the next stop finds, up to a number of them,
// so that each stop of the removal finds a process.
class StraySink : public ProgressSink {
public:
    StraySink(std::function<std::uint32_t()> start, int strays) : start_(std::move(start)), strays_(strays) {}

    void step(std::string_view text) override { stopping_ = text == STEP_STOP; }
    void advance(const ProgressCount&) override {
        if (stopping_ && static_cast<int>(pids_.size()) < strays_)
            pids_.push_back(start_());
    }
    bool stop_requested() override { return false; }

    const std::vector<std::uint32_t>& pids() const { return pids_; }

private:
    std::function<std::uint32_t()> start_;
    int strays_;
    bool stopping_ = false;
    std::vector<std::uint32_t> pids_;
};

TEST_F(RemovalTest, ProcessesAreStoppedAgainAfterHalfASecondSixTimesAtMost) {
    const struct {
        int strays;
        std::vector<double> waits;
        bool last_runs;  // the stray that came after the last stop still runs
    } cases[] = {
        {2, {0.5, 0.5}, false},
        {10, {0.5, 0.5, 0.5, 0.5, 0.5, 0.5}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.strays);
        add_portable(7, MT5_7);
        waits_.clear();
        StraySink sink([this] { return start_stray(); }, c.strays);

        EXPECT_EQ(remove(7, false, &sink), (Result{true, BINNED_7}));

        EXPECT_EQ(waits_, c.waits);
        ASSERT_FALSE(sink.pids().empty());
        for (std::size_t i = 0; i + 1 < sink.pids().size(); ++i)
            EXPECT_FALSE(os::process_alive(sink.pids()[i])) << i;
        EXPECT_EQ(os::process_alive(sink.pids().back()), c.last_runs);
        static_cast<void>(os::end_process(sink.pids().back()));
        EXPECT_FALSE(os::exists(MT5_7));
    }
}

// Terminal 7 with a log that a program holds and a read-only file inside.
class HeldFolderTest : public RemovalTest {
protected:
    void SetUp() override {
        RemovalTest::SetUp();
        add_portable(7, MT5_7);
        machine().write(readonly_, "read-only");
        ASSERT_TRUE(os::set_readonly(readonly_, true));
        held_ = os::hold_file(winpath::join(MT5_7, LOGS_DIR, "20240301.log"));
        ASSERT_NE(held_, nullptr);
        before_ = entries_below(MT5_7);
    }

    void TearDown() override {
        held_.reset();
        RemovalTest::TearDown();
    }

    const std::string readonly_ = winpath::join(MT5_7, FILES_DIR, "grid_settings.set");
    std::unique_ptr<os::HeldFile> held_;
    std::vector<std::string> before_;
};

TEST_F(HeldFolderTest, IsTriedFourTimesMadeWritableOnceAndLeftWithAWarning) {
#ifdef _WIN32
    GTEST_SKIP() << HELD_SKIP;
#endif
    // In each wait: was the file still read-only? Then it is made read-only again, so
    // that a second clearing would show.
    std::vector<bool> readonly_in_wait;
    during_wait_ = [&] {
        readonly_in_wait.push_back(os::is_readonly(readonly_).value_or(false));
        ASSERT_TRUE(os::set_readonly(readonly_, true));
    };
    const std::int64_t bin_d = bin_count('D');
    StepRecorder sink;

    const Result r = remove(7, false, &sink);

    EXPECT_EQ(r, (Result{true, "已删除终端 7（MT5-7）（仅移除台账）\n" + std::string(STILL_THERE) +
                                   "D:\\MT5-7 " + REFUSED}));
    EXPECT_EQ(waits_, (std::vector<double>{0.6, 0.6, 0.6, 0.6}));
    EXPECT_EQ(readonly_in_wait, (std::vector<bool>{true, false, true, true}));
    EXPECT_EQ(sink.count_of(STEP_RECYCLE).entries, 4u);
    EXPECT_EQ(entries_below(MT5_7), before_);
    EXPECT_EQ(bin_count('D'), bin_d);
    expect_forgotten(7);
}

// The folder stays, and the user reads that the work stopped on request.
std::string stopped_message() {
    return "已删除终端 7（MT5-7）（仅移除台账）\n" + std::string(STILL_THERE) + "D:\\MT5-7 " +
           std::string(STOPPED_TEXT);
}

TEST_F(HeldFolderTest, AStopBetweenAttemptsEndsThem) {
#ifdef _WIN32
    GTEST_SKIP() << HELD_SKIP;
#endif
    // One stop round and two attempts heard, then the stop.
    StepRecorder sink(3);

    EXPECT_EQ(remove(7, false, &sink), (Result{true, stopped_message()}));

    EXPECT_EQ(waits_, (std::vector<double>{0.6, 0.6}));
    EXPECT_EQ(sink.count_of(STEP_RECYCLE).entries, 2u);
    EXPECT_EQ(entries_below(MT5_7), before_);
    expect_forgotten(7);
}

TEST_F(RemovalTest, AStopBeforeTheFirstAttemptLeavesTheFolderUntouched) {
    add_portable(7, MT5_7);
    const std::vector<std::string> before = entries_below(MT5_7);
    const std::int64_t bin_d = bin_count('D');
    // The stop comes with the first stop round.
    StepRecorder sink(1);

    EXPECT_EQ(remove(7, false, &sink), (Result{true, stopped_message()}));

    EXPECT_TRUE(waits_.empty());
    EXPECT_EQ(sink.count_of(STEP_RECYCLE).entries, 0u);
    EXPECT_EQ(entries_below(MT5_7), before);
    EXPECT_EQ(bin_count('D'), bin_d);
    expect_forgotten(7);
}

TEST_F(RemovalTest, ASwitchedOffBinLosesTheFolderAndSaysSo) {
#ifdef _WIN32
    GTEST_SKIP() << "Wine keeps one trash for every drive and it cannot be switched off";
#endif
    machine().write("D:\\$Recycle.Bin\\.disabled", "");
    add_portable(7, MT5_7);
    StepRecorder sink;
    testing::internal::CaptureStdout();

    const Result r = remove(7, false, &sink);

    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[!] D:\\MT5-7 已消失但未进入回收站（回收站可能被关闭或容量超限）\n");
    EXPECT_EQ(r, (Result{true,
                         "已删除终端 7（MT5-7）（含数据文件夹，已删除，但未确认进入回收站）\n"
                         "⚠ 文件夹已消失，但【没能确认进入回收站】（回收站可能被关闭/容量超限），请留意: "
                         "D:\\MT5-7"}));
    EXPECT_FALSE(os::exists(MT5_7));
    EXPECT_EQ(sink.count_of(STEP_RECYCLE).entries, 1u) << "a folder that is gone is not tried again";
    EXPECT_TRUE(waits_.empty());
    expect_forgotten(7);
}

TEST_F(RemovalTest, EveryPathMappedToTheNumberLeavesTerminalsIni) {
    add_portable(3, "D:\\MT5-3");
    add_portable(7, MT5_7);
    register_number("D:\\Old\\MT5-7", 7);
    register_number("E:\\Somewhere", 12);
    TermIndexMap expected;
    expected.set(norm_key("D:\\MT5-3"), 3);
    expected.set(norm_key("E:\\Somewhere"), 12);

    EXPECT_EQ(remove(7), (Result{true, BINNED_7}));

    EXPECT_EQ(load_term_indexes(), expected);
}

TEST_F(RemovalTest, ANumberThatStaysInTerminalsIniIsReported) {
    const struct {
        const char* what;
        std::function<void(const std::string& ini)> spoil;
        const char* warning;
    } cases[] = {
        {"read-only file", [](const std::string& ini) { ASSERT_TRUE(os::set_readonly(ini, true)); },
         "⚠ 编号映射 terminals.ini 没能保存（该编号在文件里仍被占用）: "},
        // A file that cannot be read is not overwritten with the empty map it would
        // read as: that would drop every other number too.
        {"folder in its place",
         [this](const std::string& ini) {
             ASSERT_TRUE(os::remove_file(ini));
             machine().mkdir(ini);
         },
         "⚠ 编号映射 terminals.ini 读不出来，没有改动（该编号在文件里仍被占用）: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        add_portable(7, MT5_7);
        const std::string ini = index_file();
        c.spoil(ini);
        const std::optional<std::string> before =
            os::is_file(ini) ? std::optional<std::string>(machine().read(ini)) : std::nullopt;

        const Result r = remove(7);

        EXPECT_TRUE(r.ok);
        const std::string head = std::string(BINNED_7) + "\n" + c.warning;
        ASSERT_EQ(r.message.substr(0, head.size()), head) << r.message;
        EXPECT_GT(r.message.size(), head.size()) << "the reason follows";
        EXPECT_EQ(r.message.find('\n', head.size()), std::string::npos) << r.message;
        if (before) {
            EXPECT_EQ(machine().read(ini), *before);
        }
        EXPECT_EQ(acct_by_index(cfg_, 7), nullptr);
        EXPECT_FALSE(os::exists(MT5_7));

        // Back to a plain file for the next case.
        if (os::is_dir(ini))
            ASSERT_TRUE(os::remove_dir(ini));
        else
            ASSERT_TRUE(os::set_readonly(ini, false));
        ASSERT_TRUE(os::remove_file(ini).ok() || !os::exists(ini));
    }
}

TEST_F(RemovalTest, OnlyTheTerminalsOwnFolderGoesToTheBin) {
    ensure_drive('E');
    const struct {
        const char* what;
        const char* dir;
        std::function<void()> lay_out;  // the other terminal
        const char* label;
        const char* reason;
    } cases[] = {
        {"a drive root", "E:\\", [] {}, "7", "这是整个磁盘的根目录，不能送进回收站"},
        {"holds a terminal of the ledger", "D:\\Terminals",
         [this] { add_portable(3, "D:\\Terminals\\MT5-3"); }, "7（Terminals）", HOLDS_OTHERS},
        {"holds a terminal only on disk", "D:\\Big", [this] { make_portable("D:\\Big\\Copy"); }, "7（Big）",
         HOLDS_OTHERS},
        {"holds another's program folder", "D:\\Apps",
         [this] { add_row(5, "C:\\Data\\Five", "D:\\Apps\\MT5\\terminal64.exe", false); }, "7（Apps）",
         HOLDS_OTHERS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.lay_out();
        add_portable(7, c.dir);
        const std::vector<std::string> before = entries_below(c.dir);
        const char drive = c.dir[0];
        const std::int64_t bin = bin_count(drive);

        EXPECT_EQ(remove(7), (Result{true, "已删除终端 " + std::string(c.label) + "（仅移除台账）\n" +
                                               STILL_THERE + c.dir + " " + c.reason}));

        EXPECT_EQ(entries_below(c.dir), before);
        EXPECT_EQ(bin_count(drive), bin);
        expect_forgotten(7);
        EXPECT_TRUE(waits_.empty());
    }
}

TEST_F(RemovalTest, AStopWouldReachATerminalInsideTheFolderSoNothingIsStopped) {
    add_portable(3, "D:\\Terminals\\MT5-3");
    add_portable(7, "D:\\Terminals");
    // Terminal 3 runs: a stop of D:\Terminals by folder name would end it.
    ASSERT_TRUE(os::remove_file("D:\\Terminals\\MT5-3\\terminal64.exe"));
    const std::uint32_t three = start_program("D:\\Terminals\\MT5-3\\terminal64.exe", {"/portable"});

    const Result r = remove(7);

    EXPECT_TRUE(r.ok);
    EXPECT_NE(r.message.find(HOLDS_OTHERS), std::string::npos) << r.message;
    EXPECT_TRUE(os::process_alive(three));
}

TEST_F(RemovalTest, AnInstalledTerminalSharingTheMainProgramStopsNothing) {
    standin::TerminalSpec wanted;
    wanted.login = 5001;
    const standin::InstalledTerminal main = install_main(wanted);
    add_row(1, main.data_dir, main.exe, false);
    register_number(main.data_dir, 1);
    // A second data folder bound to the main program folder: a terminal of its own.
    const std::string four =
        standin::add_data_dir(std::string(MAIN_PROGRAM_DIR), "F0F0F0F0", placeholder_spec());
    add_row(4, four, main.exe, false);
    register_number(four, 4);
    give_shortcut(4);
    const std::vector<std::string> four_before = entries_below(four);
    standin::RunningTerminal running(main.exe, false);

    EXPECT_EQ(remove(4), (Result{true, "已删除终端 4（F0F0F0F0）（仅移除台账）"}));

    EXPECT_TRUE(os::process_alive(running.pid()));
    EXPECT_TRUE(is_running(cfg_, 1, snapshots_));
    EXPECT_EQ(entries_below(four), four_before);
    expect_forgotten(4);
}

TEST_F(RemovalTest, AShortcutThatCannotGoDoesNotHoldTheRemovalUp) {
    add_portable(7, MT5_7);
    // A folder where the shortcut should be: deleting it as a file fails.
    ASSERT_TRUE(os::remove_file(shortcut_path(7)));
    machine().write(winpath::join(shortcut_path(7), "inside.txt"), "x");

    EXPECT_EQ(remove(7), (Result{true, BINNED_7}));

    EXPECT_EQ(acct_by_index(cfg_, 7), nullptr);
    EXPECT_FALSE(load_term_indexes().holds_number(7));
}

}  // namespace
}  // namespace krv
