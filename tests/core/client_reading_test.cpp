#include "krv_core/expert/client_reading.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <memory>
#include <stdexcept>
#include <tuple>

#include "krv_core/base/terminal_files.h"
#include "krv_core/base/winpath.h"
#include "krv_core/discovery/process_state.h"
#include "krv_core/expert/client_reading_testing.h"
#include "krv_core/expert/command_channel.h"
#include "krv_core/os/clock.h"
#include "krv_core/os/files.h"
#include "krv_core/os/process.h"
#include "krv_core/os/system.h"
#include "krv_core/records/ledger.h"
#include "standin/machine_builder.h"
#include "tests/core/fake_clock.h"
#include "tests/core/fake_terminal_client.h"
#include "tests/core/result_compare.h"
#include "tests/support/test_machine.h"

namespace krv {
namespace {

// 2024-03-05 02:00:00 UTC, 10:00 in Beijing; Beijing midnight was 10 hours earlier.
constexpr double WALL = test::FAKE_WALL_START;
// 1709604000 - 36000 = 1709568000, which is 16:00 UTC on the previous calendar day.
constexpr std::int64_t BEIJING_MIDNIGHT = 1709604000 - 10 * 3600;

TEST(BeijingMidnight, IsTodaysMidnightInUtcPlus8) {
    const struct {
        double now;
        std::int64_t midnight;
    } cases[] = {
        {WALL, BEIJING_MIDNIGHT},
        {static_cast<double>(BEIJING_MIDNIGHT), BEIJING_MIDNIGHT},
        {BEIJING_MIDNIGHT + 0.5, BEIJING_MIDNIGHT},
        {BEIJING_MIDNIGHT - 0.5, BEIJING_MIDNIGHT - 86400},
        {BEIJING_MIDNIGHT + 86399.9, BEIJING_MIDNIGHT},
        {BEIJING_MIDNIGHT + 86400.0, BEIJING_MIDNIGHT + 86400},
    };
    for (const auto& c : cases)
        EXPECT_EQ(beijing_midnight(c.now), c.midnight) << std::fixed << c.now;
}

// Different spellings of one folder must lead to one cache entry. Lowering the case goes beyond
// ASCII, as Ä becomes ä.
TEST(CacheKey, FoldsCaseAndSeparatorsOnly) {
    EXPECT_EQ(mt5_api_cache_key("D:\\MT5-1"), "d:\\mt5-1");
    EXPECT_EQ(mt5_api_cache_key("D:/MT5-1/Sub"), "d:\\mt5-1\\sub");
    EXPECT_EQ(mt5_api_cache_key("C:\\Users\\ÄRGER"), "c:\\users\\ärger");
}

// The offset probe on a scripted terminal; now = 1000.7.
TEST(ServerOffset, FirstTickingSymbolAmongTheFirstFifty) {
    // Ten names more than the probe may ask. Counting starts at S0, so S49 is the fiftieth symbol
    // and S50 the first one out of reach.
    std::vector<std::string> sixty;
    for (int i = 0; i < 60; ++i)
        sixty.push_back("S" + std::to_string(i));
    // The offset is the tick's time minus now, cut to whole seconds: 8200 - 1000.7 = 7199.3 gives
    // 7199, and 400 - 1000.7 = -600.7 gives -600, where rounding down would give -601.
    const struct {
        const char* what;
        std::optional<std::vector<std::string>> symbols;
        std::map<std::string, Tick> ticks;
        std::string throw_in;
        std::int64_t offset;
        // How many symbols were asked for a tick, which shows where the probe stopped. With a zero
        // time at S0 and a good tick at S1 it is 2; a query that throws is counted as well.
        std::size_t queried;
    } cases[] = {
        {"no symbol list", std::nullopt, {}, "", DEFAULT_SERVER_OFFSET, 0},
        {"no symbol has a tick", sixty, {}, "", DEFAULT_SERVER_OFFSET, 50},
        {"only the 51st ticks", sixty, {{"S50", {5000, 1, 1}}}, "", DEFAULT_SERVER_OFFSET, 50},
        {"the 50th ticks", sixty, {{"S49", {8200, 1, 1}}}, "", 7199, 50},
        {"a zero time is passed over", sixty, {{"S0", {0, 1, 1}}, {"S1", {8200, 1, 1}}}, "", 7199, 2},
        {"truncated toward zero", sixty, {{"S0", {400, 1, 1}}}, "", -600, 1},
        {"a failing probe keeps the default",
         sixty,
         {{"S0", {8200, 1, 1}}},
         "last_tick",
         DEFAULT_SERVER_OFFSET,
         1},
    };
    for (const auto& c : cases) {
        test::FakeTerminal terminal;
        terminal.symbols = c.symbols;
        terminal.ticks = c.ticks;
        // Names the call in which the fake terminal throws. The exception must not leave
        // server_offset, which falls back to the default.
        terminal.throw_in = c.throw_in;
        test::FakeClient client(terminal);
        EXPECT_EQ(server_offset(client, 1000.7), c.offset) << c.what;
        EXPECT_EQ(terminal.tick_queries.size(), c.queried) << c.what;
    }
}

// The one FakeTerminal is both script and record: a test sets its fields before a call and reads
// its counters and lists afterwards. The cache lives in the ClientReadings object, so a test that
// must not meet an earlier result takes fresh_readings().
class ApiFallbackTest : public test::MachineTest {
protected:
    void TearDown() override {
        // Every call detaches before it returns, so attachments never overlap.
        EXPECT_LE(terminal.max_live, 1);
        // A count above zero here means that some path returned or threw without detaching.
        EXPECT_EQ(terminal.live, 0);
        MachineTest::TearDown();
    }

    // A portable terminal folder D:\MT5-n with its program file.
    std::string make_terminal(int n) {
        const std::string dir = "D:\\MT5-" + std::to_string(n);
        // The program is not run in these tests; the file only has to be there for the folder to
        // count as a terminal with a program.
        machine().write(winpath::join(dir, TERM_EXE), "MZ");
        return dir;
    }

    // Holds a log as a running terminal does: the terminal is online while it is held.
    std::unique_ptr<os::HeldFile> run(const std::string& dir) {
        // The log carries the date of the fake clock. The caller must keep the returned object for
        // as long as the terminal is to be online; letting it go takes the terminal offline.
        machine().mkdir(winpath::join(dir, LOGS_DIR));
        auto held = os::hold_file(winpath::join(dir, LOGS_DIR, "20240305.log"));
        EXPECT_TRUE(held) << dir;
        return held;
    }

    // Readings that remember nothing of earlier ones.
    std::unique_ptr<ClientReadings> fresh_readings() {
        // The terminal, clock and snapshots are still the shared ones, so counters go on and only
        // the cache starts empty.
        return std::make_unique<ClientReadings>(test::fake_client_factory(terminal), clock.clock(),
                                                snapshots);
    }

    Config cfg{Config::NoLoad{}};  // no rows: terminal n lives in D:\MT5-n
    test::FakeTerminal terminal;
    test::FakeClock clock;  // wall: WALL
    ProcessSnapshots snapshots{clock.clock()};
    // Members are built in the order they are declared. This one comes last because its
    // initializer uses the terminal, the clock and the snapshots.
    ClientReadings readings{test::fake_client_factory(terminal), clock.clock(), snapshots};
};

TEST_F(ApiFallbackTest, OfflineTerminalIsNeitherAttachedNorCached) {
    make_terminal(1);
    // The online test comes before a client is even made, as the count of 0 below shows.
    EXPECT_EQ(readings.read_via_mt5_api(cfg, 1), std::nullopt);
    EXPECT_EQ(terminal.made, 0);
    // Nothing was kept: once online, the very next reading attaches.
    const auto held = run("D:\\MT5-1");
    EXPECT_TRUE(readings.read_via_mt5_api(cfg, 1));
    EXPECT_EQ(terminal.made, 1);
}

// 990.456 becomes 990.46 and -9.994 becomes -9.99. The day's result adds commission and swap to
// the profit: 12.5 - 1.25 - 0.5 = 10.75. The keys basket, dir and paused are present too, with
// fixed values, so the status has its full set of keys.
TEST_F(ApiFallbackTest, ReadsTheAccountAsEightKeysWithTwoDecimals) {
    const auto held = run(make_terminal(1));
    terminal.account = AccountInfo{123456, 1000.5, 990.456, -9.994};
    terminal.deals = std::vector<Deal>{
        {1, static_cast<std::int64_t>(WALL), DEAL_TYPE_SELL, DEAL_ENTRY_OUT, 12.5, -1.25, -0.5}};

    const AccountStatus expected = {{"login", "123456"}, {"balance", "1000.50"}, {"equity", "990.46"},
                                    {"pnl", "-9.99"},    {"day_pnl", "10.75"},   {"basket", ""},
                                    {"dir", ""},         {"paused", "0"}};
    EXPECT_EQ(readings.read_via_mt5_api(cfg, 1), expected);
    EXPECT_EQ(terminal.detaches, 1);
}

// The row names a different program file, yet the one in the terminal's folder is attached. Only
// the portable flag is taken from the row, and without a row it is true.
TEST_F(ApiFallbackTest, AttachesTheFoldersProgramWithTheRowsPortableFlag) {
    const auto held = run(make_terminal(1));
    const struct {
        const char* what;
        std::optional<Account> row;
        bool portable;
    } cases[] = {
        {"no ledger row", std::nullopt, true},
        {"installed row with its own program file",
         [] {
             Account a;
             a.term_index = 1;
             a.portable = false;
             a.term_exe = "C:\\Program Files\\MetaTrader 5\\terminal64.exe";
             return a;
         }(),
         false},
    };
    for (const auto& c : cases) {
        terminal.attaches.clear();
        cfg.accounts.clear();
        if (c.row)
            cfg.accounts.push_back(*c.row);
        // A new object per case is needed: the shared one would answer the second case from its
        // cache and attach nothing.
        ASSERT_TRUE(fresh_readings()->read_via_mt5_api(cfg, 1)) << c.what;
        ASSERT_EQ(terminal.attaches.size(), 1u) << c.what;
        EXPECT_EQ(terminal.attaches[0], std::make_pair(std::string("D:\\MT5-1\\terminal64.exe"), c.portable))
            << c.what;
    }
}

// An absent result is kept just like a status, so a terminal that refuses is not asked again at
// once. At 29.9 seconds the entry still answers; at 30.0 it is too old and a second client is
// made.
TEST_F(ApiFallbackTest, CacheHoldsEveryResultForLessThanThirtySeconds) {
    auto held = run(make_terminal(1));
    const double start = clock.mono;

    terminal.attach_ok = false;
    EXPECT_EQ(readings.read_via_mt5_api(cfg, 1), std::nullopt);
    EXPECT_EQ(terminal.made, 1);

    // A failed attempt is not repeated within 30 seconds.
    terminal.attach_ok = true;
    clock.mono = start + 29.9;
    EXPECT_EQ(readings.read_via_mt5_api(cfg, 1), std::nullopt);
    EXPECT_EQ(terminal.made, 1);

    // An entry exactly 30 seconds old is not used.
    clock.mono = start + 30.0;
    const auto fresh = readings.read_via_mt5_api(cfg, 1);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->at("login"), "1001");
    EXPECT_EQ(terminal.made, 2);

    terminal.account->login = 2002;
    // The entry was renewed at start + 30, so it is 15 seconds old here. The changed login 2002 is
    // therefore not seen yet, and no client is made.
    clock.mono = start + 45.0;
    EXPECT_EQ(readings.read_via_mt5_api(cfg, 1), fresh);
    EXPECT_EQ(terminal.made, 2);

    // Gone offline: the online test comes before the cache.
    held.reset();
    // The entry would still be young enough, but the terminal is offline and the result is absent.
    EXPECT_EQ(readings.read_via_mt5_api(cfg, 1), std::nullopt);
    EXPECT_EQ(terminal.made, 2);
}

// The sum is 10.00 from deal 1, 1.00 - 0.25 - 0.25 = 0.50 from deal 6 and 2.00 from deal 7,
// together 12.50. Deal 2 is one second early. Deal 3 only opens, so its commission of -3.00 stays
// out, and the two balance deals are no trades, even the one marked as going out.
TEST_F(ApiFallbackTest, DayPnlSumsClosingDealsFromBeijingMidnightOnTheServerClock) {
    const auto held = run(make_terminal(1));
    // The server runs at UTC+2: today began there at Beijing midnight + 7200 s.
    terminal.symbols = std::vector<std::string>{"NOTICK", "ZEROTIME", "EURUSD", "GBPUSD"};
    // EURUSD is 7200 seconds ahead of the wall clock and settles the offset. GBPUSD would give 0,
    // so the sum would change if the probe went on past the first good tick.
    terminal.ticks = {{"ZEROTIME", {0, 1, 1}},
                      {"EURUSD", {static_cast<std::int64_t>(WALL) + 7200, 1.1, 1.1002}},
                      {"GBPUSD", {static_cast<std::int64_t>(WALL), 1.2, 1.2002}}};
    const std::int64_t t = BEIJING_MIDNIGHT + 7200;
    terminal.deals = std::vector<Deal>{
        {1, t, DEAL_TYPE_BUY, DEAL_ENTRY_OUT, 10.0, 0, 0},           // at the threshold: counts
        {2, t - 1, DEAL_TYPE_SELL, DEAL_ENTRY_OUT, 100.0, 0, 0},     // before it
        {3, t + 5, DEAL_TYPE_BUY, DEAL_ENTRY_IN, 1000.0, -3.0, 0},   // an opening deal
        {4, t + 5, DEAL_TYPE_BALANCE, DEAL_ENTRY_IN, 5000.0, 0, 0},  // a deposit
        {5, t + 5, DEAL_TYPE_BALANCE, DEAL_ENTRY_OUT, -50.0, 0, 0},  // a withdrawal
        {6, t + 6, DEAL_TYPE_SELL, DEAL_ENTRY_INOUT, 1.0, -0.25, -0.25},
        {7, t + 7, DEAL_TYPE_BUY, DEAL_ENTRY_OUT_BY, 2.0, 0, 0},
    };
    const auto status = readings.read_via_mt5_api(cfg, 1);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->at("day_pnl"), "12.50");
    EXPECT_EQ(terminal.tick_queries, (std::vector<std::string>{"NOTICK", "ZEROTIME", "EURUSD"}));
    // The span is the day before the current moment on the server's clock, and an hour after.
    const auto server_now = static_cast<std::int64_t>(WALL) + 7200;
    // In numbers, 1709611200 is now on the server, so the span runs from 1709524800 to 1709614800.
    // It starts well before today's threshold of 1709575200, which is why the deals received must
    // still be filtered by their time.
    EXPECT_EQ(terminal.deal_spans,
              (std::vector<std::pair<std::int64_t, std::int64_t>>{{server_now - 86400, server_now + 3600}}));
}

TEST_F(ApiFallbackTest, NoTickMeansTheServerIsAtUtcPlus3) {
    const auto held = run(make_terminal(1));
    terminal.symbols = std::vector<std::string>{"EURUSD"};
    // The threshold moves by the default offset when no tick tells the real one. The deal one
    // second before it, worth 7.00, stays out and the 3.00 at the threshold counts.
    const std::int64_t t = BEIJING_MIDNIGHT + DEFAULT_SERVER_OFFSET;
    terminal.deals = std::vector<Deal>{{1, t - 1, DEAL_TYPE_BUY, DEAL_ENTRY_OUT, 7.0, 0, 0},
                                       {2, t, DEAL_TYPE_BUY, DEAL_ENTRY_OUT, 3.0, 0, 0}};
    const auto status = readings.read_via_mt5_api(cfg, 1);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->at("day_pnl"), "3.00");
}

// An attach that was refused needs no detach; after a successful one there must be exactly one,
// whether the reading ends normally, finds something absent or throws. An exception from the
// client becomes an absent result and does not reach the caller.
TEST_F(ApiFallbackTest, ReadFailuresGiveAbsentAfterDetaching) {
    const struct {
        const char* what;
        std::function<void(test::FakeTerminal&)> script;
        bool present;
        int attaches;
        int detaches;
    } cases[] = {
        {"attach refused", [](auto& t) { t.attach_ok = false; }, false, 1, 0},
        {"no account information", [](auto& t) { t.account = std::nullopt; }, false, 1, 1},
        {"deal history fails", [](auto& t) { t.deals = std::nullopt; }, false, 1, 1},
        {"connection lost", [](auto& t) { t.throw_in = "deals"; }, false, 1, 1},
        {"connection lost early", [](auto& t) { t.throw_in = "account_info"; }, false, 1, 1},
        // The symbol list only refines the server offset.
        {"symbol list fails", [](auto& t) { t.symbols = std::nullopt; }, true, 1, 1},
    };
    const auto held = run(make_terminal(1));
    for (const auto& c : cases) {
        // Assigning to the existing object resets its script and counters while the client
        // factories go on using it.
        terminal = test::FakeTerminal{};
        c.script(terminal);
        // One object serves both readings of a case, so the second one can be answered from the
        // cache; a new object in the next case starts without it.
        const auto once = fresh_readings();
        EXPECT_EQ(once->read_via_mt5_api(cfg, 1).has_value(), c.present) << c.what;
        EXPECT_EQ(static_cast<int>(terminal.attaches.size()), c.attaches) << c.what;
        EXPECT_EQ(terminal.detaches, c.detaches) << c.what;
        // The outcome, failure or not, is kept: the next reading does not attach.
        EXPECT_EQ(once->read_via_mt5_api(cfg, 1).has_value(), c.present) << c.what;
        EXPECT_EQ(terminal.made, 1) << c.what;
    }
}

// The terminal is online and has its program file, so the missing factory is the one thing left
// that can prevent attaching. Reading then gives nothing, and closing gives the same message as a
// refused attach.
TEST_F(ApiFallbackTest, WithoutAClientFactoryNothingAttaches) {
    const auto held = run(make_terminal(1));
    ClientReadings none({}, clock.clock(), snapshots);
    EXPECT_EQ(none.read_via_mt5_api(cfg, 1), std::nullopt);
    EXPECT_EQ(none.close_via_mt5_api("D:\\MT5-1"), (Result{false, "连接终端失败"}));
    EXPECT_EQ(terminal.made, 0);
}

TEST_F(ApiFallbackTest, InstalledDataFolderWithoutProgramIsNeverAttached) {
    // An installed terminal's data folder holds no terminal64.exe.
    const auto held = run("D:\\MT5-1");
    EXPECT_EQ(readings.read_via_mt5_api(cfg, 1), std::nullopt);
    EXPECT_EQ(readings.close_via_mt5_api("D:\\MT5-1"), (Result{false, "终端不存在"}));
    EXPECT_TRUE(terminal.attaches.empty());
}

// Gathers a request into one comparable value. A field added to TradeRequest has to be added here
// too, or it goes unchecked.
auto request_fields(const TradeRequest& r) {
    return std::make_tuple(r.action, r.symbol, r.volume, r.type, r.position, r.price, r.deviation, r.magic,
                           r.comment, r.type_time, r.type_filling);
}

// A position is closed by the opposite order at the price that order trades at: the buy 11 by a
// sell at the bid 1.1, the sell 12 by a buy at the ask 2001.0. Each request carries the full
// volume and the ticket of its position, which ties it to that position and keeps it from opening
// a new one.
TEST_F(ApiFallbackTest, CloseSendsOneFullRequestPerPosition) {
    const std::string dir = make_terminal(1);
    terminal.positions = std::vector<Position>{{11, "EURUSD", 0.1, POSITION_TYPE_BUY},
                                               {12, "XAUUSD", 0.03, POSITION_TYPE_SELL}};
    terminal.ticks = {{"EURUSD", {1, 1.1, 1.1002}}, {"XAUUSD", {1, 2000.5, 2001.0}}};

    EXPECT_EQ(readings.close_via_mt5_api(dir), (Result{true, "已平 2 笔持仓"}));
    ASSERT_EQ(terminal.sent.size(), 2u);
    EXPECT_EQ(
        request_fields(terminal.sent[0]),
        std::make_tuple(TRADE_ACTION_DEAL, std::string("EURUSD"), 0.1, ORDER_TYPE_SELL, std::int64_t{11}, 1.1,
                        20, std::int64_t{0}, std::string("多开器平仓"), ORDER_TIME_GTC, ORDER_FILLING_IOC));
    EXPECT_EQ(request_fields(terminal.sent[1]),
              std::make_tuple(TRADE_ACTION_DEAL, std::string("XAUUSD"), 0.03, ORDER_TYPE_BUY,
                              std::int64_t{12}, 2001.0, 20, std::int64_t{0}, std::string("多开器平仓"),
                              ORDER_TIME_GTC, ORDER_FILLING_IOC));
    // Closing has no online guard: the terminal was offline and attaching starts it.
    EXPECT_EQ(terminal.attaches,
              (std::vector<std::pair<std::string, bool>>{{"D:\\MT5-1\\terminal64.exe", true}}));
    EXPECT_EQ(terminal.detaches, 1);
}

// One trouble does not end the loop. NOTICK has no price, so nothing is sent for it; REQUOTE is
// answered with a code other than done and LOST gets no answer, so both are sent but not counted.
// Three requests go out, one counts, and the result is still a success.
TEST_F(ApiFallbackTest, CloseCountsOnlyDoneAndPassesOverPositionsWithoutTick) {
    const std::string dir = make_terminal(1);
    terminal.positions = std::vector<Position>{{1, "DONE", 1, POSITION_TYPE_BUY},
                                               {2, "NOTICK", 1, POSITION_TYPE_BUY},
                                               {3, "REQUOTE", 1, POSITION_TYPE_SELL},
                                               {4, "LOST", 1, POSITION_TYPE_SELL}};
    terminal.ticks = {{"DONE", {1, 1, 1}}, {"REQUOTE", {1, 1, 1}}, {"LOST", {1, 1, 1}}};
    terminal.answer = [](const TradeRequest& r) -> std::optional<TradeResult> {
        if (r.symbol == "REQUOTE")
            return TradeResult{10004};
        if (r.symbol == "LOST")
            return std::nullopt;
        return TradeResult{TRADE_RETCODE_DONE};
    };
    EXPECT_EQ(readings.close_via_mt5_api(dir), (Result{true, "已平 1 笔持仓"}));
    std::vector<std::int64_t> tickets;
    for (const auto& r : terminal.sent)
        tickets.push_back(r.position);
    EXPECT_EQ(tickets, (std::vector<std::int64_t>{1, 3, 4}));
}

// The side picks positions by their own type, long for buys and short for sells, and the order of
// the list is kept. When positions exist but none is on the wanted side, the message counts 0
// closed, which differs from the message for a terminal without positions.
TEST_F(ApiFallbackTest, CloseWorksOnTheSide) {
    const std::string dir = make_terminal(1);
    const struct {
        CloseSide side;
        std::vector<Position> positions;
        std::vector<std::int64_t> closed;
    } cases[] = {
        {CloseSide::all,
         {{1, "A", 1, POSITION_TYPE_BUY}, {2, "A", 1, POSITION_TYPE_SELL}, {3, "A", 1, POSITION_TYPE_BUY}},
         {1, 2, 3}},
        {CloseSide::long_side,
         {{1, "A", 1, POSITION_TYPE_BUY}, {2, "A", 1, POSITION_TYPE_SELL}, {3, "A", 1, POSITION_TYPE_BUY}},
         {1, 3}},
        {CloseSide::short_side,
         {{1, "A", 1, POSITION_TYPE_BUY}, {2, "A", 1, POSITION_TYPE_SELL}, {3, "A", 1, POSITION_TYPE_BUY}},
         {2}},
        {CloseSide::long_side, {{2, "A", 1, POSITION_TYPE_SELL}}, {}},
    };
    for (const auto& c : cases) {
        terminal = test::FakeTerminal{};
        terminal.positions = c.positions;
        terminal.ticks = {{"A", {1, 1, 1}}};
        // The cases share one ClientReadings and the clock does not move, yet each call attaches
        // and acts anew: closing does not go through the cache.
        const Result result = readings.close_via_mt5_api(dir, c.side);
        std::vector<std::int64_t> closed;
        for (const auto& r : terminal.sent)
            closed.push_back(r.position);
        EXPECT_EQ(closed, c.closed);
        EXPECT_EQ(result, (Result{true, "已平 " + std::to_string(c.closed.size()) + " 笔持仓"}));
    }
}

TEST_F(ApiFallbackTest, CloseOutcomesWithoutRequests) {
    const std::string dir = make_terminal(1);
    const struct {
        const char* what;
        std::function<void(test::FakeTerminal&)> script;
        Result result;
        int detaches;
    } cases[] = {
        {"attach refused", [](auto& t) { t.attach_ok = false; }, {false, "连接终端失败"}, 0},
        {"no open position", [](auto& t) { t.positions = std::vector<Position>{}; }, {true, "无持仓"}, 1},
        {"position list absent", [](auto& t) { t.positions = std::nullopt; }, {true, "无持仓"}, 1},
    };
    for (const auto& c : cases) {
        terminal = test::FakeTerminal{};
        c.script(terminal);
        // The last argument is the portable flag. It is false here and must reach the attach
        // unchanged; the calls that leave it out attach with true.
        EXPECT_EQ(readings.close_via_mt5_api(dir, CloseSide::all, false), c.result) << c.what;
        EXPECT_EQ(terminal.detaches, c.detaches) << c.what;
        ASSERT_EQ(terminal.attaches.size(), 1u) << c.what;
        EXPECT_FALSE(terminal.attaches[0].second) << c.what;
        EXPECT_TRUE(terminal.sent.empty()) << c.what;
    }
}

// Closing differs from reading here: an exception from the client is passed on, because some
// orders may have gone out already and the caller must learn of it. The client is still detached
// first.
TEST_F(ApiFallbackTest, CloseFailureMidwayDetachesAndReachesTheCaller) {
    const std::string dir = make_terminal(1);
    terminal.positions = std::vector<Position>{{1, "A", 1, POSITION_TYPE_BUY}};
    terminal.ticks = {{"A", {1, 1, 1}}};
    terminal.throw_in = "send";
    EXPECT_THROW(static_cast<void>(readings.close_via_mt5_api(dir)), std::runtime_error);
    EXPECT_EQ(terminal.detaches, 1);
}

// The same operations against a real stand-in terminal and its client interface.
class ApiFallbackStandinTest : public test::MachineTest {
protected:
    // A portable terminal D:\MT5-1 whose server runs at UTC+2. Positions 11 (a buy) and
    // 12 (a sell) float +10.00 and +20.00; today's closing deals on the server clock
    // sum to 4.00 (the 100.00 closed two seconds before the day began there).
    static std::string make_terminal() {
        const std::int64_t day_start = beijing_midnight(os::now()) + 7200;
        // The buy is valued at the bid and the sell at the ask: (1.1 - 1.099) * 0.1 lots and
        // (1.1012 - 1.1002) * 0.2 lots give 10.00 and 20.00 at 100000 units a lot. Today's deals
        // are 5.00 - 1.00 = 4.00. The extra braces around symbols, positions and deals matter:
        // without them the JSON library would take a single record for an object and not for a
        // list of one.
        const nlohmann::json account = {
            {"balance", 5000.0},
            {"server_offset", 7200},
            {"symbols", {{{"name", "EURUSD"}, {"bid", 1.1}, {"ask", 1.1002}}}},
            {"positions",
             {{{"ticket", 11}, {"symbol", "EURUSD"}, {"volume", 0.1}, {"type", "buy"}, {"open_price", 1.099}},
              {{"ticket", 12},
               {"symbol", "EURUSD"},
               {"volume", 0.2},
               {"type", "sell"},
               {"open_price", 1.1012}}}},
            {"deals",
             {{{"ticket", 1}, {"time", day_start - 3 * 86400}, {"type", "balance"}, {"profit", 5000.0}},
              {{"ticket", 2},
               {"time", day_start},
               {"type", "sell"},
               {"entry", "out"},
               {"profit", 5.0},
               {"commission", -1.0}},
              {{"ticket", 3}, {"time", day_start - 2}, {"type", "sell"}, {"entry", "out"}, {"profit", 100.0}},
              {{"ticket", 4}, {"time", day_start + 100}, {"type", "buy"}, {"entry", "in"}, {"profit", 0.0}}}},
        };
        standin::TerminalSpec wanted;
        wanted.login = 6001;
        wanted.account_json = account.dump();
        return standin::make_portable_terminal("D:\\MT5-1", wanted);
    }

    Config cfg{Config::NoLoad{}};
    ProcessSnapshots snapshots{os::system_clock()};
    ClientReadings readings{make_terminal_client, os::system_clock(), snapshots};
};

// Equity is the balance plus the floating 30.00. Closing both positions turns that into realised
// profit: the balance rises to 5030.00, pnl falls to 0.00 and day_pnl goes from 4.00 to 34.00,
// while equity stays the same.
TEST_F(ApiFallbackStandinTest, RunningTerminalIsReadAndClosedThroughItsInterface) {
    standin::RunningTerminal running(make_terminal(), true);
    const AccountStatus before = {{"login", "6001"}, {"balance", "5000.00"}, {"equity", "5030.00"},
                                  {"pnl", "30.00"},  {"day_pnl", "4.00"},    {"basket", ""},
                                  {"dir", ""},       {"paused", "0"}};
    // This reading also fills the cache entry that is met again after the closing.
    EXPECT_EQ(read_status(cfg, 1, readings), before);

    EXPECT_EQ(close_positions(cfg, 1, readings, CMD_CLOSE_LONG), (Result{true, "已平 1 笔持仓"}));
    // Only the sell 12 is left at this point, and this command closes it.
    EXPECT_EQ(close_positions(cfg, 1, readings, CMD_CLOSE_MART), (Result{true, "已平 1 笔持仓"}));
    EXPECT_EQ(close_positions(cfg, 1, readings, CMD_CLOSE_ALL), (Result{true, "无持仓"}));
    EXPECT_TRUE(os::process_alive(running.pid())) << "detaching leaves the terminal running";

    // Closing does not clear the cache, so the old figures are still returned although both
    // positions are gone.
    EXPECT_EQ(read_status(cfg, 1, readings), before) << "held for 30 seconds";
    // A second object has no entry yet and so reads the terminal again without waiting for the
    // first one's to age.
    ClientReadings later(make_terminal_client, os::system_clock(), snapshots);
    const AccountStatus after = {{"login", "6001"}, {"balance", "5030.00"}, {"equity", "5030.00"},
                                 {"pnl", "0.00"},   {"day_pnl", "34.00"},   {"basket", ""},
                                 {"dir", ""},       {"paused", "0"}};
    EXPECT_EQ(read_status(cfg, 1, later), after);
}

// The terminal folder and its program exist, but nothing runs. The online test stops the reading
// before an attach, which would have started the program.
TEST_F(ApiFallbackStandinTest, ReadingNeverStartsAStoppedTerminal) {
    make_terminal();
    EXPECT_EQ(read_status(cfg, 1, readings), std::nullopt);
    EXPECT_EQ(standin::ready_pid("D:\\MT5-1"), std::nullopt);
    EXPECT_FALSE(terminal_online(cfg, 1, snapshots));
}

// Here the attach starts the program, so both positions are closed although the terminal was
// offline at first.
TEST_F(ApiFallbackStandinTest, ClosingStartsAStoppedTerminal) {
    make_terminal();
    EXPECT_EQ(close_positions(cfg, 1, readings, CMD_CLOSE_ALL), (Result{true, "已平 2 笔持仓"}));
    const auto pid = standin::ready_pid("D:\\MT5-1");
    ASSERT_TRUE(pid) << "attaching started the terminal";
    // The test did not start this process itself, so it is taken up by the pid that the attach
    // left behind.
    standin::RunningTerminal started(*pid, "D:\\MT5-1");
    // The second call meets the same process and finds nothing open, which shows that the two
    // closings took effect in the terminal.
    EXPECT_EQ(close_positions(cfg, 1, readings, CMD_CLOSE_ALL), (Result{true, "无持仓"}));
}

}  // namespace
}  // namespace krv
