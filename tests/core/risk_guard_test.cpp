// The whole-machine risk guard: its settings file, its input fields, and its checks
// against reporters whose status files the test writes (and against running stand-in
// terminals with the reporter expert).

#include "krv_core/console/risk_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "krv_core/base/winpath.h"
#include "krv_core/console/event_log.h"
#include "krv_core/console/kept_aside.h"
#include "krv_core/expert/command_channel.h"
#include "krv_core/expert/reporter.h"
#include "krv_core/os/files.h"
#include "krv_core/os/system.h"
#include "krv_core/records/ledger.h"
#include "standin/machine_builder.h"
#include "tests/core/guard_settings.h"
#include "tests/core/reporter_paths.h"
#include "tests/support/test_machine.h"
#include "tests/support/wait.h"

namespace krv {
namespace {

using Json = nlohmann::json;
using test::command_of;
using test::files_of;
using test::status_of;

std::string bad_path() {
    return kept_aside_name(risk_guard_path());
}

std::string status_json(double balance, double equity, double floating) {
    return Json{{"account", {{"balance", balance}, {"equity", equity}, {"floating_pl", floating}}}}.dump();
}

constexpr auto settings = test::guard_settings;

class RiskGuardTest : public test::MachineTest {
protected:
    // 2027-01-15 16:00:00 in Beijing time, as the log line shows it.
    static constexpr double NOW = 1'800'000'000.0;

    void add_row(int n, bool enabled = true) {
        Account row;
        row.term_index = n;
        row.login = std::to_string(5000 + n);
        row.server = "Server-" + std::to_string(n);
        row.enabled = enabled;
        cfg.accounts.push_back(row);
    }

    // The reporter of terminal n wrote these figures age seconds before NOW.
    void report(int n, double balance, double equity, double floating, double age = 0) {
        machine().write(status_of(n), status_json(balance, equity, floating));
        ASSERT_TRUE(os::set_mtime(status_of(n), NOW - age));
    }

    // The reporters take their commands; what is left afterwards is a new command.
    void take_commands() {
        for (int n = 1; n <= 4; ++n) {
            if (os::is_file(command_of(n))) {
                ASSERT_TRUE(os::remove_file(command_of(n)));
            }
        }
    }

    // A guard that starts from these settings, as the console would after a restart.
    RiskGuard guard_with(const RiskGuardSettings& s) {
        EXPECT_TRUE(save_risk_guard(s).ok());
        return RiskGuard();
    }

    std::string log_text() { return os::read_file(event_log_path()).value_or(""); }

    Config cfg{Config::NoLoad{}};
};

TEST_F(RiskGuardTest, SettingsRoundTripAndStartDisarmedWithoutAFile) {
    const RiskGuard fresh;
    EXPECT_EQ(fresh.settings(), RiskGuardSettings{});
    EXPECT_FALSE(fresh.settings().armed);
    EXPECT_EQ(fresh.load_problem(), "");

    for (const RiskGuardSettings& s : {settings(500, 12.5, 777, true), settings(0, 0, std::nullopt, false),
                                       settings(0.01, 100, 0, false)}) {
        ASSERT_TRUE(save_risk_guard(s).ok());
        const RiskGuardLoad loaded = load_risk_guard();
        EXPECT_EQ(loaded.settings, s);
        EXPECT_EQ(loaded.problem, "");
    }
    ASSERT_TRUE(save_risk_guard(settings(500, 12.5, 777, true)).ok());
    EXPECT_EQ(machine().read(risk_guard_path()),
              "{\n  \"max_float_loss\": 500.0,\n  \"max_drawdown_pct\": 12.5,\n  \"close_magic\": 777,\n"
              "  \"armed\": true\n}\r\n");
    EXPECT_FALSE(os::exists(bad_path()));

    // Members it does not know and members it lacks are no damage.
    machine().write(risk_guard_path(), R"({"max_float_loss": 300, "armed": true, "note": "x"})");
    const RiskGuardLoad partial = load_risk_guard();
    EXPECT_EQ(partial.settings, settings(300, 0, std::nullopt, true));
    EXPECT_EQ(partial.problem, "");
}

TEST_F(RiskGuardTest, DamagedFileGivesDefaultsDisarmedAndIsKeptAsBad) {
    const struct {
        const char* what;
        std::string bytes;
        RiskGuardSettings taken;
    } cases[] = {
        {"empty", "", {}},
        {"not JSON", "max_float_loss=500\r\narmed=1", {}},
        {"cut short", R"({"max_float_loss": 500, "armed": tr)", {}},
        {"not an object", "[500, 10]", {}},
        {"binary", std::string("\xFF\xFE\x00{\x01", 5), {}},
        {"loss as text", R"({"max_float_loss": "500", "max_drawdown_pct": 10, "armed": true})",
         settings(0, 10, std::nullopt, false)},
        {"drawdown over 100", R"({"max_float_loss": 500, "max_drawdown_pct": 150, "armed": true})",
         settings(500, 0, std::nullopt, false)},
        {"negative loss", R"({"max_float_loss": -500})", {}},
        {"negative magic", R"({"max_float_loss": 500, "close_magic": -5})",
         settings(500, 0, std::nullopt, false)},
        {"fractional magic", R"({"close_magic": 7.5, "armed": false})", {}},
        {"armed as text", R"({"max_float_loss": 500, "close_magic": 9, "armed": "yes"})",
         settings(500, 0, 9, false)},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(!os::exists(bad_path()) || os::remove_file(bad_path()));
        machine().write(risk_guard_path(), c.bytes);
        const RiskGuard guard;
        EXPECT_EQ(guard.settings(), c.taken) << c.what;
        EXPECT_FALSE(guard.settings().armed) << c.what;
        EXPECT_NE(guard.load_problem().find("risk_guard.json.bad"), std::string::npos) << c.what;

        // Loading changed nothing on disk; the first save keeps the damaged file.
        EXPECT_EQ(machine().read(risk_guard_path()), c.bytes) << c.what;
        EXPECT_FALSE(os::exists(bad_path())) << c.what;
        ASSERT_TRUE(save_risk_guard(settings(100, 5, std::nullopt, false)).ok()) << c.what;
        EXPECT_EQ(machine().read(bad_path()), c.bytes) << c.what;
        EXPECT_EQ(load_risk_guard().settings, settings(100, 5, std::nullopt, false)) << c.what;

        // The next save of a sound file leaves the kept copy alone.
        ASSERT_TRUE(save_risk_guard(settings(200, 5, std::nullopt, false)).ok()) << c.what;
        EXPECT_EQ(machine().read(bad_path()), c.bytes) << c.what;
    }
}

TEST_F(RiskGuardTest, DamagedFileThatCannotBeKeptIsNotOverwritten) {
    machine().write(risk_guard_path(), "{garbage");
    // Every name a kept copy could take is taken by an older one.
    machine().write(bad_path(), "older");
    for (int n = 2; n <= 100; ++n)
        machine().write(bad_path() + "." + std::to_string(n), "older");
    const os::Status refused = save_risk_guard(settings(100, 5, std::nullopt, false));
    EXPECT_FALSE(refused.ok());
    EXPECT_NE(refused.message.find("risk_guard.json.bad"), std::string::npos) << refused.message;
    EXPECT_EQ(machine().read(risk_guard_path()), "{garbage");
    EXPECT_EQ(machine().read(bad_path()), "older");

    // Once there is room, the damaged file goes beside the older copies.
    ASSERT_TRUE(os::remove_file(bad_path() + ".57"));
    ASSERT_TRUE(save_risk_guard(settings(100, 5, std::nullopt, false)).ok());
    EXPECT_EQ(machine().read(bad_path() + ".57"), "{garbage");
    EXPECT_EQ(load_risk_guard().settings, settings(100, 5, std::nullopt, false));
}

TEST_F(RiskGuardTest, InputFieldsReadMoneyPercentAndMagic) {
    const struct {
        const char* text;
        std::optional<double> loss;
        std::optional<double> drawdown;
        bool magic_valid;
        std::optional<std::int64_t> magic;
    } cases[] = {
        {"", 0.0, 0.0, true, std::nullopt},
        {"  ", 0.0, 0.0, true, std::nullopt},
        {"500", 500.0, std::nullopt, true, 500},
        {" 12.5 ", 12.5, 12.5, false, std::nullopt},
        {"-500", 500.0, std::nullopt, false, std::nullopt},
        {"-8", 8.0, 8.0, false, std::nullopt},
        {"100", 100.0, 100.0, true, 100},
        {"100.01", 100.01, std::nullopt, false, std::nullopt},
        {"10%", std::nullopt, 10.0, false, std::nullopt},
        {"0", 0.0, 0.0, true, 0},
        {"abc", std::nullopt, std::nullopt, false, std::nullopt},
        {"1e999", std::nullopt, std::nullopt, false, std::nullopt},
        {"9223372036854775807", 9223372036854775807.0, std::nullopt, true, INT64_MAX},
        {"9223372036854775808", 9223372036854775808.0, std::nullopt, false, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_loss_field(c.text), c.loss) << c.text;
        EXPECT_EQ(parse_drawdown_field(c.text), c.drawdown) << c.text;
        const MagicField magic = parse_magic_field(c.text);
        EXPECT_EQ(magic.valid, c.magic_valid) << c.text;
        EXPECT_EQ(magic.magic, c.magic) << c.text;
    }
}

TEST_F(RiskGuardTest, DisarmedGuardOnlyShowsTheFigures) {
    add_row(1);
    add_row(2);
    report(1, 1000, 700, -300);
    report(2, 2000, 1800, -200);
    machine().write(global_peak_path(), "5000");
    RiskGuard guard = guard_with(settings(100, 10, 777, false));
    const std::string saved = machine().read(risk_guard_path());

    const RiskGuardCheck c = guard.check(cfg, NOW);
    EXPECT_TRUE(c.crossed);
    EXPECT_EQ(c.reason, "整机浮动盈亏 -500.00 低于阈值 -100.00");
    EXPECT_FALSE(c.fired);
    EXPECT_FALSE(c.held);
    EXPECT_TRUE(c.written.empty());
    EXPECT_EQ(std::make_tuple(c.summary.total_balance, c.summary.total_equity, c.summary.total_float_pl,
                              c.summary.peak, c.summary.online_count),
              std::make_tuple(3000.0, 2500.0, -500.0, 5000.0, 2));
    EXPECT_DOUBLE_EQ(c.summary.current_drawdown, 0.5);

    EXPECT_FALSE(os::exists(command_of(1)));
    EXPECT_FALSE(os::exists(command_of(2)));
    EXPECT_FALSE(os::exists(event_log_path()));
    EXPECT_EQ(machine().read(risk_guard_path()), saved);
}

TEST_F(RiskGuardTest, ArmedGuardFiresOnceOnLiveReportersLogsAndDisarms) {
    add_row(1);
    add_row(2);
    add_row(3);         // its reporter has gone silent
    add_row(4, false);  // left out of the ledger's work
    report(1, 1000, 700, -300);
    report(2, 2000, 1750, -250);
    report(3, 5000, 4000, -1000, 16);
    report(4, 900, 800, -100);
    RiskGuard guard = guard_with(settings(500, 0, 777, true));

    const RiskGuardCheck c = guard.check(cfg, NOW);
    EXPECT_TRUE(c.fired);
    EXPECT_EQ(c.problem, "");
    EXPECT_EQ(c.written, (std::map<int, bool>{{1, true}, {2, true}}));
    for (int n : {1, 2})
        EXPECT_EQ(machine().read(command_of(n)),
                  R"({"disable_all_autotrade": true, "close_all_by_magic": true, "target_magic": 777})")
            << n;
    EXPECT_FALSE(os::exists(command_of(3))) << "a silent reporter gets no command";
    EXPECT_FALSE(os::exists(command_of(4))) << "a disabled row gets no command";

    EXPECT_FALSE(guard.settings().armed);
    EXPECT_FALSE(load_risk_guard().settings.armed) << "disarmed on disk too";
    EXPECT_EQ(load_risk_guard().settings, settings(500, 0, 777, false)) << "the limits stay";

    const std::string line =
        "2027-01-15 16:00:00  整机风控触发：整机浮动盈亏 -550.00 低于阈值 -500.00。余额 3000.00，净值 "
        "2450.00，浮动盈亏 -550.00，峰值 2450.00，回撤 0.00%，在线报告 2 "
        "个。已发送：关闭自动交易，平仓魔术号 "
        "777。已写入：#1(5001) #2(5002)；写入失败：无。风控已自动停用。\r\n";
    EXPECT_EQ(log_text(), line);

    // Still crossed, ten checks later: nothing more happens.
    take_commands();
    for (int i = 1; i <= 10; ++i) {
        const RiskGuardCheck again = guard.check(cfg, NOW + i);
        EXPECT_TRUE(again.crossed);
        EXPECT_FALSE(again.fired);
    }
    EXPECT_FALSE(os::exists(command_of(1)));
    EXPECT_EQ(log_text(), line);
    // Nor after a restart of the console.
    EXPECT_FALSE(RiskGuard().check(cfg, NOW + 20).fired);
}

TEST_F(RiskGuardTest, EachNewCrossingWhileArmedActsOnce) {
    add_row(1);
    RiskGuard guard = guard_with(settings(500, 0, std::nullopt, true));
    // The equity moves: inside, across, back, across again.
    const struct {
        double floating;
        bool armed_before;
        bool fires;
    } steps[] = {
        {-100, true, false},  {-499.99, true, false}, {-500, true, true}, {-800, false, false},
        {-200, false, false}, {-200, true, false},    {-650, true, true}, {-650, false, false},
    };
    int step = 0;
    for (const auto& s : steps) {
        ++step;
        // The trader arms again where the step says so.
        if (s.armed_before && !guard.settings().armed) {
            RiskGuardSettings armed = guard.settings();
            armed.armed = true;
            ASSERT_TRUE(guard.update(armed).ok());
        }
        EXPECT_EQ(guard.settings().armed, s.armed_before) << step;
        report(1, 10000, 10000 + s.floating, s.floating);
        take_commands();
        const RiskGuardCheck c = guard.check(cfg, NOW);
        EXPECT_EQ(c.fired, s.fires) << step;
        EXPECT_EQ(os::exists(command_of(1)), s.fires) << step;
        EXPECT_EQ(guard.settings().armed, s.armed_before && !s.fires) << step;
        if (s.fires) {
            EXPECT_EQ(machine().read(command_of(1)),
                      R"({"disable_all_autotrade": true, "close_all_by_magic": false, "target_magic": -1})");
        }
    }
    // Two firings, two lines; each says nothing was closed.
    const std::string log = log_text();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
    EXPECT_NE(log.find("低于阈值 -500.00"), std::string::npos);
    EXPECT_NE(log.find("已发送：关闭自动交易，不平仓"), std::string::npos);
}

TEST_F(RiskGuardTest, DrawdownLimitIsJudgedAgainstTheStoredPeak) {
    add_row(1);
    add_row(2);
    const struct {
        const char* what;
        double equity2;
        double limit_pct;
        bool fires;
    } cases[] = {
        {"10 % against 10 %", 400, 10, false},
        {"10 % against 9 %", 400, 9, true},
        {"limit off", 100, 0, false},
    };
    for (const auto& c : cases) {
        machine().write(global_peak_path(), "1000");
        report(1, 500, 500, 0);
        report(2, 500, c.equity2, 0);
        take_commands();
        RiskGuard guard = guard_with(settings(0, c.limit_pct, std::nullopt, true));
        const RiskGuardCheck check = guard.check(cfg, NOW);
        EXPECT_EQ(check.fired, c.fires) << c.what;
        EXPECT_EQ(guard.settings().armed, !c.fires) << c.what;
        if (c.fires) {
            EXPECT_EQ(check.reason, "整机回撤 10.00% 超过阈值 9.00%");
            EXPECT_NE(check.report.find("峰值 1000.00，回撤 10.00%"), std::string::npos) << check.report;
        }
    }
}

// A terminal whose reporter has gone silent is missing from the total equity, which
// would read as a drawdown: the drawdown waits for the whole picture, the floor does not.
TEST_F(RiskGuardTest, SilentReportersKeepTheDrawdownFromBeingJudged) {
    add_row(1);
    add_row(2);
    add_row(3);  // never ran a reporter: not missed
    report(1, 1000, 1000, 0);
    report(2, 1000, 1000, 0, 16);
    machine().write(global_peak_path(), "2000");
    RiskGuard guard = guard_with(settings(0, 10, 777, true));

    RiskGuardCheck c = guard.check(cfg, NOW);
    EXPECT_DOUBLE_EQ(c.summary.current_drawdown, 0.5);
    EXPECT_EQ(c.silent, (std::vector<int>{2}));
    EXPECT_FALSE(c.crossed) << c.reason;
    EXPECT_FALSE(c.fired);
    EXPECT_TRUE(guard.settings().armed);
    EXPECT_FALSE(os::exists(command_of(1)));
    EXPECT_EQ(
        silent_text(c.silent),
        "回撤暂不判定：MT5-2 的报告已停止更新，其净值不在合计中；不再使用的终端请按「峰值重置为当前净值」");

    // The floor is judged all the same.
    RiskGuard floor = guard_with(settings(500, 10, std::nullopt, true));
    report(1, 1000, 400, -600);
    c = floor.check(cfg, NOW);
    EXPECT_TRUE(c.fired);
    EXPECT_EQ(c.written, (std::map<int, bool>{{1, true}}));
    take_commands();

    // Terminal 2 reports again with the loss: now the drawdown counts.
    guard = guard_with(settings(0, 10, 777, true));
    report(1, 1000, 850, 0);
    report(2, 1000, 850, 0);
    c = guard.check(cfg, NOW);
    EXPECT_TRUE(c.silent.empty());
    EXPECT_TRUE(c.fired) << "1700 of a peak of 2000: a drawdown of 15 %";
    EXPECT_EQ(c.written, (std::map<int, bool>{{1, true}, {2, true}}));
}

// No reporter has ever written: the total is 0 against a stored peak, and with nobody to
// command the guard holds, armed, until a reporter is alive.
TEST_F(RiskGuardTest, WithoutALiveReporterTheGuardHoldsAndStaysArmed) {
    add_row(1);
    add_row(2);
    machine().write(global_peak_path(), "2000");
    RiskGuard guard = guard_with(settings(0, 50, 777, true));

    const RiskGuardCheck c = guard.check(cfg, NOW);
    EXPECT_TRUE(c.crossed) << "no reporter alive reads as a full drawdown";
    EXPECT_TRUE(c.held);
    EXPECT_FALSE(c.fired);
    EXPECT_TRUE(guard.settings().armed);
    EXPECT_TRUE(load_risk_guard().settings.armed);
    EXPECT_FALSE(os::exists(command_of(1)));
    EXPECT_FALSE(os::exists(event_log_path()));

    // One reporter starts while the drawdown holds: now it acts, on that one only.
    report(2, 1000, 500, -500);
    const RiskGuardCheck back = guard.check(cfg, NOW);
    EXPECT_TRUE(back.fired);
    EXPECT_EQ(back.written, (std::map<int, bool>{{2, true}}));
    EXPECT_FALSE(os::exists(command_of(1)));
}

// A while after firing, the guard looks which reporters took their command and logs it
// once: a trader sees afterwards which terminals acted.
TEST_F(RiskGuardTest, ReceiptSaysWhichReportersTookTheCommand) {
    add_row(1);
    add_row(2);
    report(1, 1000, 400, -600);
    report(2, 1000, 1000, 0);
    RiskGuard guard = guard_with(settings(500, 0, std::nullopt, true));
    ASSERT_TRUE(guard.check(cfg, NOW).fired);
    // Reporter 1 takes its command; reporter 2 has stopped reading.
    ASSERT_TRUE(os::remove_file(command_of(1)));

    EXPECT_TRUE(guard.check(cfg, NOW + RISK_RECEIPT_WAIT - 1).receipt.empty()) << "too early to tell";
    const RiskGuardCheck later = guard.check(cfg, NOW + RISK_RECEIPT_WAIT);
    EXPECT_EQ(later.receipt, "整机风控回执：已取走命令：#1(5001)；仍未取走：#2(5002)。");
    EXPECT_TRUE(guard.check(cfg, NOW + RISK_RECEIPT_WAIT + 5).receipt.empty()) << "told once";
    const std::string log = log_text();
    EXPECT_NE(log.find("  整机风控触发："), std::string::npos) << log;
    EXPECT_NE(log.find("  整机风控回执：已取走命令：#1(5001)；仍未取走：#2(5002)。\r\n"), std::string::npos)
        << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << log;
}

TEST_F(RiskGuardTest, FailuresAreNamedInTheLogAndTheGuardStillDisarms) {
    add_row(1);
    add_row(2);
    report(1, 1000, 400, -600);
    report(2, 1000, 1000, 0);
    machine().mkdir(command_of(2));  // its command cannot be written
    RiskGuard guard = guard_with(settings(500, 0, 42, true));
    ASSERT_TRUE(os::set_readonly(risk_guard_path(), true));

    const RiskGuardCheck c = guard.check(cfg, NOW);
    EXPECT_TRUE(c.fired);
    EXPECT_EQ(c.written, (std::map<int, bool>{{1, true}, {2, false}}));
    EXPECT_NE(c.problem.find("停用状态未能保存"), std::string::npos) << c.problem;
    const std::string log = log_text();
    EXPECT_NE(log.find("已写入：#1(5001)；写入失败：#2(5002)。"), std::string::npos) << log;
    EXPECT_NE(log.find("停用状态未能保存"), std::string::npos) << log;

    // Disarmed for the rest of the session all the same.
    take_commands();
    EXPECT_FALSE(guard.check(cfg, NOW + 5).fired);
    EXPECT_FALSE(os::exists(command_of(1)));
    ASSERT_TRUE(os::set_readonly(risk_guard_path(), false));
}

// Running terminals with the reporter expert: the guard's command reaches them and they
// carry it out; a terminal that has stopped is left alone.
TEST_F(RiskGuardTest, RunningReportersCarryOutTheGuardsCommand) {
    // Floating -500 on EURUSD (magic 777) and +20 on XAUUSD (another magic).
    const std::string account =
        Json{
            {"balance", 10000.0},
            {"symbols",
             {{{"name", "EURUSD"}, {"bid", 1.1}, {"ask", 1.1002}},
              {{"name", "XAUUSD"},
               {"bid", 2000.0},
               {"ask", 2000.5},
               {"contract_size", 100},
               {"point", 0.01}}}},
            {"positions",
             {{{"ticket", 11},
               {"symbol", "EURUSD"},
               {"volume", 1.0},
               {"type", "buy"},
               {"open_price", 1.105},
               {"magic", 777}},
              {{"ticket", 12},
               {"symbol", "XAUUSD"},
               {"volume", 0.1},
               {"type", "buy"},
               {"open_price", 1998.0},
               {"magic", 5}}}},
        }
            .dump();
    standin::TerminalSpec wanted;
    wanted.expert = "krv_reporter";
    wanted.account_json = account;
    std::vector<std::string> exes;
    for (int n = 1; n <= 2; ++n) {
        wanted.login = 5000 + n;
        exes.push_back(standin::make_portable_terminal("D:\\MT5-" + std::to_string(n), wanted));
        add_row(n);
    }
    standin::RunningTerminal one(exes[0], true);
    standin::RunningTerminal two(exes[1], true);
    KRV_ASSERT_EVENTUALLY(read_reporter(cfg, 1).has_value() && read_reporter(cfg, 2).has_value());
    // Terminal 2 stops; its last status goes stale.
    two.kill();
    ASSERT_TRUE(os::set_mtime(status_of(2), os::now() - 60));

    RiskGuard guard = guard_with(settings(400, 0, 777, true));
    const RiskGuardCheck c = guard.check(cfg, os::now());
    ASSERT_TRUE(c.fired) << c.reason;
    EXPECT_NEAR(c.summary.total_float_pl, -480.0, 1e-6);
    EXPECT_EQ(c.written, (std::map<int, bool>{{1, true}}));
    EXPECT_FALSE(os::exists(command_of(2)));

    KRV_ASSERT_EVENTUALLY(!os::exists(command_of(1))) << "the reporter took the command";
    ASSERT_TRUE(one.wait_rounds());
    const auto status = read_reporter(cfg, 1);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ((*status)["terminal"]["algo_trade_allowed"], false);
    ASSERT_EQ((*status)["orders"].size(), 1u) << "the position of magic 777 was closed";
    EXPECT_EQ((*status)["orders"][0]["magic"], 5);

    // The loss is gone with the position; the guard stays disarmed.
    const RiskGuardCheck after = guard.check(cfg, os::now());
    EXPECT_FALSE(after.crossed);
    EXPECT_FALSE(after.fired);
    // The running reporter took its command: the receipt names it.
    const RiskGuardCheck receipt = guard.check(cfg, os::now() + RISK_RECEIPT_WAIT);
    EXPECT_EQ(receipt.receipt, "整机风控回执：已取走命令：#1(5001)；仍未取走：无。");
}

}  // namespace
}  // namespace krv
