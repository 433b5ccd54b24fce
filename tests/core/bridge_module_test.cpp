// The bridge end to end on the stand-in: the shipped helper script under Debian's
// python3, with a fake of the terminal's integration module (tests/bridge/MetaTrader5)
// driven by a scenario file, through the real transport and the core's read_status and
// close_positions. The fake logs every call it gets, so the tests see what reached the
// module: the attach's arguments, the deal span, each trade request.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "krv_client_bridge/bridge_client.h"
#include "krv_client_bridge/helper_command.h"
#include "krv_core/base/terminal_files.h"
#include "krv_core/base/winpath.h"
#include "krv_core/discovery/process_state.h"
#include "krv_core/expert/client_reading.h"
#include "krv_core/expert/command_channel.h"
#include "krv_core/os/files.h"
#include "krv_core/os/process.h"
#include "krv_core/os/system.h"
#include "krv_core/records/ledger.h"
#include "tests/core/fake_clock.h"
#include "tests/core/result_compare.h"
#include "tests/support/test_machine.h"

namespace krv {
namespace {

using nlohmann::json;

// 2024-03-05 02:00:00 UTC; Beijing midnight was 10 hours before.
constexpr std::int64_t WALL = 1709604000;
constexpr std::int64_t BEIJING_MIDNIGHT = WALL - 10 * 3600;
// The fake server runs at UTC+2: its ticks say so.
constexpr std::int64_t OFFSET = 7200;
constexpr std::int64_t THRESHOLD = BEIJING_MIDNIGHT + OFFSET;

BridgeLimits test_limits() {
    BridgeLimits limits;
    limits.greeting_ms = 20000;  // Python's start on a busy machine
    limits.module_timeout_ms = 300;
    limits.attach_margin_ms = 1500;
    limits.call_ms = 1500;
    limits.detach_ms = 2000;
    return limits;
}

// The helper's command: Debian's python3 and the given copy of the script.
HelperChoice python_helper(const std::string& script) {
    HelperChoice choice;
    choice.command = {"Z:\\usr\\bin\\python3", {"-B", script}};
    return choice;
}

class BridgeModuleTest : public test::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        const std::string dir = os::temp_dir();
        static int next = 0;
        const std::string tag = std::to_string(::getpid()) + "-" + std::to_string(++next);
        scenario_file_ = dir + "\\krv-mt5-scenario-" + tag + ".json";
        // A copy of the script of this test's own name, so that the helpers of tests
        // running side by side are told apart by their command lines.
        script_name_ = "krv_bridge-" + tag + ".py";
        script_ = winpath::join(dir, script_name_);
        const auto shipped =
            os::read_file(winpath::join(winpath::parent(os::exe_path()), std::string(HELPER_SCRIPT)));
        ASSERT_TRUE(shipped) << "the helper script beside the tests";
        ASSERT_TRUE(os::write_file(script_, *shipped).ok());
        log_file_ = dir + "\\krv-mt5-log-" + tag + ".txt";
        saved_ = {os::get_env("PYTHONPATH"), os::get_env("KRV_FAKE_MT5_SCENARIO"),
                  os::get_env("KRV_FAKE_MT5_LOG")};
        os::set_env("PYTHONPATH", std::string(KRV_FAKE_MT5_DIR));
        os::set_env("KRV_FAKE_MT5_SCENARIO", os::host_path(scenario_file_));
        os::set_env("KRV_FAKE_MT5_LOG", os::host_path(log_file_));
        scenario(json::object());
        dir_ = "D:\\MT5-1";
        machine().write(winpath::join(dir_, TERM_EXE), "MZ");
    }

    void TearDown() override {
        EXPECT_EQ(helpers_running(), 0) << "a helper outlived its call";
        os::set_env("PYTHONPATH", saved_[0]);
        os::set_env("KRV_FAKE_MT5_SCENARIO", saved_[1]);
        os::set_env("KRV_FAKE_MT5_LOG", saved_[2]);
        static_cast<void>(os::remove_file(scenario_file_));
        static_cast<void>(os::remove_file(log_file_));
        static_cast<void>(os::remove_file(script_));
        held_.reset();
        MachineTest::TearDown();
    }

    void scenario(const json& s) {
        ASSERT_TRUE(os::write_file(scenario_file_, s.dump()).ok());
        static_cast<void>(os::remove_file(log_file_));
    }

    // The terminal D:\MT5-1 runs: its log is held as a running terminal holds it.
    void run() {
        machine().mkdir(winpath::join(dir_, LOGS_DIR));
        held_ = os::hold_file(winpath::join(dir_, LOGS_DIR, "20240305.log"));
        ASSERT_TRUE(held_);
    }

    // The module's calls of that name, in order, with their arguments.
    std::vector<json> calls(const std::string& name) {
        std::vector<json> out;
        const auto text = os::read_file(log_file_);
        if (!text)
            return out;
        std::istringstream in(*text);
        std::string line;
        while (std::getline(in, line)) {
            const json call = json::parse(line);
            if (call["call"] == name)
                out.push_back(call["args"]);
        }
        return out;
    }

    int helpers_running() const {
        int n = 0;
        if (const auto all = os::list_processes()) {
            for (const auto& p : *all)
                n += p.command_line.find(script_name_) != std::string::npos ? 1 : 0;
        }
        return n;
    }

    std::optional<AccountStatus> read() { return read_status(cfg, 1, readings); }
    Result close(std::string_view cmd) { return close_positions(cfg, 1, readings, cmd); }

    std::string dir_;
    Config cfg{Config::NoLoad{}};  // no rows: terminal 1 lives in D:\MT5-1, portable
    test::FakeClock clock;         // wall: WALL
    ProcessSnapshots snapshots{clock.clock()};
    std::string script_name_;
    std::string script_;
    BridgeTransport bridge{[this] { return python_helper(script_); }, test_limits()};
    ClientReadings readings{[this] { return bridge.make_client(); }, clock.clock(), snapshots};

    std::string log_file_;

private:
    std::string scenario_file_;
    std::vector<std::optional<std::string>> saved_;
    std::unique_ptr<os::HeldFile> held_;
};

json tick_at(std::int64_t time, double bid, double ask) {
    return {{"time", time}, {"bid", bid}, {"ask", ask}};
}

json deal(std::int64_t time, int type, int entry, double profit, double commission = 0, double swap = 0,
          double fee = 0) {
    return {{"time", time}, {"type", type}, {"entry", entry}, {"profit", profit}, {"commission", commission},
            {"swap", swap}, {"fee", fee}};
}

json position(std::int64_t ticket, const std::string& symbol, double volume, int type) {
    return {{"ticket", ticket}, {"symbol", symbol}, {"volume", volume}, {"type", type}};
}

TEST_F(BridgeModuleTest, AnOnlineTerminalIsReadThroughTheModule) {
    scenario({
        {"account", {{"login", 7001}, {"balance", 1000.5}, {"equity", 1012.254}, {"profit", 11.75}}},
        {"symbols", {"XAUUSD", "EURUSD"}},
        {"ticks", {{"EURUSD", tick_at(WALL + OFFSET, 1.1, 1.2)}}},
        {"deals",
         {
             deal(THRESHOLD, DEAL_TYPE_SELL, DEAL_ENTRY_OUT, 10, -1, -0.5,
                  -7),  // at the threshold: counts, not its fee
             deal(THRESHOLD - 1, DEAL_TYPE_BUY, DEAL_ENTRY_OUT, 1000),     // yesterday on the server
             deal(THRESHOLD + 60, DEAL_TYPE_BUY, DEAL_ENTRY_IN, 500),      // opening
             deal(THRESHOLD + 70, DEAL_TYPE_BALANCE, DEAL_ENTRY_IN, 300),  // a deposit
             deal(THRESHOLD + 80, DEAL_TYPE_BUY, DEAL_ENTRY_INOUT, 2.25),
             deal(THRESHOLD + 90, DEAL_TYPE_SELL, DEAL_ENTRY_OUT_BY, -4),
         }},
    });
    run();
    const auto st = read();
    ASSERT_TRUE(st);
    const AccountStatus expected{
        {"login", "7001"},   {"balance", "1000.50"}, {"equity", "1012.25"}, {"pnl", "11.75"},
        {"day_pnl", "6.75"}, {"basket", ""},         {"dir", ""},           {"paused", "0"},
    };
    EXPECT_EQ(*st, expected);

    // One attach to the terminal's own program, portable, with the module's time-out,
    // and no account or password: the terminal's saved account is used.
    const auto inits = calls("initialize");
    ASSERT_EQ(inits.size(), 1u);
    EXPECT_EQ(inits[0]["path"], "D:\\MT5-1\\terminal64.exe");
    EXPECT_EQ(inits[0]["portable"], true);
    EXPECT_EQ(inits[0]["timeout"], 300);
    EXPECT_FALSE(inits[0].contains("login"));
    EXPECT_FALSE(inits[0].contains("password"));
    // The probe stopped at the first symbol with a tick; the deal span lies on the
    // server's clock.
    EXPECT_EQ(calls("symbol_info_tick").size(), 2u);
    const auto spans = calls("history_deals_get");
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(spans[0]["date_from"], WALL + OFFSET - 86400);
    EXPECT_EQ(spans[0]["date_to"], WALL + OFFSET + 3600);
    EXPECT_EQ(calls("shutdown").size(), 1u);

    // Read again within 30 seconds: the cache answers, nothing attaches.
    clock.mono += 29.9;
    EXPECT_EQ(read(), st);
    EXPECT_EQ(calls("initialize").size(), 1u);
}

TEST_F(BridgeModuleTest, AnOfflineTerminalIsNeverAttached) {
    scenario({{"account", {{"login", 7001}, {"balance", 1}, {"equity", 1}, {"profit", 0}}}});
    EXPECT_EQ(read(), std::nullopt);
    EXPECT_TRUE(calls("initialize").empty());
}

TEST_F(BridgeModuleTest, WhatTheModuleGivesAsNoneOrAsNothing) {
    const json account = {{"login", 7001}, {"balance", 100}, {"equity", 90}, {"profit", -10}};
    const struct {
        const char* what;
        json scenario;
        std::optional<std::string> day_pnl;  // absent: no reading at all
        std::int64_t deals_from;             // the span's start: it shows the offset found
    } cases[] = {
        {"no account", {{"account", nullptr}}, std::nullopt, 0},
        {"no deals, and the module says it worked",
         {{"account", account}, {"deals", json::array()}},
         "0.00",
         WALL + 10800 - 86400},
        {"the deal history failed",
         {{"account", account}, {"deals", nullptr}, {"none_error", {-1, "Terminal: Call failed"}}},
         std::nullopt,
         WALL + 10800 - 86400},
        {"no symbol list: the default offset",
         {{"account", account},
          {"symbols", nullptr},
          {"none_error", {-1, "Terminal: Call failed"}},
          {"deals", {deal(WALL + 10800 - 60, DEAL_TYPE_BUY, DEAL_ENTRY_IN, 5)}}},
         "0.00",
         WALL + 10800 - 86400},
        {"no symbol has a tick: the default offset",
         {{"account", account}, {"symbols", {"EURUSD", "XAUUSD"}}},
         "0.00",
         WALL + 10800 - 86400},
        {"a tick at time 0 is passed over",
         {{"account", account},
          {"symbols", {"EURUSD", "XAUUSD"}},
          {"ticks", {{"EURUSD", tick_at(0, 1, 1)}, {"XAUUSD", tick_at(WALL - 3600, 1, 1)}}}},
         "0.00",
         WALL - 3600 - 86400},
    };
    run();
    for (const auto& c : cases) {
        scenario(c.scenario);
        clock.mono += 31;  // past the cache
        const auto st = read();
        if (!c.day_pnl) {
            EXPECT_EQ(st, std::nullopt) << c.what;
        } else {
            ASSERT_TRUE(st) << c.what;
            EXPECT_EQ(st->at("day_pnl"), *c.day_pnl) << c.what;
        }
        const auto spans = calls("history_deals_get");
        if (c.deals_from != 0) {
            ASSERT_EQ(spans.size(), 1u) << c.what;
            EXPECT_EQ(spans[0]["date_from"], c.deals_from) << c.what;
        }
        EXPECT_EQ(calls("shutdown").size(), 1u) << c.what << ": detached also after a failure";
    }
}

TEST_F(BridgeModuleTest, AFailedInitializeReadsAsNothingAndClosesWithConnectFailed) {
    run();
    for (const json& error :
         {json{-10003, "IPC initialize failed, MetaTrader 5 x64 not found"}, json{-10005, "IPC timeout"}}) {
        scenario({{"initialize", error}});
        clock.mono += 31;
        EXPECT_EQ(read(), std::nullopt) << error;
        // The terminal's own failure: nothing to tell about the interface as a whole.
        EXPECT_EQ(readings.interface_problem(), std::nullopt) << error;
        EXPECT_EQ(close("close_all"), (Result{false, "连接终端失败"})) << error;
        EXPECT_TRUE(calls("account_info").empty()) << error;
        EXPECT_TRUE(calls("positions_get").empty()) << error;
    }
}

TEST_F(BridgeModuleTest, AModuleAttachedToAnotherTerminalIsRefused) {
    scenario({{"terminal_path", "D:\\MT5-2"},
              {"positions", {position(1, "EURUSD", 0.1, POSITION_TYPE_BUY)}},
              {"ticks", {{"EURUSD", tick_at(WALL, 1, 1)}}}});
    run();
    EXPECT_EQ(read(), std::nullopt);
    EXPECT_EQ(close("close_all"), (Result{false, "连接终端失败"}));
    EXPECT_TRUE(calls("account_info").empty());
    EXPECT_TRUE(calls("order_send").empty());
    EXPECT_EQ(calls("shutdown").size(), 2u);
}

TEST_F(BridgeModuleTest, TheTerminalsFolderIsComparedAsAWindowsFolder) {
    scenario({{"terminal_path", "d:/mt5-1/"}});
    run();
    EXPECT_TRUE(read());
}

TEST_F(BridgeModuleTest, AModuleThatCannotBeImportedIsToldAndNotTriedAgainForAWhile) {
    scenario({{"import_error", true}});
    run();
    EXPECT_EQ(read(), std::nullopt);
    EXPECT_EQ(readings.interface_problem(), std::string(NO_MODULE));
    EXPECT_EQ(close("close_all"), (Result{false, "连接终端失败"}));
    EXPECT_EQ(readings.interface_problem(), std::string(NO_MODULE));
    EXPECT_EQ(calls("import").size(), 1u) << "the verdict stands: no second helper";
}

TEST_F(BridgeModuleTest, ClosingSendsOneRequestPerPositionAndCountsOnlyTheDoneOnes) {
    scenario({
        {"positions",
         {
             position(11, "EURUSD", 0.1, POSITION_TYPE_BUY),
             position(12, "EURUSD", 0.25, POSITION_TYPE_SELL),
             position(13, "XAUUSD", 1, POSITION_TYPE_BUY),  // no tick: passed over
             position(14, "EURUSD", 0.3, POSITION_TYPE_BUY),
             position(15, "EURUSD", 0.4, POSITION_TYPE_SELL),
         }},
        {"ticks", {{"EURUSD", tick_at(WALL + OFFSET, 1.1, 1.2)}}},
        {"send_by_ticket", {{"14", 10004}, {"15", "none"}}},
    });
    EXPECT_EQ(close("close_mart"), (Result{true, "已平 2 笔持仓"}));
    const auto sent = calls("order_send");
    ASSERT_EQ(sent.size(), 4u);
    const json first = {{"action", TRADE_ACTION_DEAL},
                        {"symbol", "EURUSD"},
                        {"volume", 0.1},
                        {"type", ORDER_TYPE_SELL},
                        {"position", 11},
                        {"price", 1.1},
                        {"deviation", 20},
                        {"magic", 0},
                        {"comment", "多开器平仓"},
                        {"type_time", ORDER_TIME_GTC},
                        {"type_filling", ORDER_FILLING_IOC}};
    EXPECT_EQ(sent[0]["request"], first);
    EXPECT_EQ(sent[1]["request"]["type"], ORDER_TYPE_BUY);
    EXPECT_EQ(sent[1]["request"]["price"], 1.2);
    EXPECT_EQ(sent[1]["request"]["volume"], 0.25);
    EXPECT_EQ(sent[2]["request"]["position"], 14);
    EXPECT_EQ(sent[3]["request"]["position"], 15);
    // Closing has no online guard: the module is attached to a terminal not running.
    EXPECT_EQ(calls("initialize").size(), 1u);
    EXPECT_EQ(calls("shutdown").size(), 1u);
}

TEST_F(BridgeModuleTest, ClosingOneSideAndTheEmptyCases) {
    const json ticks = {{"EURUSD", tick_at(WALL, 1.1, 1.2)}};
    const json buys = {position(1, "EURUSD", 0.1, POSITION_TYPE_BUY),
                       position(2, "EURUSD", 0.2, POSITION_TYPE_BUY)};
    const struct {
        const char* what;
        json scenario;
        std::string_view cmd;
        Result result;
        std::size_t sent;
    } cases[] = {
        {"the long side", {{"positions", buys}, {"ticks", ticks}}, "close_long", {true, "已平 2 笔持仓"}, 2},
        {"the short side of an account holding only buys",
         {{"positions", buys}, {"ticks", ticks}},
         "close_short",
         {true, "已平 0 笔持仓"},
         0},
        {"no positions, the module says none", {{"positions", nullptr}}, "close_all", {true, "无持仓"}, 0},
        {"no positions, the module gives nothing",
         {{"positions", json::array()}},
         "close_all",
         {true, "无持仓"},
         0},
    };
    for (const auto& c : cases) {
        scenario(c.scenario);
        EXPECT_EQ(close(c.cmd), c.result) << c.what;
        EXPECT_EQ(calls("order_send").size(), c.sent) << c.what;
        EXPECT_EQ(calls("shutdown").size(), 1u) << c.what;
    }
}

TEST_F(BridgeModuleTest, ATerminalFolderWithoutItsProgramIsNoTerminal) {
    ASSERT_TRUE(os::remove_file(winpath::join(dir_, TERM_EXE)).ok());
    run();
    EXPECT_EQ(close("close_all"), (Result{false, "终端不存在"}));
    EXPECT_EQ(read(), std::nullopt);
    EXPECT_FALSE(os::exists(log_file_)) << "no helper was started";
}

TEST_F(BridgeModuleTest, AHangingModuleIsGivenUpOnAndTheHelperEnded) {
    const struct { const char* hang_in; } cases[] = {{"account_info"}, {"history_deals_get"}, {"initialize"}};
    run();
    for (const auto& c : cases) {
        json s = {{"positions", {position(1, "EURUSD", 0.1, POSITION_TYPE_BUY)}},
                  {"ticks", {{"EURUSD", tick_at(WALL, 1.1, 1.2)}}}};
        if (std::string(c.hang_in) == "initialize")
            s["initialize"] = "hang";
        else
            s["hang_in"] = c.hang_in;
        scenario(s);
        clock.mono += 31;
        EXPECT_EQ(read(), std::nullopt) << c.hang_in;
        EXPECT_EQ(helpers_running(), 0) << c.hang_in;
    }
    // A close whose positions never come fails as the interface broke off.
    scenario({{"hang_in", "positions_get"}});
    EXPECT_THROW(static_cast<void>(close("close_all")), BridgeFailure);
    EXPECT_EQ(helpers_running(), 0);
}

TEST_F(BridgeModuleTest, AHelperThatDiesInTheMiddleOfAClosingCountsNothingItDidNotConfirm) {
    scenario({
        {"positions",
         {position(1, "EURUSD", 0.1, POSITION_TYPE_BUY), position(2, "EURUSD", 0.2, POSITION_TYPE_BUY),
          position(3, "EURUSD", 0.3, POSITION_TYPE_BUY)}},
        {"ticks", {{"EURUSD", tick_at(WALL, 1.1, 1.2)}}},
        {"crash_on_send", 2},
    });
    try {
        const Result r = close("close_all");
        ADD_FAILURE() << "the close reported " << r.message;
    } catch (const BridgeFailure& e) {
        EXPECT_EQ(e.what(), std::string(HELPER_ENDED));
    }
    EXPECT_EQ(calls("order_send").size(), 2u) << "nothing was sent after the helper died";
    EXPECT_EQ(helpers_running(), 0);
    // The next close has a new helper.
    scenario({{"positions", {position(3, "EURUSD", 0.3, POSITION_TYPE_BUY)}},
              {"ticks", {{"EURUSD", tick_at(WALL, 1.1, 1.2)}}}});
    EXPECT_EQ(close("close_all"), (Result{true, "已平 1 笔持仓"}));
}

TEST_F(BridgeModuleTest, WhatTheModuleWritesToTheStandardOutputDoesNotBreakTheWire) {
    scenario({{"noise", true}, {"account", {{"login", 9}, {"balance", 5}, {"equity", 6}, {"profit", 1}}}});
    run();
    const auto st = read();
    ASSERT_TRUE(st);
    EXPECT_EQ(st->at("login"), "9");
}

// The interpreter choice, from the program's folder and the PATH.
class HelperCommandTest : public test::MachineTest {};

TEST_F(HelperCommandTest, TheSettingsFileThenPython3OnThePath) {
    const std::string app = machine().app_dir();
    const std::string script = winpath::join(app, std::string(HELPER_SCRIPT));
    // Without the script nothing can run.
    EXPECT_EQ(choose_helper_command(app).unavailable, NO_SCRIPT);
    machine().write(script, "# the helper");

    const auto saved = os::get_env("PATH");
    os::set_env("PATH", std::string("/usr/bin"));
    HelperChoice on_path = choose_helper_command(app);
    os::set_env("PATH", std::string("/nowhere"));
    HelperChoice nowhere = choose_helper_command(app);
    os::set_env("PATH", saved);
    ASSERT_TRUE(on_path.ok()) << on_path.unavailable;
    EXPECT_EQ(on_path.command.program, "Z:\\usr\\bin\\python3");
    EXPECT_EQ(on_path.command.args, (std::vector<std::string>{"-B", script}));
    EXPECT_EQ(nowhere.unavailable, NO_PYTHON);

    // A settings file beside the program names the interpreter, with a mark and a line
    // end as Notepad writes them.
    machine().write("D:\\Python311\\python.exe", "MZ");
    machine().write(winpath::join(app, std::string(PYTHON_SETTING_FILE)),
                    "\xEF\xBB\xBF  \"D:\\Python311\\python.exe\"\r\n");
    const HelperChoice configured = choose_helper_command(app);
    ASSERT_TRUE(configured.ok()) << configured.unavailable;
    EXPECT_EQ(configured.command.program, "D:\\Python311\\python.exe");
    // One that names nothing there is no Python, not a reason to take another one.
    machine().write(winpath::join(app, std::string(PYTHON_SETTING_FILE)), "D:\\Python39\\python.exe\r\n");
    EXPECT_EQ(choose_helper_command(app).unavailable, NO_PYTHON);
}

}  // namespace
}  // namespace krv
