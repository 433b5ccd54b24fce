// The stand-in trading terminal, run as a real process on a test machine: its data
// folder, its held log, its login, its client interface and its experts.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "krv_core/base/terminal_files.h"
#include "krv_core/base/winpath.h"
#include "krv_core/expert/command_channel.h"
#include "krv_core/expert/command_channel_testing.h"
#include "krv_core/expert/reporter.h"
#include "krv_core/expert/terminal_client.h"
#include "krv_core/os/files.h"
#include "krv_core/os/process.h"
#include "krv_core/os/system.h"
#include "krv_core/records/ledger.h"
#include "krv_core/text/case.h"
#include "krv_core/text/encoding.h"
#include "standin/data_folder.h"
#include "standin/machine_builder.h"
#include "standin/window_settings.h"
#include "tests/support/test_machine.h"
#include "tests/support/wait.h"

namespace krv {
namespace {

using standin::RunningTerminal;
using standin::TerminalSpec;

constexpr std::int64_t DAY = 86400;

std::string decoded(const std::string& path) {
    auto bytes = os::read_file(path);
    return bytes ? text::decode_lenient(*bytes).text : std::string();
}

// The .log files in the data folder's MQL5\logs.
std::vector<std::string> logs_of(const std::string& data_dir) {
    std::vector<std::string> logs;
    const std::string dir = winpath::join(data_dir, LOGS_DIR);
    for (const auto& e : os::list_dir(dir).value_or(std::vector<os::DirEntry>{})) {
        if (text::ends_with_icase(e.name, LOG_EXT))
            logs.push_back(winpath::join(dir, e.name));
    }
    return logs;
}

std::int64_t utc_midnight() {
    const auto now = static_cast<std::int64_t>(std::floor(os::now()));
    return now - now % DAY;
}

// An account with exact figures on a server clock equal to UTC. At these prices the
// positions float +10.00 (11), +20.00 (12) and +50.00 (13); today's closing deals sum
// to 4.00 (ticket 2), ticket 3 closed yesterday.
std::string exact_account() {
    const std::int64_t m = utc_midnight();
    nlohmann::json doc = {
        {"balance", 10000.0},
        {"server_offset", 0},
        {"symbols",
         {{{"name", "EURUSD"}, {"bid", 1.1}, {"ask", 1.1002}},
          {{"name", "XAUUSD"}, {"bid", 2000.0}, {"ask", 2000.5}, {"contract_size", 100}, {"point", 0.01}},
          {{"name", "NOTICK"}, {"tick", false}}}},
        {"positions",
         {{{"ticket", 11}, {"symbol", "EURUSD"}, {"volume", 0.1}, {"type", "buy"}, {"open_price", 1.099}},
          {{"ticket", 12}, {"symbol", "EURUSD"}, {"volume", 0.2}, {"type", "sell"}, {"open_price", 1.1012}},
          {{"ticket", 13},
           {"symbol", "XAUUSD"},
           {"volume", 0.05},
           {"type", "buy"},
           {"open_price", 1990.0},
           {"magic", 777}}}},
        {"deals",
         {{{"ticket", 1}, {"time", m - 3 * DAY}, {"type", "balance"}, {"profit", 10000.0}},
          {{"ticket", 2},
           {"time", m + 1},
           {"type", "sell"},
           {"entry", "out"},
           {"profit", 5.0},
           {"commission", -1.0}},
          {{"ticket", 3}, {"time", m - 1}, {"type", "sell"}, {"entry", "out"}, {"profit", 100.0}},
          {{"ticket", 4}, {"time", m + 2}, {"type", "buy"}, {"entry", "in"}, {"profit", 0.0}}}},
    };
    return doc.dump();
}

TerminalSpec wanted(std::int64_t login, std::string expert = "",
                    std::optional<std::string> account_json = {}) {
    TerminalSpec s;
    s.login = login;
    s.expert = std::move(expert);
    s.account_json = std::move(account_json);
    return s;
}

class StandinTest : public test::MachineTest {
protected:
    // A ledger without rows: terminal n lives in D:\MT5-n.
    Config cfg{Config::NoLoad{}};
};

TEST(StandinDataFolder, IdFollowsTheFolderNotItsSpelling) {
    const std::string id = standin::data_folder_id("C:\\Program Files\\MetaTrader 5");
    ASSERT_EQ(id.size(), 32u);
    for (char c : id)
        EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << id;
    for (const char* same : {"c:\\program files\\metatrader 5", "C:/Program Files/MetaTrader 5/",
                             "C:\\Program Files\\\\MetaTrader 5\\"})
        EXPECT_EQ(standin::data_folder_id(same), id) << same;
    for (const char* other : {"C:\\Program Files\\MetaTrader 5 B", "D:\\Program Files\\MetaTrader 5"})
        EXPECT_NE(standin::data_folder_id(other), id) << other;
}

TEST_F(StandinTest, PortableTerminalHoldsItsLogUntilItEndsInOrder) {
    const std::string dir = "D:\\MT5-1";
    const std::string exe = standin::make_portable_terminal(dir, [] {
        TerminalSpec s = wanted(5001);
        s.server = "Demo-1";
        return s;
    }());
    // A quit request left from an earlier run must not end the next one.
    machine().write(winpath::join(dir, FILES_DIR, "standin_quit.txt"), "");

    RunningTerminal t(exe, true);
    EXPECT_EQ(t.data_dir(), dir);
    EXPECT_EQ(standin::ready_pid(dir), t.pid());
    for (std::string_view sub : {CONFIG_DIR, EXPERTS_DIR, FILES_DIR, LOGS_DIR, CHARTS_DIR})
        EXPECT_TRUE(os::is_dir(winpath::join(dir, sub))) << sub;
    const auto logs = logs_of(dir);
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_TRUE(os::file_locked(logs[0])) << "a running terminal holds its log";
    EXPECT_NE(decoded(logs[0]).find("authorized on Demo-1"), std::string::npos) << decoded(logs[0]);
    ASSERT_TRUE(t.wait_rounds()) << "the leftover quit request ended the terminal";

    t.quit();
    EXPECT_FALSE(os::file_locked(logs[0]));
    EXPECT_FALSE(standin::ready_pid(dir));
    EXPECT_NE(decoded(logs[0]).find("\texit\r\n"), std::string::npos) << decoded(logs[0]);
}

TEST_F(StandinTest, KilledTerminalLetsGoAndStartsAgainServing) {
    const std::string exe = standin::make_portable_terminal("D:\\MT5-1", wanted(5001));
    auto t = std::make_unique<RunningTerminal>(exe, true);
    const auto logs = logs_of("D:\\MT5-1");
    ASSERT_EQ(logs.size(), 1u);
    t->kill();
    EXPECT_FALSE(os::file_locked(logs[0])) << "an ended process holds nothing";

    RunningTerminal again(exe, true);
    auto client = make_terminal_client();
    ASSERT_TRUE(client->attach(exe, true));
    auto info = client->account_info();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->login, 5001);
    client->detach();
    EXPECT_EQ(standin::ready_pid("D:\\MT5-1"), again.pid()) << "attaching found the running terminal";
}

TEST_F(StandinTest, InstalledTerminalKeepsItsDataUnderAppData) {
    const std::string program_dir = "C:\\Program Files\\MetaTrader 5";
    standin::place_program_files(program_dir);
    const std::string exe = winpath::join(program_dir, TERM_EXE);

    RunningTerminal t(exe, false);
    const std::string expected =
        winpath::join(*os::get_env("APPDATA"), TERMINAL_DATA_ROOT, standin::data_folder_id(program_dir));
    EXPECT_EQ(t.data_dir(), expected);
    auto origin = os::read_file(winpath::join(t.data_dir(), ORIGIN_FILE));
    ASSERT_TRUE(origin);
    ASSERT_GE(origin->size(), 2u);
    EXPECT_EQ(origin->substr(0, 2), std::string("\xFF\xFE"));
    EXPECT_EQ(text::decode_lenient(*origin).text, program_dir);
    const auto logs = logs_of(t.data_dir());
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_TRUE(os::file_locked(logs[0]));
    EXPECT_FALSE(os::exists(winpath::join(program_dir, MQL5_DIR)))
        << "the program folder stays a program folder";
    t.kill();

    // The builder lays out the same data folder: the terminal logs in from it.
    EXPECT_EQ(standin::install_terminal(program_dir, wanted(6001)).data_dir, expected);
    RunningTerminal again(exe, false);
    auto client = make_terminal_client();
    ASSERT_TRUE(client->attach(exe, false));
    auto info = client->account_info();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->login, 6001);
    client->detach();
}

TEST_F(StandinTest, SecondInstanceOnTheSameFolderHandsOver) {
    const std::string exe = standin::make_portable_terminal("D:\\MT5-1", wanted(5001));
    RunningTerminal first(exe, true);
    auto second = os::start_process(exe, {"/portable"}, os::SHOW_NORMAL);
    ASSERT_TRUE(second);
    RunningTerminal guard(*second, "D:\\MT5-1");
    EXPECT_TRUE(standin::wait_gone(*second)) << "the second instance ends";
    EXPECT_TRUE(os::process_alive(first.pid()));
    EXPECT_EQ(standin::ready_pid("D:\\MT5-1"), first.pid());
    EXPECT_TRUE(os::file_locked(logs_of("D:\\MT5-1").at(0)));
}

TEST_F(StandinTest, LoginComesFromCommonIniInEitherEncoding) {
    struct Case {
        const char* what;
        std::string ini;  // decoded text
        text::Encoding encoding;
        std::optional<std::int64_t> login;
    };
    const Case cases[] = {
        {"UTF-16LE with mark", "[Common]\r\nLogin=5001\r\nServer=Alpha\r\n", text::Encoding::utf16le, 5001},
        {"UTF-8, any letter case, any section", "[Other]\r\nX=1\r\nLOGIN = 5002\r\nserver=Beta\r\n",
         text::Encoding::utf8, 5002},
        {"no login line", "[Common]\r\nServer=Alpha\r\n", text::Encoding::utf16le, std::nullopt},
        {"login not a number", "[Common]\r\nLogin=abc\r\n", text::Encoding::utf8, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string exe = standin::make_portable_terminal("D:\\MT5-1");
        machine().write("D:\\MT5-1\\Config\\common.ini", text::encode(c.ini, c.encoding));
        RunningTerminal t(exe, true);
        auto client = make_terminal_client();
        ASSERT_TRUE(client->attach(exe, true));
        auto info = client->account_info();
        ASSERT_EQ(info.has_value(), c.login.has_value());
        if (info)
            EXPECT_EQ(info->login, *c.login);
        else
            EXPECT_FALSE(client->positions()) << "a terminal at its login window has no account";
        client->detach();
    }
}

TEST_F(StandinTest, GeneratedAccountFollowsTheLogin) {
    // Login 7: balance 17000, 2 + 7 % 3 = 3 positions, 1 + 2 * (1 + 7 % 3) + 3 = 8 deals.
    const std::string exe = standin::make_portable_terminal("D:\\MT5-1", wanted(7));
    RunningTerminal t(exe, true);
    auto client = make_terminal_client();
    ASSERT_TRUE(client->attach(exe, true));
    auto info = client->account_info();
    ASSERT_TRUE(info);
    EXPECT_DOUBLE_EQ(info->balance, 17000.0);
    EXPECT_NEAR(info->equity, info->balance + info->profit, 0.005);
    auto positions = client->positions();
    ASSERT_TRUE(positions);
    ASSERT_EQ(positions->size(), 3u);
    const std::vector<std::pair<std::string, int>> expected = {
        {"EURUSD", POSITION_TYPE_BUY}, {"GBPUSD", POSITION_TYPE_SELL}, {"XAUUSD", POSITION_TYPE_BUY}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ((*positions)[i].symbol, expected[i].first);
        EXPECT_EQ((*positions)[i].type, expected[i].second);
    }
    auto deals = client->deals(0, std::int64_t{1} << 40);
    ASSERT_TRUE(deals);
    EXPECT_EQ(deals->size(), 8u);
    // The generated server clock runs two hours ahead of UTC.
    auto tick = client->last_tick("EURUSD");
    ASSERT_TRUE(tick);
    EXPECT_NEAR(static_cast<double>(tick->time) - os::now(), 7200.0, 2.0);
    client->detach();
}

TEST_F(StandinTest, AttachingStartsTheTerminalAndClosesPositions) {
    const std::string exe = standin::make_portable_terminal("D:\\MT5-1", wanted(5001, "", exact_account()));
    auto client = make_terminal_client();
    ASSERT_TRUE(client->attach(exe, true)) << "attaching starts a terminal that is not running";
    auto pid = standin::ready_pid("D:\\MT5-1");
    ASSERT_TRUE(pid);
    RunningTerminal started(*pid, "D:\\MT5-1");

    auto info = client->account_info();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->login, 5001);
    EXPECT_NEAR(info->balance, 10000.0, 1e-9);
    EXPECT_NEAR(info->profit, 80.0, 1e-9);
    EXPECT_NEAR(info->equity, 10080.0, 1e-9);
    EXPECT_EQ(client->symbols(), (std::vector<std::string>{"EURUSD", "XAUUSD", "NOTICK"}));
    EXPECT_FALSE(client->last_tick("NOTICK"));
    EXPECT_FALSE(client->last_tick("UNKNOWN"));
    auto tick = client->last_tick("EURUSD");
    ASSERT_TRUE(tick);
    EXPECT_DOUBLE_EQ(tick->bid, 1.1);
    EXPECT_NEAR(static_cast<double>(tick->time), os::now(), 2.0);

    struct Case {
        const char* what;
        std::int64_t ticket;
        int type;
        double volume;
        bool done;
    };
    const Case cases[] = {
        {"unknown ticket", 999, ORDER_TYPE_BUY, 0.1, false},
        {"same side as the position", 12, ORDER_TYPE_SELL, 0.2, false},
        {"more than the position holds", 12, ORDER_TYPE_BUY, 0.3, false},
        {"whole sell position", 12, ORDER_TYPE_BUY, 0.2, true},
        {"already closed", 12, ORDER_TYPE_BUY, 0.2, false},
    };
    for (const auto& c : cases) {
        TradeRequest r;
        r.symbol = "EURUSD";
        r.position = c.ticket;
        r.type = c.type;
        r.volume = c.volume;
        r.price = 1.1002;
        r.deviation = 20;
        auto result = client->send(r);
        ASSERT_TRUE(result) << c.what;
        EXPECT_EQ(result->retcode == TRADE_RETCODE_DONE, c.done) << c.what << ": " << result->retcode;
    }
    auto positions = client->positions();
    ASSERT_TRUE(positions);
    ASSERT_EQ(positions->size(), 2u);
    EXPECT_EQ((*positions)[0].ticket, 11);
    EXPECT_EQ((*positions)[1].ticket, 13);
    info = client->account_info();
    ASSERT_TRUE(info);
    EXPECT_NEAR(info->balance, 10020.0, 1e-9) << "the closing deal's profit went to the balance";
    auto deals = client->deals(utc_midnight(), utc_midnight() + DAY);
    ASSERT_TRUE(deals);
    ASSERT_EQ(deals->size(), 3u) << "tickets 2 and 4, and the new closing deal";
    EXPECT_EQ(deals->back().entry, DEAL_ENTRY_OUT);
    EXPECT_EQ(deals->back().type, DEAL_TYPE_BUY);
    EXPECT_NEAR(deals->back().profit, 20.0, 1e-9);

    client->detach();
    EXPECT_TRUE(os::process_alive(*pid)) << "the terminal keeps running after detaching";
}

TEST_F(StandinTest, EachTerminalServesItsOwnClients) {
    const std::string exe1 = standin::make_portable_terminal("D:\\MT5-1", wanted(1111));
    const std::string exe10 = standin::make_portable_terminal("D:\\MT5-10", wanted(1010));
    RunningTerminal t1(exe1, true);
    RunningTerminal t10(exe10, true);
    auto client = make_terminal_client();
    struct Case {
        std::string exe;
        std::int64_t login;
    };
    for (const Case& c : {Case{exe10, 1010}, Case{exe1, 1111}, Case{"d:\\mt5-1\\TERMINAL64.EXE", 1111}}) {
        ASSERT_TRUE(client->attach(c.exe, true)) << c.exe;
        auto info = client->account_info();
        ASSERT_TRUE(info) << c.exe;
        EXPECT_EQ(info->login, c.login) << c.exe;
        client->detach();
    }
    EXPECT_EQ(standin::ready_pid("D:\\MT5-1"), t1.pid()) << "no second terminal was started";
    EXPECT_FALSE(client->attach("D:\\MT5-2\\terminal64.exe", true)) << "no program, no terminal";
    EXPECT_FALSE(client->account_info()) << "nothing attached";
}

TEST_F(StandinTest, KorvelExpertReportsAndTakesCommandsInOrder) {
    const std::string exe =
        standin::make_portable_terminal("D:\\MT5-1", wanted(5001, "KorvelPro9客户", exact_account()));
    RunningTerminal t(exe, true);
    const std::string status_path = winpath::join(t.files_dir(), STATUS_FILE);
    auto status = [&] {
        auto bytes = os::read_file(status_path);
        auto line = bytes ? text::decode_strict(*bytes) : std::nullopt;
        return line ? parse_status_line(text::trim(line->text)) : AccountStatus{};
    };
    KRV_ASSERT_EVENTUALLY(!status().empty());
    auto bytes = os::read_file(status_path);
    EXPECT_EQ(bytes->substr(0, 2), std::string("\xFF\xFE")) << "the expert writes UTF-16LE";
    EXPECT_EQ(status(), (AccountStatus{{"login", "5001"},
                                       {"balance", "10000.00"},
                                       {"equity", "10080.00"},
                                       {"pnl", "80.00"},
                                       {"day_pnl", "4.00"},
                                       {"basket", "2"},
                                       {"dir", "both"},
                                       {"paused", "0"}}));

    // The buys go (11, and 13 of another magic), the sell of the basket stays.
    write_cmd(cfg, 1, CMD_CLOSE_LONG);
    write_cmd(cfg, 1, "no_such_command");
    write_cmd(cfg, 1, CMD_PAUSE);
    write_cmd(cfg, 1, CMD_SET_PARAM, "trail_start=300.0|trail_pct=0.2|single_tp=10.0|deep_trail_step=12");
    KRV_ASSERT_EVENTUALLY(status()["paused"] == "1") << "the commands were taken";
    AccountStatus s = status();
    EXPECT_EQ(s["balance"], "10060.00");
    EXPECT_EQ(s["pnl"], "20.00");
    EXPECT_EQ(s["equity"], "10080.00");
    EXPECT_EQ(s["day_pnl"], "64.00");
    EXPECT_EQ(s["basket"], "1");
    EXPECT_EQ(s["dir"], "short");
    EXPECT_EQ(s["trail_start"], "300.0");
    EXPECT_EQ(s["deep_trail_step"], "12");
    EXPECT_FALSE(os::exists(winpath::join(t.files_dir(), CMD_FILE))) << "the expert took the file";

    write_cmd(cfg, 1, CMD_RESUME);
    write_cmd(cfg, 1, CMD_CLOSE_MART);
    KRV_ASSERT_EVENTUALLY(status()["basket"] == "0");
    EXPECT_EQ(status()["paused"], "0");
    EXPECT_EQ(status()["dir"], "none");
}

TEST_F(StandinTest, ChartsOfTheLastProfileDecideWhichExpertsRun) {
    const std::string dir = "D:\\MT5-1";
    const std::string exe = standin::make_portable_terminal(dir, wanted(5001));
    standin::add_chart(dir, "VantroPro7", "GBPUSD", "chart01.chr");
    // A UTF-8 chart file with an upper-case extension counts like any other.
    standin::place_expert(dir, "krv_reporter");
    machine().write(
        winpath::join(dir, CHARTS_DIR, "Default", "chart02.CHR"),
        "<chart>\r\nsymbol=XAUUSD\r\n<expert>\r\nname=krv_reporter\r\npath=Experts\\krv_reporter.ex5\r\n"
        "</expert>\r\n</chart>\r\n");
    // The Korvel expert's compiled file is missing, so its chart runs nothing.
    standin::add_chart(dir, "KorvelPro9客户", "EURUSD", "chart03.chr");
    ASSERT_TRUE(os::remove_file(winpath::join(dir, EXPERTS_DIR, "KorvelPro9客户.ex5")));
    // Charts of a profile that is not the last one are not opened.
    standin::add_chart(dir, "KorvelPro7", "EURUSD", "chart01.chr", "Other");

    RunningTerminal t(exe, true);
    const std::string files = t.files_dir();
    KRV_ASSERT_EVENTUALLY(os::exists(winpath::join(files, REPORTER_JSON)) &&
                          os::exists(winpath::join(files, "vq_status.txt")));
    // Every expert steps in every round, so after two more a Korvel expert would have written.
    ASSERT_TRUE(t.wait_rounds());
    EXPECT_FALSE(os::exists(winpath::join(files, STATUS_FILE)));
    EXPECT_FALSE(decoded(winpath::join(files, "vq_status.txt")).empty());
}

TEST_F(StandinTest, ReporterWritesStatusAndCarriesOutTheControlCommand) {
    const std::string exe =
        standin::make_portable_terminal("D:\\MT5-1", wanted(5001, "krv_reporter", exact_account()));
    RunningTerminal t(exe, true);
    KRV_ASSERT_EVENTUALLY(read_reporter(cfg, 1).has_value());
    auto status = *read_reporter(cfg, 1);
    EXPECT_NEAR(status["account"]["balance"].get<double>(), 10000.0, 1e-9);
    EXPECT_NEAR(status["account"]["equity"].get<double>(), 10080.0, 1e-9);
    EXPECT_NEAR(status["account"]["floating_pl"].get<double>(), 80.0, 1e-9);
    EXPECT_EQ(status["terminal"]["algo_trade_allowed"], true);
    EXPECT_EQ(status["orders"].size(), 3u);
    ASSERT_EQ(status["charts"].size(), 1u);
    EXPECT_EQ(status["charts"][0]["expert"], "krv_reporter");

    ASSERT_TRUE(write_reporter_cmd(cfg, 1, true, 777));
    ASSERT_TRUE(test::wait_until([&] {
        auto s = read_reporter(cfg, 1);
        return s && (*s)["terminal"]["algo_trade_allowed"] == false;
    })) << "the reporter switched automated trading off";
    status = *read_reporter(cfg, 1);
    EXPECT_EQ(status["orders"].size(), 2u) << "the position of magic 777 was closed";
    for (const auto& order : status["orders"])
        EXPECT_NE(order["magic"], 777);
    EXPECT_NEAR(status["account"]["balance"].get<double>(), 10050.0, 1e-9);
    EXPECT_FALSE(os::exists(winpath::join(t.files_dir(), REPORTER_CMD))) << "the command was taken";

    auto client = make_terminal_client();
    ASSERT_TRUE(client->attach(exe, true));
    TradeRequest r;
    r.symbol = "EURUSD";
    r.position = 11;
    r.type = ORDER_TYPE_SELL;
    r.volume = 0.1;
    auto result = client->send(r);
    ASSERT_TRUE(result);
    EXPECT_NE(result->retcode, TRADE_RETCODE_DONE) << "automated trading is off";
    client->detach();
}

TEST_F(StandinTest, WindowPlaceIsWrittenIntoTerminalIniInItsOwnEncoding) {
    const standin::WindowRect rect{10, 20, 610, 420};
    const std::string ini = "D:\\T\\Config\\terminal.ini";
    struct Case {
        const char* what;
        std::optional<std::string> before;  // decoded; absent: no file
        text::Encoding encoding;
        std::string after;
    };
    const std::string keys =
        "Left=10\r\nTop=20\r\nRight=610\r\nBottom=420\r\nLSave=10\r\nTSave=20\r\nRSave=610\r\nBSave=420\r\n";
    const Case cases[] = {
        {"no file", std::nullopt, text::Encoding::utf16le, "[Window]\r\n" + keys},
        {"keys replaced, other lines kept, missing keys added at the section's end",
         "[Charts]\r\nProfileLast=Default\r\n[window]\r\n  Left = "
         "1\r\nMaximized=0\r\nbottom=9\r\n[Other]\r\nLeft=1\r\n",
         text::Encoding::utf8,
         "[Charts]\r\nProfileLast=Default\r\n[window]\r\nLeft=10\r\nMaximized=0\r\nBottom=420\r\nTop=20\r\n"
         "Right=610\r\nLSave=10\r\nTSave=20\r\nRSave=610\r\nBSave=420\r\n[Other]\r\nLeft=1\r\n"},
        {"no section, last line without line end", "[Charts]\r\nProfileLast=Default",
         text::Encoding::utf8_bom, "[Charts]\r\nProfileLast=Default\r\n[Window]\r\n" + keys},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (os::exists(ini)) {
            ASSERT_TRUE(os::remove_file(ini));
        }
        if (c.before)
            machine().write(ini, text::encode(*c.before, c.encoding));
        ASSERT_TRUE(standin::write_window_rect("D:\\T", rect).ok());
        EXPECT_EQ(machine().read(ini), text::encode(c.after, c.encoding));
        EXPECT_EQ(standin::read_window_rect("D:\\T"), rect);
    }
}

TEST_F(StandinTest, WindowOpensWhereTerminalIniSaysAndItsPlaceIsKept) {
    if (!os::get_env("DISPLAY"))
        GTEST_SKIP() << "no display: the terminal runs without a window";
    const std::string exe = standin::make_portable_terminal("D:\\MT5-1", wanted(5001));
    const std::string ini = "D:\\MT5-1\\Config\\terminal.ini";
    // Only the four keys: the terminal adds the saved copies when it writes its place.
    machine().write(ini, text::encode("[Window]\r\nLeft=100\r\nTop=50\r\nRight=700\r\nBottom=450\r\n",
                                      text::Encoding::utf16le));
    RunningTerminal t(exe, true);
    t.quit();
    EXPECT_EQ(standin::read_window_rect("D:\\MT5-1"), (standin::WindowRect{100, 50, 700, 450}));
    EXPECT_NE(decoded(ini).find("LSave=100"), std::string::npos) << decoded(ini);
}

TEST_F(StandinTest, RefusedAccountFileStopsTheStart) {
    const std::string exe = standin::make_portable_terminal(
        "D:\\MT5-1", wanted(5001, "", R"({"positions": [{"symbol": "NOPE", "volume": 1}]})"));
    EXPECT_THROW(RunningTerminal(exe, true), standin::BuildError);
    EXPECT_FALSE(standin::ready_pid("D:\\MT5-1"));
}

}  // namespace
}  // namespace krv
