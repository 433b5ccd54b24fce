// The unattended machine's rules against a clock the tests move: when a terminal counts
// as frozen or its expert as stopped, that only the watchdog restarts them and only
// within its limits (never a terminal the user stopped, nothing while a switch is off),
// the preventive restarts one at a time with their pause, what each terminal costs,
// the event recorder with its history and listeners, and the settings file.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "krv_core/console/event_log.h"
#include "krv_core/console/event_recorder.h"
#include "krv_core/console/preventive_restarts.h"
#include "krv_core/console/terminal_health.h"
#include "krv_core/console/terminal_usage.h"
#include "krv_core/console/unattended.h"
#include "krv_core/console/unattended_settings.h"
#include "krv_core/console/watchdog.h"
#include "krv_core/os/files.h"
#include "krv_core/records/ledger.h"
#include "tests/core/fake_clock.h"
#include "tests/support/test_machine.h"

namespace krv {
namespace {

using os::WindowAnswer;
using test::FAKE_WALL_START;  // a Tuesday, 10:00 in Beijing

constexpr int T = 3;
constexpr double MB = 1024.0 * 1024.0;

UnattendedSettings all_on() {
    UnattendedSettings s;
    s.frozen_on = true;
    s.frozen_after = 60;
    s.stale_on = true;
    s.stale_after = 300;
    return s;
}

// --- frozen and stopped experts ---

struct HealthTick {
    double at;  // seconds after FAKE_WALL_START
    bool online;
    WindowAnswer answer;  // of the terminal's window
    double status_age;    // seconds; below 0: no status file
    TerminalHealth shown;
    bool told;  // named among the newly unwell
};

TEST(HealthWatchTest, FrozenAndStoppedFollowTheClock) {
    using enum WindowAnswer;
    using H = TerminalHealth;
    struct Case {
        const char* what;
        std::vector<HealthTick> ticks;
    };
    const Case cases[] = {
        {"silent for the set time: frozen, told once",
         {{0, true, silent, -1, H::ok, false},
          {59, true, silent, -1, H::ok, false},
          {60, true, silent, -1, H::frozen, true},
          {90, true, silent, -1, H::frozen, false}}},
        {"an answer in between starts the count anew",
         {{0, true, silent, -1, H::ok, false},
          {30, true, answered, -1, H::ok, false},
          {40, true, silent, -1, H::ok, false},
          {99, true, silent, -1, H::ok, false},
          {100, true, silent, -1, H::frozen, true}}},
        {"no window to ask is no news either way",
         {{0, true, silent, -1, H::ok, false},
          {30, true, unknown, -1, H::ok, false},
          {60, true, unknown, -1, H::frozen, true}}},
        {"offline forgets the silence",
         {{0, true, silent, -1, H::ok, false},
          {30, false, unknown, -1, H::ok, false},
          {70, true, silent, -1, H::ok, false},
          {130, true, silent, -1, H::frozen, true}}},
        {"a recovered terminal is well again and told anew the next time",
         {{0, true, silent, -1, H::ok, false},
          {60, true, silent, -1, H::frozen, true},
          {90, true, answered, -1, H::ok, false},
          {100, true, silent, -1, H::ok, false},
          {160, true, silent, -1, H::frozen, true}}},
        {"a stale status while online: the expert stopped",
         {{0, true, answered, 10, H::ok, false},
          {30, true, answered, 300, H::ok, false},
          {60, true, answered, 301, H::expert_stopped, true},
          {90, true, answered, 400, H::expert_stopped, false}}},
        {"no status file: no Korvel expert to miss",
         {{0, true, answered, -1, H::ok, false}, {900, true, answered, -1, H::ok, false}}},
        {"frozen weighs more than a stopped expert",
         {{0, true, silent, 400, H::expert_stopped, true}, {60, true, silent, 460, H::frozen, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HealthWatch watch;
        for (const HealthTick& tick : c.ticks) {
            const double now = FAKE_WALL_START + tick.at;
            HealthReads reads;
            if (tick.online)
                reads.answers[T] = tick.answer;
            if (tick.online && tick.status_age >= 0)
                reads.status_times[T] = now - tick.status_age;
            const auto changes = watch.observe(reads, {{T, tick.online}}, all_on(), now);
            EXPECT_EQ(watch.health(T), tick.shown) << "at " << tick.at;
            EXPECT_EQ(changes.size(), tick.told ? 1u : 0u) << "at " << tick.at;
            if (tick.told && !changes.empty()) {
                EXPECT_EQ(changes[0].idx, T);
                EXPECT_EQ(changes[0].health, tick.shown);
            }
        }
    }
}

TEST(HealthWatchTest, NothingIsJudgedWhileTheSwitchesAreOff) {
    HealthWatch watch;
    HealthReads reads;
    reads.answers[T] = WindowAnswer::silent;
    reads.status_times[T] = FAKE_WALL_START - 10000;
    for (double at : {0.0, 600.0, 6000.0}) {
        EXPECT_TRUE(watch.observe(reads, {{T, true}}, UnattendedSettings{}, FAKE_WALL_START + at).empty());
        EXPECT_EQ(watch.health(T), TerminalHealth::ok);
    }
}

TEST(HealthWatchTest, AClockSetBackDoesNotMakeAFrozenTerminalOfAnAnsweringOne) {
    HealthWatch watch;
    HealthReads reads;
    reads.answers[T] = WindowAnswer::silent;
    EXPECT_TRUE(watch.observe(reads, {{T, true}}, all_on(), FAKE_WALL_START).empty());
    // Set back by an hour: the silence counts from then on.
    EXPECT_TRUE(watch.observe(reads, {{T, true}}, all_on(), FAKE_WALL_START - 3600).empty());
    EXPECT_TRUE(watch.observe(reads, {{T, true}}, all_on(), FAKE_WALL_START - 3600 + 59).empty());
    EXPECT_EQ(watch.observe(reads, {{T, true}}, all_on(), FAKE_WALL_START - 3600 + 60).size(), 1u);
}

// --- what is done about them ---

class UnattendedTest : public test::MachineTest {
protected:
    Watchdog guarded_dog(bool online) {
        Watchdog dog{GuardedSet{}};
        EXPECT_TRUE(dog.set_guarded(T, true, online).ok());
        return dog;
    }
    HealthChange frozen() { return {T, TerminalHealth::frozen, "MT5-3 窗口已 60 秒无响应"}; }
    HealthChange stopped() {
        return {T, TerminalHealth::expert_stopped, "MT5-3 在线，但 EA 状态已 301 秒未更新"};
    }

    Unattended unattended(const UnattendedSettings& s) {
        Unattended u{UnattendedFile::load()};
        EXPECT_TRUE(u.update(s).ok());
        return u;
    }
};

TEST_F(UnattendedTest, AFrozenGuardedTerminalIsRestartedWithinTheWatchdogsLimits) {
    Unattended u = unattended(all_on());
    Watchdog dog = guarded_dog(true);
    double now = FAKE_WALL_START;
    for (int attempt = 1; attempt <= WATCHDOG_MAX_RESTARTS; ++attempt) {
        const UnattendedPlan plan = u.plan({frozen()}, {{T, true}}, {}, dog, now);
        ASSERT_EQ(plan.recoveries.size(), 1u) << "attempt " << attempt;
        EXPECT_EQ(plan.recoveries[0].attempt, attempt);
        EXPECT_EQ(plan.recoveries[0].event.kind, MachineEventKind::TerminalFrozen);
        EXPECT_TRUE(plan.events.empty());
        // Restarted: it comes back online at the next refresh.
        now += 30;
        EXPECT_TRUE(dog.observe({{T, true}}, now).restart.empty());
        now += 30;
    }
    const UnattendedPlan over = u.plan({frozen()}, {{T, true}}, {}, dog, now);
    EXPECT_TRUE(over.recoveries.empty());
    EXPECT_EQ(over.given_up, std::vector<int>{T});
    ASSERT_EQ(over.events.size(), 1u);
    EXPECT_EQ(over.events[0].action, "守护重启次数已达上限，未重启");
}

TEST_F(UnattendedTest, NothingIsRestartedThatTheWatchdogMayNotTouch) {
    struct Case {
        const char* what;
        bool guarded;
        bool user_stopped;
        HealthChange change;
        UnattendedSettings settings;
        const char* action;
    };
    UnattendedSettings restart_stale = all_on();
    restart_stale.stale_restart = true;
    const Case cases[] = {
        {"not guarded", false, false, frozen(), all_on(), "未守护，未处理"},
        {"stopped by the user, then seen frozen", true, true, frozen(), all_on(),
         "守护未在监视（终端由用户停止或正在重启），未重启"},
        {"a stopped expert without the setting", true, false, stopped(), all_on(),
         "未重启（设置中未要求 EA 停止时重启）"},
        {"a stopped expert, the setting on, stopped by the user", true, true, stopped(), restart_stale,
         "守护未在监视（终端由用户停止或正在重启），未重启"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Unattended u = unattended(c.settings);
        Watchdog dog{GuardedSet{}};
        if (c.guarded) {
            ASSERT_TRUE(dog.set_guarded(T, true, true).ok());
        }
        if (c.user_stopped)
            dog.user_stopped({T});
        const UnattendedPlan plan = u.plan({c.change}, {{T, true}}, {}, dog, FAKE_WALL_START);
        EXPECT_TRUE(plan.recoveries.empty());
        ASSERT_EQ(plan.events.size(), 1u);
        EXPECT_EQ(plan.events[0].terminal, T);
        EXPECT_EQ(plan.events[0].action, c.action);
        ASSERT_TRUE(dog.set_guarded(T, false, false).ok());
    }
}

TEST_F(UnattendedTest, AStoppedExpertIsRestartedOnlyWhenTheSettingsAskForIt) {
    UnattendedSettings s = all_on();
    s.stale_restart = true;
    Unattended u = unattended(s);
    Watchdog dog = guarded_dog(true);
    const UnattendedPlan plan = u.plan({stopped()}, {{T, true}}, {}, dog, FAKE_WALL_START);
    ASSERT_EQ(plan.recoveries.size(), 1u);
    EXPECT_EQ(plan.recoveries[0].event.kind, MachineEventKind::ExpertStopped);
}

// --- preventive restarts ---

RunningMap all_online(const std::set<int>& idxs) {
    RunningMap m;
    for (int idx : idxs)
        m[idx] = true;
    return m;
}

TEST(PreventiveRestartsTest, TheDailyTimeRestartsOneTerminalAtATimeWithThePauseBetween) {
    UnattendedSettings s;
    s.daily_on = true;
    s.daily_minute = 10 * 60 + 5;  // 10:05 in Beijing, five minutes after the clock's start
    s.restart_pause = 120;
    PreventiveRestarts p;
    const std::set<int> guarded{2, 5, 7};
    const RunningMap running = all_online(guarded);
    std::vector<std::pair<double, int>> restarted;
    for (double at = 0; at <= 20 * 60; at += 30)
        if (auto r = p.next(s, guarded, running, {}, FAKE_WALL_START + at))
            restarted.emplace_back(at, r->idx);
    const std::vector<std::pair<double, int>> expected{{300, 2}, {420, 5}, {540, 7}};
    EXPECT_EQ(restarted, expected);
}

TEST(PreventiveRestartsTest, WhatTheDailyTimeLeavesAlone) {
    struct Case {
        const char* what;
        double start;  // the first look, seconds after FAKE_WALL_START
        bool skip_weekend;
        std::set<int> chosen;
        RunningMap running;
        std::vector<int> expected;
    };
    // FAKE_WALL_START + 4 days is Saturday 10:00 in Beijing, inside the weekend window.
    const double saturday = 4 * 86400.0;
    const Case cases[] = {
        {"the console started after the time", 600, false, {}, all_online({2, 5}), {}},
        {"only the chosen terminals", 0, false, {5}, all_online({2, 5}), {5}},
        {"an offline terminal is passed over", 0, false, {}, {{2, false}, {5, true}}, {5}},
        {"inside the weekend window, told to skip", saturday, true, {}, all_online({2, 5}), {}},
        {"inside the weekend window, not told to skip", saturday, false, {}, all_online({2, 5}), {2, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UnattendedSettings s;
        s.daily_on = true;
        s.daily_minute = 10 * 60 + 5;
        s.daily_skip_weekend = c.skip_weekend;
        s.daily_terminals = c.chosen;
        s.restart_pause = 60;
        PreventiveRestarts p;
        std::vector<int> restarted;
        for (double at = c.start; at <= c.start + 20 * 60; at += 30)
            if (auto r = p.next(s, {2, 5}, c.running, {}, FAKE_WALL_START + at))
                restarted.push_back(r->idx);
        EXPECT_EQ(restarted, c.expected);
    }
}

TEST(PreventiveRestartsTest, AMemoryLimitRestartsAGuardedTerminalOnceThePauseAllows) {
    UnattendedSettings s;
    s.memory_limit_mb = 1000;
    s.restart_pause = 120;
    PreventiveRestarts p;
    UsageMap usage;
    usage[2].working_set = static_cast<std::uint64_t>(1200 * MB);
    usage[3].working_set = static_cast<std::uint64_t>(1300 * MB);  // not guarded
    usage[5].working_set = static_cast<std::uint64_t>(900 * MB);
    const RunningMap running = all_online({2, 3, 5});
    const auto first = p.next(s, {2, 5}, running, usage, FAKE_WALL_START);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->idx, 2);
    EXPECT_EQ(first->text, "MT5-2 内存 1.17 GB 超过上限 1000 MB");
    // Still above the limit (the restart has not taken yet): the pause holds it back.
    EXPECT_FALSE(p.next(s, {2, 5}, running, usage, FAKE_WALL_START + 60));
    usage[2].working_set = static_cast<std::uint64_t>(200 * MB);
    EXPECT_FALSE(p.next(s, {2, 5}, running, usage, FAKE_WALL_START + 180));
    // Off (0) means no limit at all.
    s.memory_limit_mb = 0;
    usage[2].working_set = static_cast<std::uint64_t>(5000 * MB);
    EXPECT_FALSE(p.next(s, {2, 5}, running, usage, FAKE_WALL_START + 600));
}

TEST_F(UnattendedTest, APreventiveRestartGoesThroughTheWatchdogAndARefusalIsToldOnce) {
    UnattendedSettings s;
    s.memory_limit_mb = 100;
    s.restart_pause = 60;
    Unattended u = unattended(s);
    Watchdog dog = guarded_dog(true);
    UsageMap usage;
    usage[T].working_set = static_cast<std::uint64_t>(500 * MB);
    const UnattendedPlan first = u.plan({}, {{T, true}}, usage, dog, FAKE_WALL_START);
    ASSERT_EQ(first.recoveries.size(), 1u);
    EXPECT_EQ(first.recoveries[0].event.kind, MachineEventKind::PreventiveRestart);

    dog.user_stopped({T});
    const UnattendedPlan refused = u.plan({}, {{T, true}}, usage, dog, FAKE_WALL_START + 120);
    EXPECT_TRUE(refused.recoveries.empty());
    EXPECT_EQ(refused.events.size(), 1u);
    const UnattendedPlan again = u.plan({}, {{T, true}}, usage, dog, FAKE_WALL_START + 240);
    EXPECT_TRUE(again.events.empty());
    EXPECT_TRUE(again.recoveries.empty());
}

// --- what a terminal costs ---

TEST(TerminalUsageTest, TheProcessorShareIsTakenBetweenTwoReadingsOfTheSameProcess) {
    Config cfg{Config::NoLoad{}};
    Account row;
    row.term_index = T;
    row.term_dir = "D:\\MT5-3";
    row.portable = true;
    cfg.accounts.push_back(row);
    auto snapshot = [](double cpu, double start, std::uint64_t memory) {
        ProcSnapshotEntry p{42, "terminal64.exe", "\"d:\\mt5-3\\terminal64.exe\" /portable", {}};
        p.resources = os::ProcessResources{memory, cpu, start};
        return ProcSnapshot{p};
    };
    UsageTracker tracker(4);
    const UsageMap first = tracker.update(cfg, snapshot(10, 1000, 300 * 1024 * 1024), FAKE_WALL_START);
    ASSERT_EQ(first.count(T), 1u);
    EXPECT_FALSE(first.at(T).cpu_pct);
    EXPECT_EQ(first.at(T).working_set, 300u * 1024 * 1024);
    // 6 s of processor over 30 s on 4 cores: 5 % of the machine.
    const UsageMap second = tracker.update(cfg, snapshot(16, 1000, 400 * 1024 * 1024), FAKE_WALL_START + 30);
    ASSERT_TRUE(second.at(T).cpu_pct);
    EXPECT_DOUBLE_EQ(*second.at(T).cpu_pct, 5.0);
    // Restarted: another start, no share until the next reading.
    const UsageMap third = tracker.update(cfg, snapshot(1, 2000, 100 * 1024 * 1024), FAKE_WALL_START + 60);
    EXPECT_FALSE(third.at(T).cpu_pct);
    // Another terminal's process is not this one's.
    EXPECT_TRUE(tracker
                    .update(cfg,
                            {{7, "terminal64.exe", "d:\\mt5-30\\terminal64.exe", os::ProcessResources{}}},
                            FAKE_WALL_START + 90)
                    .empty());
}

TEST(TerminalUsageTest, TextsAndTheLargestFirst) {
    EXPECT_EQ(memory_text(812 * 1024 * 1024 + 400 * 1024), "812.4 MB");
    EXPECT_EQ(memory_text(static_cast<std::uint64_t>(1.25 * 1024 * 1024 * 1024)), "1.25 GB");
    EXPECT_EQ(cpu_text(std::nullopt), "—");
    EXPECT_EQ(cpu_text(3.46), "3.5%");
    EXPECT_EQ(uptime_text(FAKE_WALL_START, FAKE_WALL_START + 7 * 60 + 59), "7分");
    EXPECT_EQ(uptime_text(FAKE_WALL_START, FAKE_WALL_START + 5 * 3600 + 12 * 60), "5小时 12分");
    EXPECT_EQ(uptime_text(FAKE_WALL_START, FAKE_WALL_START + 2 * 86400 + 3 * 3600), "2天 3小时");
    EXPECT_EQ(uptime_text(FAKE_WALL_START, FAKE_WALL_START - 1), "—");
    UsageMap usage;
    usage[1] = {100, 0, FAKE_WALL_START, 2.0, 1};
    usage[2] = {300, 0, FAKE_WALL_START, 1.5, 1};
    usage[3] = {200, 0, FAKE_WALL_START, std::nullopt, 1};
    const auto lines = usage_lines(usage, FAKE_WALL_START + 60);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ((std::vector<int>{lines[0].idx, lines[1].idx, lines[2].idx}), (std::vector<int>{2, 3, 1}));
    EXPECT_EQ(usage_totals_text(usage), "终端 3 个 · 内存合计 0.0 MB · CPU 合计 3.5%");
}

// --- the event recorder ---

class EventRecorderTest : public test::MachineTest {};

struct Heard : EventListener {
    std::vector<MachineEvent> events;
    void on_event(const MachineEvent& e) override { events.push_back(e); }
};

TEST_F(EventRecorderTest, EveryEventIsOneLogLineKeptNewestFirstAndToldToEachListener) {
    EventRecorder recorder(3);
    Heard heard;
    recorder.add_listener(heard);
    recorder.add_listener(heard);
    const double at = FAKE_WALL_START;  // 10:00:00 in Beijing
    ASSERT_TRUE(
        recorder.record({at, MachineEventKind::WatchdogRestart, 3, "守护：已重启 MT5-3（第 1 次）", {}}));
    ASSERT_TRUE(recorder.record({at + 1, MachineEventKind::TerminalFrozen, 5, "MT5-5 窗口已 90 秒无响应",
                                 "已结束终端（1 个进程），随即重启"}));
    ASSERT_TRUE(recorder.record({at + 2, MachineEventKind::GuardFired, 0, "整机风控触发\n第二行", {}}));
    ASSERT_TRUE(
        recorder.record({at + 3, MachineEventKind::ExpertStopped, 3, "MT5-3 在线，但 EA 状态已 301 秒未更新",
                         "未重启（设置中未要求 EA 停止时重启）"}));

    EXPECT_EQ(os::read_file(event_log_path()).value_or(""),
              "2024-03-05 10:00:00  守护：已重启 MT5-3（第 1 次）\r\n"
              "2024-03-05 10:00:01  MT5-5 窗口已 90 秒无响应；已结束终端（1 个进程），随即重启\r\n"
              "2024-03-05 10:00:02  整机风控触发 第二行\r\n"
              "2024-03-05 10:00:03  MT5-3 在线，但 EA 状态已 301 秒未更新；未重启（设置中未要求 EA "
              "停止时重启）\r\n");
    // Three kept, newest first; the filter keeps one terminal's.
    const auto all = recorder.history();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].kind, MachineEventKind::ExpertStopped);
    EXPECT_EQ(all[2].kind, MachineEventKind::TerminalFrozen);
    const auto three = recorder.history(3);
    ASSERT_EQ(three.size(), 1u);
    EXPECT_EQ(three[0].terminal, 3);
    EXPECT_EQ(heard.events.size(), 4u);

    recorder.remove_listener(heard);
    ASSERT_TRUE(recorder.record({at + 4, MachineEventKind::AlarmRaised, 2, "浮亏报警", {}}));
    EXPECT_EQ(heard.events.size(), 4u);
}

TEST_F(EventRecorderTest, AListenerHearsTheEventEvenWhenTheLogCannotBeWritten) {
    // A folder where the log file should be: the append fails.
    ASSERT_TRUE(os::make_dirs(event_log_path()));
    EventRecorder recorder;
    Heard heard;
    recorder.add_listener(heard);
    const os::Status logged =
        recorder.record({FAKE_WALL_START, MachineEventKind::WatchdogGaveUp, 3, "x", {}});
    EXPECT_FALSE(logged);
    EXPECT_EQ(heard.events.size(), 1u);
    EXPECT_EQ(recorder.size(), 1u);
}

// --- the settings file ---

class UnattendedSettingsTest : public test::MachineTest {};

TEST_F(UnattendedSettingsTest, MissingMeansEverythingOffAndWhatIsSavedLoadsBack) {
    UnattendedFile missing = UnattendedFile::load();
    EXPECT_EQ(missing.settings(), UnattendedSettings{});
    EXPECT_FALSE(missing.load_problem());
    EXPECT_FALSE(missing.settings().frozen_on || missing.settings().stale_on || missing.settings().daily_on ||
                 missing.settings().stale_restart || missing.settings().memory_limit_mb != 0);

    UnattendedSettings s = all_on();
    s.daily_on = true;
    s.daily_minute = 5 * 60 + 30;
    s.daily_terminals = {2, 9};
    s.daily_skip_weekend = true;
    s.memory_limit_mb = 1500;
    ASSERT_TRUE(missing.update(s));
    EXPECT_EQ(UnattendedFile::load().settings(), s);
}

TEST_F(UnattendedSettingsTest, AFileNotAsWrittenGivesEverythingOffAndIsKeptAside) {
    const char* damaged[] = {
        "not json",
        "[1, 2]",
        "{\"frozen_on\": \"yes\"}",
        "{\"frozen_after\": 1}",
        "{\"daily_minute\": 1440}",
        "{\"daily_terminals\": [0]}",
        "{\"memory_limit_mb\": -5}",
    };
    for (const char* text : damaged) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(os::write_file(unattended_path(), text));
        UnattendedFile file = UnattendedFile::load();
        EXPECT_EQ(file.settings(), UnattendedSettings{});
        EXPECT_TRUE(file.load_problem());
        ASSERT_TRUE(file.update(all_on()));
        EXPECT_EQ(os::read_file(unattended_path() + ".bad").value_or(""), text);
        ASSERT_TRUE(os::remove_file(unattended_path() + ".bad"));
    }
}

TEST(UnattendedTextsTest, TimesAndTerminalLists) {
    EXPECT_EQ(minute_text(6 * 60 + 5), "06:05");
    EXPECT_EQ(parse_minute_text("06:05"), 6 * 60 + 5);
    EXPECT_EQ(parse_minute_text("6:05"), 6 * 60 + 5);
    for (const char* bad : {"", "24:00", "6:60", "06-05", "6:5", "ab:cd"})
        EXPECT_FALSE(parse_minute_text(bad)) << bad;
    EXPECT_EQ(parse_terminal_list("1, 3 5，7"), (std::set<int>{1, 3, 5, 7}));
    EXPECT_EQ(parse_terminal_list(""), std::set<int>{});
    EXPECT_FALSE(parse_terminal_list("1, x"));
    EXPECT_FALSE(parse_terminal_list("0"));
    EXPECT_EQ(terminal_list_text({2, 9}), "2, 9");
}

}  // namespace
}  // namespace krv
