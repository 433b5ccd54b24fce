#include <algorithm>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "krv_core/base/terminal_files.h"
#include "krv_core/base/winpath.h"
#include "krv_core/discovery/process_state.h"
#include "krv_core/discovery/process_state_testing.h"
#include "krv_core/os/files.h"
#include "krv_core/os/process.h"
#include "krv_core/os/system.h"
#include "krv_core/records/ledger.h"
#include "standin/machine_builder.h"
#include "tests/core/fake_clock.h"
#include "tests/support/machine_processes.h"
#include "tests/support/sleeper_path.h"
#include "tests/support/test_machine.h"
#include "tests/support/wait.h"

namespace krv {
namespace {

TEST(NamesDir, WholePathMatchOnly) {
    struct Case {
        const char* cmdline;
        const char* dir;
        bool named;
    };
    const Case cases[] = {
        {"\"d:\\mt5-1\\terminal64.exe\" /portable", "d:\\mt5-1", true},
        {"d:\\mt5-10\\terminal64.exe /portable", "d:\\mt5-1", false},
        {"d:\\mt5-1x\\terminal64.exe", "d:\\mt5-1", false},
        {"d:\\mt5-10\\terminal64.exe /config:d:\\mt5-1\\a.ini", "d:\\mt5-1", true},  // a later occurrence
        {"terminal64.exe /dir d:\\mt5-1", "d:\\mt5-1", true},                        // at the end
        {"terminal64.exe \"d:\\mt5-1\" /portable", "d:\\mt5-1", true},
        {"terminal64.exe d:\\mt5-1 /portable", "d:\\mt5-1", true},
        {"d:\\mt5-1/terminal64.exe", "d:\\mt5-1", true},
        {"d:\\mt5-1\\terminal64.exe", "", false},
        {"", "d:\\mt5-1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(names_dir(c.cmdline, c.dir), c.named) << c.cmdline << " / " << c.dir;
}

using test::sleeper_path;

bool in_snapshot(const ProcSnapshot& snap, std::uint32_t pid) {
    return std::any_of(snap.begin(), snap.end(), [&](const ProcSnapshotEntry& p) { return p.pid == pid; });
}

class ProcessStateTest : public test::MachineTest {
protected:
    void TearDown() override {
        for (std::uint32_t pid : started_) {
            // One that ends on its own meanwhile is gone either way.
            if (os::process_alive(pid))
                static_cast<void>(os::end_process(pid));
        }
        MachineTest::TearDown();
    }

    // Starts a process that only sleeps, from a copy of the helper placed as the given
    // program, and waits until the process list shows its command line. It holds no
    // log: the process is its only evidence.
    std::uint32_t start_program(const std::string& exe, const std::vector<std::string>& args) {
        if (!os::is_file(exe)) {
            machine().mkdir(winpath::parent(exe));
            EXPECT_TRUE(os::copy_file(sleeper_path(), exe)) << exe;
        }
        auto pid = os::start_process(exe, args, os::SHOW_NORMAL);
        EXPECT_TRUE(pid) << exe;
        if (!pid)
            return 0;
        started_.push_back(*pid);
        KRV_EXPECT_EVENTUALLY(test::process_listed(*pid)) << exe;
        return *pid;
    }

    Account& add_row(int idx, const std::string& dir, bool portable) {
        Account row;
        row.term_index = idx;
        row.term_dir = dir;
        row.portable = portable;
        cfg.accounts.push_back(row);
        return cfg.accounts.back();
    }

    // Without rows, terminal n lives in D:\MT5-n.
    Config cfg{Config::NoLoad{}};
    // Stands still unless a test moves it: a snapshot is reused until then.
    test::FakeClock clock;
    ProcessSnapshots snapshots{clock.clock()};

private:
    std::vector<std::uint32_t> started_;
};

TEST_F(ProcessStateTest, OnlyTheThreeNewestLogsAreTested) {
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, double>> logs;  // name, modification time
        const char* held;
        bool online;
    };
    const Case cases[] = {
        {"older locked log does not count",
         {{"a.log", 100}, {"b.log", 200}, {"c.log", 300}, {"d.log", 400}},
         "a.log",
         false},
        {"third newest counts",
         {{"a.log", 100}, {"b.log", 200}, {"c.log", 300}, {"d.log", 400}},
         "b.log",
         true},
        {"equal times: path descending",
         {{"a.log", 100}, {"b.log", 100}, {"c.log", 100}, {"d.log", 100}},
         "a.log",
         false},
        {"equal times: b is third",
         {{"a.log", 100}, {"b.log", 100}, {"c.log", 100}, {"d.log", 100}},
         "b.log",
         true},
        {"any letter case", {{"20240101.LOG", 100}}, "20240101.LOG", true},
        {"other files do not take a place",
         {{"a.log", 100}, {"b.log", 200}, {"c.log", 300}, {"z.txt", 900}, {"y.log.1", 900}},
         "a.log",
         true},
        {"no locked log", {{"a.log", 100}}, nullptr, false},
    };
    int idx = 0;
    for (const auto& c : cases) {
        ++idx;
        const std::string logs = winpath::join(term_dir_path(cfg, idx), LOGS_DIR);
        for (const auto& [name, t] : c.logs) {
            machine().write(winpath::join(logs, name), "log");
            ASSERT_TRUE(os::set_mtime(winpath::join(logs, name), t));
        }
        std::unique_ptr<os::HeldFile> held;
        if (c.held) {
            held = os::hold_file(winpath::join(logs, c.held));
            ASSERT_TRUE(held) << c.what;
        }
        EXPECT_EQ(terminal_online(cfg, idx, snapshots), c.online) << c.what;
    }
    EXPECT_FALSE(terminal_online(cfg, 99, snapshots));  // no folder at all
}

TEST_F(ProcessStateTest, StatusFileYoungerThanAMinuteMeansOnline) {
    struct Case {
        const char* what;
        double age;  // by the clock, which a negative age has set back behind the file
        bool online;
    };
    const Case cases[] = {
        {"just written", 0, true},
        {"59.9 seconds old", 59.9, true},
        {"exactly 60 seconds old", 60, false},
        {"ten minutes old", 600, false},
        {"clock set back half a minute", -30, true},
    };
    int idx = 0;
    for (const auto& c : cases) {
        ++idx;
        const std::string status = winpath::join(term_dir_path(cfg, idx), FILES_DIR, STATUS_FILE);
        machine().write(status, "login=1|equity=100");
        ASSERT_TRUE(os::set_mtime(status, clock.wall - c.age));
        EXPECT_EQ(is_running(cfg, idx, snapshots), c.online) << c.what;
    }
}

TEST_F(ProcessStateTest, AStoppedTerminalsStatusFileCountsOnlyWhenWrittenAfterTheStop) {
    struct Case {
        const char* what;
        double written;  // seconds before the clock's now
        bool held_log;   // the terminal holds its log (it runs again)
        bool online;
    };
    constexpr double STOPPED_AGO = 20;
    const Case cases[] = {
        {"still fresh, but last written before the stop", 30, false, false},
        {"written at the moment of the stop", STOPPED_AGO, false, false},
        {"written again after the stop", 5, false, true},
        {"last written before the stop, but its log is held", 30, true, true},
    };
    int idx = 0;
    for (const auto& c : cases) {
        ++idx;
        add_row(idx, "D:\\MT5-" + std::to_string(idx), false);
        const std::string dir = term_dir_path(cfg, idx);
        const std::string status = winpath::join(dir, FILES_DIR, STATUS_FILE);
        machine().write(status, "login=1|equity=100");
        ASSERT_TRUE(os::set_mtime(status, clock.wall - c.written));
        std::unique_ptr<os::HeldFile> held;
        if (c.held_log) {
            const std::string log = winpath::join(dir, LOGS_DIR, "20240301.log");
            machine().write(log, "log");
            held = os::hold_file(log);
            ASSERT_NE(held, nullptr);
        }
        const StopTimes stopped{{idx, clock.wall - STOPPED_AGO}};
        EXPECT_TRUE(terminal_online(cfg, idx, snapshots)) << c.what << ": online by the old rule";
        EXPECT_EQ(terminal_online(cfg, idx, snapshots, stopped), c.online) << c.what;
        EXPECT_EQ(running_map(cfg, snapshots, stopped).at(idx), c.online) << c.what;
        EXPECT_TRUE(terminal_online(cfg, idx, snapshots, StopTimes{{idx + 100, clock.wall}}))
            << c.what << ": another terminal's stop";
    }
}

TEST_F(ProcessStateTest, RunningMapHasOneKeyPerLedgerRow) {
    for (int idx : {1, 2, 3, 2}) {
        Account row;
        row.term_index = idx;
        cfg.accounts.push_back(row);
    }
    cfg.accounts[1].term_dir = "D:\\Elsewhere";
    machine().write(winpath::join("D:\\Elsewhere", FILES_DIR, STATUS_FILE), "login=2");
    machine().write(winpath::join("D:\\MT5-3", FILES_DIR, STATUS_FILE), "login=3");
    ASSERT_TRUE(os::set_mtime(winpath::join("D:\\MT5-3", FILES_DIR, STATUS_FILE), clock.wall - 3600));
    EXPECT_EQ(running_map(cfg, snapshots), (RunningMap{{1, false}, {2, true}, {3, false}}));
}

TEST_F(ProcessStateTest, PortableTerminalIsOnlineWhileAProcessNamesItsFolder) {
    add_row(1, "D:\\MT5-1", true);
    add_row(10, "D:\\MT5-10", true);
    add_row(2, "D:\\MT5-2", false);  // same evidence, but an installed row
    start_program("D:\\MT5-10\\terminal64.exe", {"/portable"});
    start_program("D:\\MT5-2\\terminal64.exe", {"/portable"});

    EXPECT_EQ(running_map(cfg, snapshots), (RunningMap{{1, false}, {2, false}, {10, true}}));

    // A number without a row has its folder under the terminal root, but no process test.
    Config bare{Config::NoLoad{}};
    ASSERT_EQ(term_dir_path(bare, 10), "D:\\MT5-10");
    EXPECT_FALSE(is_running(bare, 10, snapshots));
}

TEST_F(ProcessStateTest, InstalledTerminalIsOfflineWhileOnlyItsProgramRuns) {
    const std::string exe = "C:\\Program Files\\MT5\\terminal64.exe";
    add_row(3, "D:\\Data\\A", false).term_exe = exe;
    add_row(4, "D:\\Data\\B", false).term_exe = exe;
    machine().mkdir("D:\\Data\\A\\MQL5\\logs");
    start_program(exe, {});
    start_program(exe, {});

    EXPECT_FALSE(is_running(cfg, 3, snapshots));
    // Stopping one installed terminal ends every process of the shared program.
    EXPECT_EQ(kill_terminal(cfg, 3, snapshots), 2);
    EXPECT_EQ(kill_terminal(cfg, 4, snapshots), 0);
}

TEST_F(ProcessStateTest, KillEndsOnlyTheTerminalsOwnProcesses) {
    add_row(1, "D:\\MT5-1", true);
    add_row(10, "D:\\MT5-10", true);
    const std::uint32_t one = start_program("D:\\MT5-1\\terminal64.exe", {"/portable"});
    const std::uint32_t ten = start_program("D:\\MT5-10\\terminal64.exe", {"/portable"});
    ASSERT_TRUE(is_running(cfg, 1, snapshots));

    EXPECT_EQ(kill_terminal(cfg, 1, snapshots), 1);
    // The stop refreshed the snapshot: the ended process is not taken as evidence,
    // though the snapshot is younger than its reuse age.
    EXPECT_FALSE(is_running(cfg, 1, snapshots));
    EXPECT_TRUE(is_running(cfg, 10, snapshots));
    KRV_EXPECT_EVENTUALLY(!os::process_alive(one));
    EXPECT_TRUE(os::process_alive(ten));

    // Another program that only mentions the terminal's program file is not the terminal.
    const std::uint32_t mention = start_program(sleeper_path(), {"D:\\MT5-1\\terminal64.exe"});
    EXPECT_TRUE(in_snapshot(snapshots.proc_snapshot(0), mention));
    EXPECT_EQ(kill_terminal(cfg, 1, snapshots), 0);
    EXPECT_TRUE(os::process_alive(mention));
}

TEST_F(ProcessStateTest, SnapshotIsReusedOnlyWhileYoungAndNotEmpty) {
    // Terminals of other test machines on this host may run too; the empty snapshot
    // can only be seen when none does.
    const bool none_running = snapshots.proc_snapshot().empty();
    const std::uint32_t pid = start_program("D:\\MT5 Upper\\terminal64.exe", {"/portable"});
    if (none_running) {
        // The empty snapshot just taken is not reused: a terminal started now is seen at once.
        EXPECT_TRUE(in_snapshot(snapshots.proc_snapshot(), pid));
    }
    const double taken = clock.wall;
    const ProcSnapshot snap = snapshots.proc_snapshot(0);
    auto it =
        std::find_if(snap.begin(), snap.end(), [&](const ProcSnapshotEntry& p) { return p.pid == pid; });
    ASSERT_NE(it, snap.end());
    EXPECT_EQ(it->image, "terminal64.exe");
    EXPECT_NE(it->cmdline.find("d:\\mt5 upper\\terminal64.exe"), std::string::npos) << it->cmdline;

    ASSERT_TRUE(os::end_process(pid));
    KRV_ASSERT_EVENTUALLY(!test::process_listed(pid));
    clock.wall = taken + 1.9;
    EXPECT_TRUE(in_snapshot(snapshots.proc_snapshot(), pid)) << "a snapshot 1.9 seconds old is reused";
    EXPECT_FALSE(in_snapshot(snapshots.proc_snapshot(0), pid)) << "age 0 always enumerates";
}

TEST_F(ProcessStateTest, SnapshotIsReusedForLessThanTwoSecondsAndNeverAfterTheClockWentBack) {
    struct Case {
        const char* what;
        double later;  // seconds on the wall clock after the snapshot was taken
        bool reused;
    };
    const Case cases[] = {
        {"1.9 seconds later", 1.9, true},
        {"exactly 2 seconds later", 2.0, false},
        {"clock set back a second", -1.0, false},
    };
    for (const auto& c : cases) {
        const std::uint32_t pid = start_program("D:\\MT5-7\\terminal64.exe", {"/portable"});
        const double taken = clock.wall;
        ASSERT_TRUE(in_snapshot(snapshots.proc_snapshot(0), pid)) << c.what;
        ASSERT_TRUE(os::end_process(pid)) << c.what;
        KRV_ASSERT_EVENTUALLY(!test::process_listed(pid)) << c.what;

        clock.wall = taken + c.later;
        // Only a reused snapshot still holds the ended process.
        EXPECT_EQ(in_snapshot(snapshots.proc_snapshot(), pid), c.reused) << c.what;
        clock.wall = taken + 100;  // the next case starts on a clock of its own
    }
}

TEST_F(ProcessStateTest, RunningStandInIsOnlineByItsLogLockUntilStopped) {
    // No ledger rows: only the log lock can make these online.
    const std::string one = standin::make_portable_terminal("D:\\MT5-1");
    const std::string ten = standin::make_portable_terminal("D:\\MT5-10");
    standin::RunningTerminal t1(one, true);
    standin::RunningTerminal t10(ten, true);
    EXPECT_TRUE(is_running(cfg, 1, snapshots));
    EXPECT_TRUE(is_running(cfg, 10, snapshots));

    EXPECT_EQ(kill_terminal(cfg, 1, snapshots), 1);
    EXPECT_TRUE(standin::wait_gone(t1.pid()));
    EXPECT_FALSE(is_running(cfg, 1, snapshots));
    EXPECT_TRUE(is_running(cfg, 10, snapshots));
    EXPECT_TRUE(os::process_alive(t10.pid()));
}

}  // namespace
}  // namespace krv
