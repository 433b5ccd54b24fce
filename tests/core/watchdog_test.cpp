// The terminal watchdog: which terminals it starts again after a refresh, how it stops
// after three restarts in ten minutes, that a terminal the user stopped stays stopped,
// and the file of guarded numbers beside the program, garbage in it included. The last
// test kills a real stand-in terminal and lets the watchdog's answer start it again.

#include "krv_core/console/watchdog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "krv_core/base/winpath.h"
#include "krv_core/discovery/process_state.h"
#include "krv_core/os/clock.h"
#include "krv_core/os/files.h"
#include "krv_core/provisioning/launch.h"
#include "standin/machine_builder.h"
#include "tests/core/fake_clock.h"
#include "tests/core/provision_fixture.h"
#include "tests/core/result_compare.h"
#include "tests/support/test_machine.h"
#include "tests/support/wait.h"

namespace krv {
namespace {

using test::FAKE_WALL_START;

constexpr int GUARDED = 3;

// What one refresh, or one stop from the console, does to terminal 3.
enum class Seen { online, offline, user_stop, user_start, left_ledger };

struct Tick {
    Seen seen;
    double at;             // seconds after FAKE_WALL_START (not used by user_stop, user_start)
    const char* expected;  // "" nothing, "restart N", or "give up"
};

std::string what_happened(const WatchdogStep& step) {
    std::string out;
    for (const WatchdogRestart& r : step.restart)
        out += (out.empty() ? "" : ", ") + ("restart " + std::to_string(r.attempt));
    for (size_t i = 0; i < step.given_up.size(); ++i)
        out += out.empty() ? "give up" : ", give up";
    return out;
}

class WatchdogTest : public test::MachineTest {
protected:
    std::string file() { return machine().read(watchdog_path()); }
    std::string bad_path() { return watchdog_path() + ".bad"; }
};

TEST_F(WatchdogTest, RestartsFollowTheRules) {
    struct Case {
        const char* what;
        std::vector<Tick> ticks;
    };
    using enum Seen;
    const Case cases[] = {
        {"killed after being seen online: restarted", {{online, 0, ""}, {offline, 30, "restart 1"}}},
        {"seen online once, then offline at the next look", {{online, 0, ""}, {offline, 1, "restart 1"}}},
        {"never seen online: never started", {{offline, 0, ""}, {offline, 30, ""}, {offline, 900, ""}}},
        {"stopped by the user: left alone, online or not, until the user starts it",
         {{online, 0, ""},
          {user_stop, 0, ""},
          // The expert's last status file is still fresh: online by its word.
          {online, 10, ""},
          {offline, 70, ""},
          {offline, 700, ""},
          {user_start, 0, ""},
          {online, 730, ""},
          {offline, 760, "restart 1"}}},
        {"started by the user but never seen online: not restarted",
         {{online, 0, ""}, {user_stop, 0, ""}, {user_start, 0, ""}, {offline, 30, ""}, {offline, 900, ""}}},
        {"a second stop while stopped changes nothing",
         {{online, 0, ""}, {user_stop, 0, ""}, {online, 10, ""}, {user_stop, 0, ""}, {offline, 80, ""}}},
        {"a restart still starting is not started twice",
         {{online, 0, ""},
          {offline, 30, "restart 1"},
          {offline, 31, ""},
          {offline, 89.9, ""},
          {offline, 90, "restart 2"}}},
        {"stopped by the user while a restart was starting",
         {{online, 0, ""}, {offline, 30, "restart 1"}, {user_stop, 0, ""}, {offline, 200, ""}}},
        {"three restarts in ten minutes, then given up once",
         {{online, 0, ""},
          {offline, 30, "restart 1"},
          {online, 60, ""},
          {offline, 90, "restart 2"},
          {online, 120, ""},
          {offline, 150, "restart 3"},
          {online, 180, ""},
          {offline, 210, "give up"},
          {offline, 240, ""},
          {offline, 2000, ""}}},
        {"a start that never comes up counts each time",
         {{online, 0, ""},
          {offline, 10, "restart 1"},
          {offline, 70, "restart 2"},
          {offline, 130, "restart 3"},
          {offline, 190, "give up"}}},
        {"a restart ten minutes old no longer counts",
         {{online, 0, ""},
          {offline, 10, "restart 1"},
          {online, 20, ""},
          {offline, 30, "restart 2"},
          {online, 40, ""},
          {offline, 50, "restart 3"},
          {online, 60, ""},
          {offline, 610, "restart 3"}}},
        {"a restart just under ten minutes old still counts",
         {{online, 0, ""},
          {offline, 10, "restart 1"},
          {online, 20, ""},
          {offline, 30, "restart 2"},
          {online, 40, ""},
          {offline, 50, "restart 3"},
          {online, 60, ""},
          {offline, 609.5, "give up"}}},
        {"given up, then started by hand: guarded afresh",
         {{online, 0, ""},
          {offline, 10, "restart 1"},
          {offline, 70, "restart 2"},
          {offline, 130, "restart 3"},
          {offline, 190, "give up"},
          {online, 220, ""},
          {offline, 250, "restart 1"}}},
        {"given up stays given up through a stop from the console",
         {{online, 0, ""},
          {offline, 10, "restart 1"},
          {offline, 70, "restart 2"},
          {offline, 130, "restart 3"},
          {offline, 190, "give up"},
          {user_stop, 0, ""},
          {offline, 2000, ""}}},
        {"a clock set back does not reopen the window",
         {{online, 1000, ""},
          {offline, 1010, "restart 1"},
          {online, 1020, ""},
          {offline, 1030, "restart 2"},
          {online, 1040, ""},
          {offline, 1050, "restart 3"},
          {online, 1060, ""},
          {offline, 100, "give up"}}},
        {"left the ledger: forgotten, also when the number comes back",
         {{online, 0, ""}, {left_ledger, 10, ""}, {online, 20, ""}, {offline, 30, ""}}},
    };
    for (const Case& c : cases) {
        Watchdog dog{GuardedSet{}};
        ASSERT_TRUE(dog.set_guarded(GUARDED, true, false).ok());
        for (size_t i = 0; i < c.ticks.size(); ++i) {
            const Tick& tick = c.ticks[i];
            std::string happened;
            if (tick.seen == Seen::user_stop) {
                dog.user_stopped({GUARDED});
                EXPECT_TRUE(dog.stopped_by_user(GUARDED) || dog.given_up(GUARDED)) << c.what;
            } else if (tick.seen == Seen::user_start) {
                dog.user_started({GUARDED});
                EXPECT_FALSE(dog.stopped_by_user(GUARDED)) << c.what;
            } else {
                const RunningMap running = tick.seen == Seen::left_ledger
                                               ? RunningMap{{7, true}}
                                               : RunningMap{{GUARDED, tick.seen == Seen::online}, {7, false}};
                const WatchdogStep step = dog.observe(running, FAKE_WALL_START + tick.at);
                EXPECT_TRUE(step.saved.ok()) << step.saved.message;
                happened = what_happened(step);
            }
            EXPECT_EQ(happened, tick.expected) << c.what << ", step " << i;
        }
    }
}

TEST_F(WatchdogTest, GivenUpIsMarkedUntilGuardedAnew) {
    Watchdog dog{GuardedSet{}};
    ASSERT_TRUE(dog.set_guarded(GUARDED, true, true).ok());
    // Guarded while online: the first offline reading already restarts.
    double now = FAKE_WALL_START;
    for (int attempt = 1; attempt <= WATCHDOG_MAX_RESTARTS; ++attempt) {
        now += WATCHDOG_START_GRACE;
        const WatchdogStep step = dog.observe({{GUARDED, false}}, now);
        EXPECT_EQ(step.restart, (std::vector<WatchdogRestart>{{GUARDED, attempt}}));
        EXPECT_FALSE(dog.given_up(GUARDED));
    }
    now += WATCHDOG_START_GRACE;
    EXPECT_EQ(dog.observe({{GUARDED, false}}, now).given_up, std::vector<int>{GUARDED});
    EXPECT_TRUE(dog.given_up(GUARDED));
    EXPECT_TRUE(dog.guarded(GUARDED));

    ASSERT_TRUE(dog.set_guarded(GUARDED, false, false).ok());
    EXPECT_FALSE(dog.guarded(GUARDED));
    EXPECT_FALSE(dog.given_up(GUARDED));
    ASSERT_TRUE(dog.set_guarded(GUARDED, true, true).ok());
    EXPECT_FALSE(dog.given_up(GUARDED));
    EXPECT_EQ(dog.observe({{GUARDED, false}}, now + 1).restart, (std::vector<WatchdogRestart>{{GUARDED, 1}}));
}

TEST_F(WatchdogTest, OnlyGuardedTerminalsAreRestartedInNumberOrder) {
    Watchdog dog{GuardedSet{}};
    ASSERT_TRUE(dog.set_guarded(9, true, false).ok());
    ASSERT_TRUE(dog.set_guarded(2, true, false).ok());
    RunningMap running{{2, true}, {5, true}, {9, true}};
    EXPECT_TRUE(dog.observe(running, FAKE_WALL_START).restart.empty());
    running = {{2, false}, {5, false}, {9, false}};
    EXPECT_EQ(dog.observe(running, FAKE_WALL_START + 30).restart,
              (std::vector<WatchdogRestart>{{2, 1}, {9, 1}}));
    EXPECT_FALSE(dog.guarded(5));
    // A stop of one leaves the other guarded one alone.
    running = {{2, true}, {5, true}, {9, true}};
    EXPECT_TRUE(dog.observe(running, FAKE_WALL_START + 60).restart.empty());
    dog.user_stopped({9, 5});
    running = {{2, false}, {5, false}, {9, false}};
    EXPECT_EQ(dog.observe(running, FAKE_WALL_START + 90).restart, (std::vector<WatchdogRestart>{{2, 2}}));
}

TEST_F(WatchdogTest, GuardedNumbersAreSavedBesideTheProgramAndReadBack) {
    EXPECT_FALSE(os::exists(watchdog_path()));
    const GuardedSet missing = GuardedSet::load();
    EXPECT_TRUE(missing.numbers().empty());
    EXPECT_FALSE(missing.load_problem());
    EXPECT_FALSE(os::exists(watchdog_path())) << "reading writes nothing";

    {
        Watchdog dog{GuardedSet::load()};
        ASSERT_TRUE(dog.set_guarded(7, true, false).ok());
        ASSERT_TRUE(dog.set_guarded(3, true, false).ok());
        ASSERT_TRUE(dog.set_guarded(12, true, false).ok());
        ASSERT_TRUE(dog.set_guarded(12, false, false).ok());
    }
    EXPECT_EQ(file(), "{\r\n  \"guarded\": [\r\n    3,\r\n    7\r\n  ]\r\n}\r\n");
    EXPECT_EQ(machine().read(winpath::join(machine().app_dir(), "watchdog.json")), file());

    Watchdog dog{GuardedSet::load()};
    EXPECT_TRUE(dog.guarded(3));
    EXPECT_TRUE(dog.guarded(7));
    EXPECT_FALSE(dog.guarded(12));
    EXPECT_FALSE(dog.guarded_set().load_problem());
    // A guarded number that left the ledger leaves the file too: the number may be
    // handed to a new terminal later.
    const WatchdogStep step = dog.observe({{3, true}, {5, true}}, FAKE_WALL_START);
    EXPECT_TRUE(step.saved.ok()) << step.saved.message;
    EXPECT_FALSE(dog.guarded(7));
    EXPECT_EQ(file(), "{\r\n  \"guarded\": [\r\n    3\r\n  ]\r\n}\r\n");
}

TEST_F(WatchdogTest, AcceptedFormsOfTheFile) {
    struct Case {
        const char* text;
        std::set<int> guarded;
    };
    const Case cases[] = {
        {"{}", {}},
        {"{\"guarded\": []}", {}},
        {"{\"guarded\": [2, 2, 11], \"note\": \"kept by hand\"}", {2, 11}},
        {"\xEF\xBB\xBF{\"guarded\": [4]}", {4}},  // a byte-order mark from an editor
        {"{\"guarded\": [2147483647]}", {2147483647}},
    };
    for (const Case& c : cases) {
        machine().write(watchdog_path(), c.text);
        const GuardedSet set = GuardedSet::load();
        EXPECT_FALSE(set.load_problem()) << c.text << ": " << set.load_problem().value_or("");
        EXPECT_EQ(set.numbers(), c.guarded) << c.text;
    }
}

TEST_F(WatchdogTest, GarbageGuardsNothingAndIsKeptAsideAtTheNextSave) {
    const char* garbage[] = {
        "",
        "not json at all",
        "{\"guarded\": [3, 5",
        "[3, 5]",
        "{\"guarded\": \"3\"}",
        "{\"guarded\": [3, \"5\"]}",
        "{\"guarded\": [3, 0]}",
        "{\"guarded\": [-4]}",
        "{\"guarded\": [3.5]}",
        "{\"guarded\": [2147483648]}",
        "{\"guarded\": [18446744073709551615]}",
        "{\"guarded\": [true]}",
        "\xFF\xFE{\x00\"\x00",
    };
    for (const char* text : garbage) {
        const std::string bytes = text == garbage[12] ? std::string(text, 6) : std::string(text);
        machine().write(watchdog_path(), bytes);
        static_cast<void>(os::remove_file(bad_path()));

        Watchdog dog{GuardedSet::load()};
        EXPECT_TRUE(dog.guarded_set().numbers().empty()) << bytes;
        ASSERT_TRUE(dog.guarded_set().load_problem()) << bytes;
        EXPECT_EQ(file(), bytes) << "reading leaves the file as it is";
        EXPECT_FALSE(os::exists(bad_path()));
        EXPECT_TRUE(dog.observe({{3, true}}, FAKE_WALL_START).restart.empty());

        ASSERT_TRUE(dog.set_guarded(5, true, false).ok()) << bytes;
        EXPECT_EQ(machine().read(bad_path()), bytes);
        EXPECT_EQ(file(), "{\r\n  \"guarded\": [\r\n    5\r\n  ]\r\n}\r\n");
        // Once aside, later saves leave the kept file alone.
        ASSERT_TRUE(dog.set_guarded(6, true, false).ok());
        EXPECT_EQ(machine().read(bad_path()), bytes);
    }
}

TEST_F(WatchdogTest, AnOlderKeptFileIsNotOverwritten) {
    machine().write(bad_path(), "older garbage");
    machine().write(watchdog_path(), "newer garbage");
    Watchdog dog{GuardedSet::load()};
    ASSERT_TRUE(dog.set_guarded(4, true, false).ok());
    EXPECT_EQ(machine().read(bad_path()), "older garbage");
    EXPECT_EQ(machine().read(bad_path() + ".2"), "newer garbage");
    EXPECT_EQ(file(), "{\r\n  \"guarded\": [\r\n    4\r\n  ]\r\n}\r\n");
}

TEST_F(WatchdogTest, LoadProblemSaysWhyAndWhatHappens) {
    machine().write(watchdog_path(), "[1]");
    const GuardedSet set = GuardedSet::load();
    ASSERT_TRUE(set.load_problem());
    EXPECT_EQ(guarded_load_text(*set.load_problem()),
              "守护设置 watchdog.json 无法读取（不是 JSON 对象），现按全部未守护处理；"
              "原文件将另存为 watchdog.json.bad");
}

TEST(WatchdogTexts, RestartAndGiveUp) {
    EXPECT_EQ(restart_text(4, 2, Result{true, "已启动"}), "守护：已重启 MT5-4（第 2 次）");
    EXPECT_EQ(restart_text(12, 1, Result{false, "终端程序不存在"}),
              "守护：重启 MT5-12 失败（第 1 次）：终端程序不存在");
    EXPECT_EQ(given_up_text(4), "守护：MT5-4 10 分钟内已重启 3 次，不再重启");
    EXPECT_EQ(guarded_save_text(os::Status::failure(os::Err::access_denied, "Access is denied.")),
              "守护设置保存失败：Access is denied.");
    EXPECT_EQ(unlogged_text(os::Status::failure(os::Err::no_space, "disk full")),
              "（未写入日志：disk full）");
}

// A real terminal: killed three times and started again each time, given up at the
// fourth kill, started by hand, then stopped from the console and left stopped.
class WatchdogStandInTest : public test::ProvisionTest {
protected:
    void TearDown() override {
        running_.clear();
        ProvisionTest::TearDown();
    }

    // Takes charge of the terminal that came up in the folder with another process
    // than the one before.
    bool came_up(const std::string& dir) {
        const std::optional<std::uint32_t> before =
            running_.empty() ? std::nullopt : std::optional(running_.back()->pid());
        if (!test::wait_until([&] {
                const auto pid = standin::ready_pid(dir);
                return pid && pid != before && os::process_alive(*pid);
            }))
            return false;
        running_.push_back(std::make_unique<standin::RunningTerminal>(*standin::ready_pid(dir), dir));
        return true;
    }

    // Kills the terminal the way something outside the console would, and waits until
    // its process is gone.
    void kill(int idx) {
        ASSERT_FALSE(running_.empty());
        const std::uint32_t pid = running_.back()->pid();
        EXPECT_EQ(kill_terminal(cfg_, idx, snapshots_), 1);
        ASSERT_TRUE(standin::wait_gone(pid));
    }

    ProcessSnapshots snapshots_{os::system_clock()};
    std::vector<std::unique_ptr<standin::RunningTerminal>> running_;
};

TEST_F(WatchdogStandInTest, KilledTerminalIsStartedAgainUntilGivenUp) {
    const std::string dir = target_of(GUARDED);
    const std::string exe = standin::make_portable_terminal(dir);
    add_row(GUARDED, dir, exe, true);
    running_.push_back(std::make_unique<standin::RunningTerminal>(exe, true));

    Watchdog dog{GuardedSet::load()};
    ASSERT_TRUE(dog.set_guarded(GUARDED, true, false).ok());
    double now = FAKE_WALL_START;
    ASSERT_EQ(running_map(cfg_, snapshots_), (RunningMap{{GUARDED, true}}));
    EXPECT_TRUE(dog.observe(running_map(cfg_, snapshots_), now).restart.empty());

    for (int attempt = 1; attempt <= WATCHDOG_MAX_RESTARTS; ++attempt) {
        kill(GUARDED);
        now += 30;
        const WatchdogStep step = dog.observe(running_map(cfg_, snapshots_), now);
        ASSERT_EQ(step.restart, (std::vector<WatchdogRestart>{{GUARDED, attempt}}));
        EXPECT_EQ(launch_terminal(cfg_, GUARDED, false), (Result{true, "已启动"}));
        ASSERT_TRUE(came_up(dir)) << "restart " << attempt;
        KRV_ASSERT_EVENTUALLY(running_map(cfg_, snapshots_).at(GUARDED));
        now += 30;
        EXPECT_TRUE(dog.observe(running_map(cfg_, snapshots_), now).restart.empty());
    }

    kill(GUARDED);
    now += 30;
    const WatchdogStep gave_up = dog.observe(running_map(cfg_, snapshots_), now);
    EXPECT_TRUE(gave_up.restart.empty());
    EXPECT_EQ(gave_up.given_up, std::vector<int>{GUARDED});
    EXPECT_TRUE(dog.given_up(GUARDED));

    // Started by hand: guarded again. Stopped from the console: stays stopped.
    EXPECT_EQ(launch_terminal(cfg_, GUARDED, false), (Result{true, "已启动"}));
    ASSERT_TRUE(came_up(dir));
    KRV_ASSERT_EVENTUALLY(running_map(cfg_, snapshots_).at(GUARDED));
    now += 30;
    EXPECT_TRUE(dog.observe(running_map(cfg_, snapshots_), now).restart.empty());
    EXPECT_FALSE(dog.given_up(GUARDED));
    dog.user_stopped({GUARDED});
    kill(GUARDED);
    for (int look = 0; look < 3; ++look) {
        now += WATCHDOG_START_GRACE;
        EXPECT_TRUE(dog.observe(running_map(cfg_, snapshots_), now).restart.empty());
    }
    EXPECT_FALSE(standin::ready_pid(dir) && os::process_alive(*standin::ready_pid(dir)));
}

}  // namespace
}  // namespace krv
