#include "krv_core/expert/reporter.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "krv_core/expert/global_risk.h"

#include "krv_core/base/winpath.h"
#include "krv_core/os/files.h"
#include "krv_core/os/system.h"
#include "krv_core/records/ledger.h"
#include "krv_core/text/encoding.h"
#include "tests/core/reporter_paths.h"
#include "tests/support/test_machine.h"

namespace krv {
namespace {

using Json = nlohmann::json;
using test::command_of;
using test::files_of;
using test::status_of;


std::string status_json(double balance, double equity, double floating) {
    return Json{{"account", {{"balance", balance}, {"equity", equity}, {"floating_pl", floating}}}}.dump();
}

class ReporterTest : public test::MachineTest {
protected:
    // A ledger row for terminal n (D:\MT5-n).
    void add_row(int n, bool enabled = true) {
        Account row;
        row.term_index = n;
        row.login = std::to_string(5000 + n);
        row.server = "Server-" + std::to_string(n);
        row.enabled = enabled;
        cfg.accounts.push_back(row);
    }

    // The reporter of terminal n wrote its status age seconds ago.
    // Reporter files are judged at this fixed time, so their ages are exact.
    static constexpr double NOW = 1'800'000'000.0;

    void report(int n, std::string_view bytes, double age = 0) {
        machine().write(status_of(n), bytes);
        ASSERT_TRUE(os::set_mtime(status_of(n), NOW - age));
    }

    void store_peak(std::string_view text) { machine().write(global_peak_path(), text); }

    Config cfg{Config::NoLoad{}};
};

TEST_F(ReporterTest, StatusIsReadInEachEncodingAndRefusedOtherwise) {
    const std::string json = R"({"account": {"equity": 12.5}, "note": "多"})";
    const struct {
        const char* what;
        std::string bytes;
        bool parsed;
    } cases[] = {
        {"UTF-8", json, true},
        {"UTF-16LE with mark", text::encode(json, text::Encoding::utf16le), true},
        {"UTF-16BE with mark", text::encode(json, text::Encoding::utf16be), true},
        {"UTF-8 with mark", text::encode(json, text::Encoding::utf8_bom), false},
        {"white space only", " \r\n\t", false},
        {"cut short", json.substr(0, 20), false},
        {"not UTF-8", "{\"a\": \"\xC3\x28\"}", false},
        {"not an object", "[1, 2]", false},
    };
    for (const auto& c : cases) {
        report(1, c.bytes);
        const auto status = read_reporter(cfg, 1, 2, 0.0);
        ASSERT_EQ(status.has_value(), c.parsed) << c.what;
        if (status) {
            EXPECT_EQ((*status)["account"]["equity"], 12.5) << c.what;
        }
    }
    EXPECT_EQ(read_reporter(cfg, 2), std::nullopt) << "no file";
}

TEST_F(ReporterTest, LivenessIsFifteenSeconds) {
    EXPECT_FALSE(reporter_online(cfg, 1, NOW));
    report(1, "{}", 15);
    EXPECT_TRUE(reporter_online(cfg, 1, NOW)) << "15 s old still counts";
    report(1, "{}", 15.5);
    EXPECT_FALSE(reporter_online(cfg, 1, NOW));
    EXPECT_TRUE(reporter_online(cfg, 1, NOW, 20));
}

TEST_F(ReporterTest, CommandIsOneLineReplacedInOneStep) {
    const struct {
        bool disable;
        std::optional<std::int64_t> magic;
        const char* text;
    } cases[] = {
        {true, 777, R"({"disable_all_autotrade": true, "close_all_by_magic": true, "target_magic": 777})"},
        {false, std::nullopt,
         R"({"disable_all_autotrade": false, "close_all_by_magic": false, "target_magic": -1})"},
        {false, 0, R"({"disable_all_autotrade": false, "close_all_by_magic": true, "target_magic": 0})"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(write_reporter_cmd(cfg, 1, c.disable, c.magic));
        EXPECT_EQ(machine().read(command_of(1)), c.text);
    }
    // Nothing but the command is left behind.
    const auto entries = os::list_dir(files_of(1));
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ(entries->front().name, "control_command.json");
}

TEST_F(ReporterTest, CommandThatCannotBeWrittenSaysWhy) {
    machine().write("D:\\MT5-1\\MQL5", "");  // the files folder cannot be made
    machine().mkdir(command_of(2));          // the command file is a folder
    for (int n : {1, 2}) {
        const os::Status failed = write_reporter_cmd(cfg, n, true);
        EXPECT_FALSE(failed) << n;
        EXPECT_FALSE(failed.message.empty()) << n;
    }
    EXPECT_TRUE(os::is_dir(command_of(2)));
}

TEST_F(ReporterTest, CollectSumsLiveReportersOverEnabledRows) {
    add_row(1);
    add_row(2);
    add_row(3);
    add_row(4, false);
    add_row(5);
    report(1, R"({"account": {"balance": 1000, "equity": 950.5, "floating_pl": -49.5, "margin": 20,
                  "margin_free": 930.5}, "terminal": {"algo_trade_allowed": true},
                  "charts": [{"symbol": "EURUSD"}], "orders": [1, 2]})");
    report(2, R"({"terminal": {}, "account": {"equity": "lots"}})");  // online, nothing to add
    report(3, status_json(500, 500, 0), 16);                          // silent reporter
    report(4, status_json(700, 700, 0));                              // disabled row
    report(5, "{\"account\": {\"equi");                               // fresh but unreadable

    const GlobalRisk risk = collect_global_risk(cfg, NOW);
    ASSERT_EQ(risk.terminals.size(), 4u);
    EXPECT_FALSE(risk.terminals.contains(4));
    EXPECT_DOUBLE_EQ(risk.total_balance, 1000);
    EXPECT_DOUBLE_EQ(risk.total_equity, 950.5);
    EXPECT_DOUBLE_EQ(risk.total_float_pl, -49.5);

    const RiskTerminal& one = risk.terminals.at(1);
    EXPECT_EQ(std::tie(one.idx, one.login, one.server, one.online),
              std::make_tuple(1, std::string("5001"), std::string("Server-1"), true));
    EXPECT_EQ(std::make_tuple(one.margin, one.margin_free), std::make_tuple(20.0, 930.5));
    EXPECT_EQ(one.charts, Json::parse(R"([{"symbol": "EURUSD"}])"));
    EXPECT_EQ(one.orders, Json::parse("[1, 2]"));
    EXPECT_EQ(one.algo_trade_allowed, Json(true));

    for (int n : {2, 3, 5}) {
        const RiskTerminal& t = risk.terminals.at(n);
        EXPECT_EQ(t.online, n != 3) << n;
        EXPECT_EQ(std::make_tuple(t.balance, t.equity, t.float_pl, t.margin, t.margin_free),
                  std::make_tuple(0.0, 0.0, 0.0, 0.0, 0.0))
            << n;
        EXPECT_EQ(t.charts, Json::array()) << n;
        EXPECT_EQ(t.algo_trade_allowed, std::nullopt) << n;
    }
}

TEST_F(ReporterTest, TwoRowsOfOneTerminalCountItsMoneyOnce) {
    add_row(1);
    add_row(1);
    cfg.accounts[1].login = "later";
    report(1, status_json(100, 100, 0));
    const GlobalRisk risk = collect_global_risk(cfg, NOW);
    EXPECT_DOUBLE_EQ(risk.total_equity, 100);
    EXPECT_EQ(risk.terminals.at(1).login, "later");
}

TEST_F(ReporterTest, PeakFileRoundTripsAndDefaultsToZero) {
    EXPECT_EQ(get_global_peak(), 0);
    store_peak("not a number");
    EXPECT_EQ(get_global_peak(), 0);
    store_peak(" 1000.25\r\n");
    EXPECT_EQ(get_global_peak(), 1000.25);
    ASSERT_TRUE(set_global_peak(0.1 + 0.2).ok());
    EXPECT_EQ(get_global_peak(), 0.1 + 0.2);
}

TEST_F(ReporterTest, EvaluateJudgesFloorFirstThenDrawdown) {
    add_row(1);
    const struct {
        const char* what;
        double equity, floating;
        std::optional<std::string> stored;
        std::optional<double> max_day_loss, max_drawdown, peak;
        double drawdown, used_peak;
        std::string reason;  // empty: not triggered
        std::string stored_after;
    } cases[] = {
        {"drawdown equal to the limit", 900, 0, "1000", std::nullopt, 0.1, std::nullopt, 0.1, 1000, "",
         "1000"},
        {"drawdown above the limit", 900, 0, "1000", std::nullopt, 0.09, std::nullopt, 0.1, 1000,
         "整机回撤 10.00% 超过阈值 9.00%", "1000"},
        {"a new high is stored", 1100, 0, "1000", std::nullopt, 0.05, std::nullopt, 0, 1100, "", "1100.0"},
        {"both crossed: the floor", 900, -150, "1000", -100.0, 0.05, std::nullopt, 0.1, 1000,
         "整机浮动盈亏 -150.00 低于阈值 -100.00", "1000"},
        {"floor not strictly crossed", 900, -100, "1000", -100.0, std::nullopt, std::nullopt, 0.1, 1000, "",
         "1000"},
        {"the caller's peak", 900, 0, "5000", std::nullopt, 0.5, 1200.0, 0.25, 1200, "", "5000"},
        {"the caller's peak is raised and stored", 1300, 0, "5000", std::nullopt, 0.5, 1200.0, 0, 1300, "",
         "1300.0"},
        {"no peak yet", 0, 0, std::nullopt, std::nullopt, 0.5, std::nullopt, 0, 0, "", ""},
    };
    for (const auto& c : cases) {
        report(1, status_json(1000, c.equity, c.floating));
        ASSERT_TRUE(!os::exists(global_peak_path()) || os::remove_file(global_peak_path()));
        if (c.stored)
            store_peak(*c.stored);
        const GlobalRiskVerdict v = evaluate_global_risk(cfg, NOW, c.max_day_loss, c.max_drawdown, c.peak);
        EXPECT_NEAR(v.summary.current_drawdown, c.drawdown, 1e-12) << c.what;
        EXPECT_EQ(v.summary.peak, c.used_peak) << c.what;
        EXPECT_EQ(v.summary.total_equity, c.equity) << c.what;
        EXPECT_EQ(v.summary.online_count, 1) << c.what;
        EXPECT_EQ(v.triggered, !c.reason.empty()) << c.what;
        EXPECT_EQ(v.reason, c.reason) << c.what;
        EXPECT_EQ(os::read_file(global_peak_path()).value_or(""), c.stored_after) << c.what;
    }
}

TEST_F(ReporterTest, NoLiveReporterAgainstAStoredPeakIsFullDrawdown) {
    add_row(1);
    report(1, status_json(1000, 1000, 0), 60);
    store_peak("500");
    const GlobalRiskVerdict v = evaluate_global_risk(cfg, NOW, std::nullopt, 0.5);
    EXPECT_EQ(v.summary.online_count, 0);
    EXPECT_EQ(v.summary.total_equity, 0);
    EXPECT_EQ(v.summary.current_drawdown, 1);
    EXPECT_EQ(v.reason, "整机回撤 100.00% 超过阈值 50.00%");
}

TEST_F(ReporterTest, ActionCommandsEveryLiveEnabledReporter) {
    add_row(1);
    add_row(2);
    add_row(3, false);
    add_row(4);
    report(1, "{}");
    report(2, "{}", 30);
    report(3, "{}");
    report(4, "{}");
    machine().mkdir(command_of(4));  // cannot be replaced
    EXPECT_EQ(trigger_global_risk_action(cfg, NOW, true, 42), (std::map<int, bool>{{1, true}, {4, false}}));
    EXPECT_EQ(machine().read(command_of(1)),
              R"({"disable_all_autotrade": true, "close_all_by_magic": true, "target_magic": 42})");
    EXPECT_FALSE(os::exists(command_of(2)));
    EXPECT_FALSE(os::exists(command_of(3)));
}

}  // namespace
}  // namespace krv
