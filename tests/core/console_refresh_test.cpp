// The refresh cycle of the console model: totals over the online accounts, the status
// cache, the expert column with its 10-second gate, the login learned from a status,
// and the choice between making the views anew and rewriting their figures.

#include <gtest/gtest.h>

#include <functional>

#include "krv_core/console/status_cache.h"
#include "tests/core/console_fixture.h"

namespace krv::test {
namespace {

using ConsoleRefreshTest = ConsoleModelTest;

TEST_F(ConsoleRefreshTest, TotalsSumOnlineAccountsOnly) {
    write_status(add_terminal("D:\\Farm\\MT5-1"), "day_pnl=100.5|equity=1000|balance=990|pnl=9.5");
    write_status(add_terminal("D:\\Farm\\MT5-2"), "day_pnl=-50|equity=2000|balance=2100");
    // A stale status file: the terminal is offline and its figures count for nothing.
    write_status(add_terminal("D:\\Farm\\MT5-3"), "day_pnl=999|equity=5000|balance=1");
    age_status("D:\\Farm\\MT5-3");
    ConsoleModel& m = open_synced();

    const RefreshSnapshot snap = m.refresh({3});
    EXPECT_EQ(snap.sums, (Totals{50.5, 3000.0, -90.0}));
    EXPECT_EQ(snap.totals.day, (Figure{"+50.50", Tone::gain}));
    EXPECT_EQ(snap.totals.equity, (Figure{"3,000.00", Tone::gain}));
    EXPECT_EQ(snap.totals.flt, (Figure{"-90.00", Tone::loss}));
    EXPECT_EQ(snap.count_line, "账户 3 个 | 在线 2 | 选中 1");
    EXPECT_EQ(m.last_running(), (RunningMap{{1, true}, {2, true}, {3, false}}));

    ASSERT_EQ(snap.rows.size(), 3u);
    EXPECT_EQ(snap.rows[0].pnl, 9.5);
    EXPECT_EQ(snap.rows[0].equity, 1000.0);
    EXPECT_FALSE(snap.rows[2].online);
    EXPECT_EQ(snap.rows[2].cells[1].text, "—") << "an offline row shows dashes";

    // The cache holds this refresh's reading for every row, stamped with its time.
    const StatusCache& cache = m.statuses();
    ASSERT_EQ(cache.size(), 3u);
    ASSERT_NE(cache.find(1), nullptr);
    EXPECT_EQ(cache.find(1)->read_at, WEDNESDAY_NOON);
    ASSERT_TRUE(cache.find(1)->status);
    EXPECT_EQ(cache.find(1)->status->at("equity"), "1000");
    ASSERT_NE(cache.find(3), nullptr);
    EXPECT_FALSE(cache.find(3)->status) << "a stale file gives no status";
}

TEST_F(ConsoleRefreshTest, NothingOnlineShowsZeroTotals) {
    add_terminal("D:\\Farm\\MT5-1");
    const RefreshSnapshot snap = open_synced().refresh({});
    EXPECT_EQ(snap.totals.day, (Figure{"+0.00", Tone::gain}));
    EXPECT_EQ(snap.totals.equity, (Figure{"0.00", Tone::neutral}));
    EXPECT_EQ(snap.totals.flt, (Figure{"+0.00", Tone::gain}));
    EXPECT_EQ(snap.count_line, "账户 1 个 | 在线 0 | 选中 0");
}

TEST_F(ConsoleRefreshTest, RowsCarryWhatTheViewsShow) {
    add_terminal("D:\\Farm\\MT5-1", 1001, "DooTechnology-Live");
    write_status(add_terminal("D:\\Farm\\MT5-2", 2002, "AmillexGlobal-Major"), "equity=10|paused=1");
    write_status(add_terminal("D:\\Farm\\MT5-3"), "equity=10|paused=yes");
    const RefreshSnapshot snap = open_synced().refresh({});
    ASSERT_EQ(snap.rows.size(), 3u);

    const RefreshRow& main = snap.rows[0];
    EXPECT_EQ(main.idx, 1);
    EXPECT_EQ(main.acc.login, "1001");
    EXPECT_EQ(main.expert, "未挂载");
    EXPECT_FALSE(main.online);
    EXPECT_EQ(main.broker, "德璞");

    const RefreshRow& second = snap.rows[1];
    EXPECT_EQ(second.expert, "KorvelPro7") << "a fresh status file proves the expert";
    EXPECT_TRUE(second.online);
    EXPECT_EQ(second.broker, "AmillexGlobal");
    EXPECT_TRUE(second.paused);
    EXPECT_EQ(second.cells[1], (Figure{"10", Tone::plain}));
    EXPECT_FALSE(snap.rows[2].paused) << "only exactly 1 means paused";
}

TEST_F(ConsoleRefreshTest, WeekendHidesTheDayAndFloatingFigures) {
    write_status(add_terminal("D:\\Farm\\MT5-1"), "day_pnl=5|equity=100|balance=90");
    clock.wall = SATURDAY_0800;
    ConsoleModel& m = open_synced();
    EXPECT_TRUE(m.in_weekend_window());
    EXPECT_TRUE(m.hide_pnl());
    const RefreshSnapshot snap = m.refresh({});
    EXPECT_TRUE(snap.weekend);
    EXPECT_EQ(snap.totals.day.text, "—");
    EXPECT_EQ(snap.totals.equity.text, "100.00");
    EXPECT_EQ(snap.rows[0].cells[0].text, "—");
    EXPECT_EQ(snap.rows[0].cells[1].text, "100");
    EXPECT_EQ(snap.rows[0].cells[2].text, "—");
}

TEST_F(ConsoleRefreshTest, ExpertColumnFollowsChartsAtMostEveryTenSeconds) {
    const std::string dir = add_terminal("D:\\Farm\\MT5-1");
    // Walked in this order: a folder's own charts before its subfolders.
    standin::add_chart(dir, "Alpha", "EURUSD", "chart01.chr");
    standin::add_chart(dir, "", "EURUSD", "sub\\chart02.chr");
    standin::add_chart(dir, "Beta", "EURUSD", "sub\\deeper\\chart03.chr");
    ConsoleModel& m = open_synced();
    EXPECT_EQ(m.refresh({}).rows[0].expert, "Alpha、Beta");
    EXPECT_EQ(m.experts().source(1), "chart");
    EXPECT_EQ(m.experts().last_scan(), WEDNESDAY_NOON);

    standin::add_chart(dir, "Gamma", "EURUSD", "chart01.chr");
    clock.wall += 10;  // not yet more than 10 s since the last detection
    const RefreshSnapshot early = m.refresh({});
    EXPECT_EQ(early.rows[0].expert, "Alpha、Beta");
    EXPECT_FALSE(early.rebuild);
    clock.wall += 1;
    const RefreshSnapshot due = m.refresh({});
    EXPECT_EQ(due.rows[0].expert, "Gamma、Beta");
    EXPECT_TRUE(due.rebuild) << "a new expert makes the views anew";
}

TEST_F(ConsoleRefreshTest, ExpertOnlyInTheFolderIsMarkedUnconfirmed) {
    const std::string dir = add_terminal("D:\\Farm\\MT5-1");
    standin::place_expert(dir, "Delta");
    ConsoleModel& m = open_synced();
    EXPECT_EQ(m.refresh({}).rows[0].expert, "Delta（未确认运行）");
    EXPECT_EQ(m.experts().source(1), "folder");

    // After the user switched the expert, the one name shows whatever the source was.
    m.experts().set_names(1, {"Epsilon"});
    EXPECT_EQ(m.experts().text(1), "Epsilon（未确认运行）");
}

TEST_F(ConsoleRefreshTest, StatusLoginFillsAnEmptyLedgerLogin) {
    write_status(add_terminal("D:\\Farm\\MT5-1"), "login=7777|equity=1");
    write_status(add_terminal("D:\\Farm\\MT5-2", 2002), "login=8888|equity=1");
    ConsoleModel& m = open_synced();
    // A row without a folder reads the default one under the terminal root.
    m.config().term_root = "D:\\Farm";
    m.acct(1)->term_dir.clear();

    const RefreshSnapshot snap = m.refresh({});
    EXPECT_TRUE(snap.ledger_saved);
    EXPECT_EQ(m.acct(1)->login, "7777");
    EXPECT_EQ(m.acct(1)->term_dir, "D:\\Farm\\MT5-1") << "the row gets the folder it was read from";
    EXPECT_EQ(m.acct(2)->login, "2002") << "a known login is never replaced";
    EXPECT_EQ(snap.rows[0].acc.login, "7777");
    const Config saved;
    ASSERT_NE(acct_by_index(saved, 1), nullptr);
    EXPECT_EQ(acct_by_index(saved, 1)->login, "7777") << "the ledger was saved";
}

// Each change that the views show other than a figure makes both views anew; figures
// alone are rewritten in place.
TEST_F(ConsoleRefreshTest, OnlyStateChangesRebuildTheViews) {
    struct Case {
        const char* what;
        const char* status;  // the status line at the start; nullptr for none
        std::function<void(ConsoleModel& m, const std::string& dir)> change;
        bool rebuild;
    };
    const Case cases[] = {
        {"figures", "day_pnl=1|equity=100|balance=90|paused=0",
         [this](ConsoleModel&, const std::string& d) { write_status(d, "day_pnl=-2|equity=150|balance=90"); },
         false},
        {"nothing", "equity=100", [](ConsoleModel&, const std::string&) {}, false},
        {"paused", "equity=100|paused=0",
         [this](ConsoleModel&, const std::string& d) { write_status(d, "equity=100|paused=1"); }, true},
        {"offline", "equity=100", [this](ConsoleModel&, const std::string& d) { age_status(d); }, true},
        {"login", "equity=100",
         [this](ConsoleModel& m, const std::string& d) {
             standin::write_common_ini(d, 5555, std::nullopt);
             ASSERT_TRUE(m.sync_terminals().ledger_saved);
         },
         true},
        {"weekend", "equity=100", [this](ConsoleModel&, const std::string&) { clock.wall = SATURDAY_0800; },
         true},
        {"expert", nullptr,
         [this](ConsoleModel&, const std::string& d) {
             standin::add_chart(d, "Alpha");
             clock.wall += 60;
         },
         true},
        {"forgotten", "equity=100", [](ConsoleModel& m, const std::string&) { m.forget_sig(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = add_terminal("D:\\Farm\\MT5-1", 1001);
        if (c.status)
            write_status(dir, c.status);
        clock.wall = WEDNESDAY_NOON;
        ConsoleModel& m = open_synced();
        EXPECT_TRUE(m.refresh({}).rebuild) << "the first refresh always makes the views";

        c.change(m, dir);
        const RefreshSnapshot snap = m.refresh({});
        EXPECT_EQ(snap.rebuild, c.rebuild);
        EXPECT_FALSE(m.refresh({}).rebuild) << "an unchanged signature the time after";
        ASSERT_TRUE(os::remove_tree(dir));
    }
}

TEST_F(ConsoleRefreshTest, ValuesThatAreNotNumbersStillFillTheRows) {
    write_status(add_terminal("D:\\Farm\\MT5-1"), "day_pnl=abc|equity=1,000.5|balance=|pnl=x");
    write_status(add_terminal("D:\\Farm\\MT5-2"), "equity=200|balance=100");
    const RefreshSnapshot snap = open_synced().refresh({});
    ASSERT_EQ(snap.rows.size(), 2u);
    EXPECT_EQ(snap.rows[0].cells[0], (Figure{"abc", Tone::neutral}));
    EXPECT_EQ(snap.rows[0].cells[1], (Figure{"1,000.5", Tone::plain}));
    EXPECT_EQ(snap.rows[0].cells[2].text, "—");
    EXPECT_EQ(snap.rows[0].pnl, 0.0);
    // A figure that is not a number counts nothing towards the totals.
    EXPECT_EQ(snap.totals.equity.text, "200.00");
    EXPECT_EQ(snap.totals.flt.text, "+100.00");
}

TEST_F(ConsoleRefreshTest, CounterBetweenRefreshesUsesTheLastRunningMap) {
    write_status(add_terminal("D:\\Farm\\MT5-1"), "equity=1");
    add_terminal("D:\\Farm\\MT5-2");
    ConsoleModel& m = open_synced();
    // Before any refresh the online state is asked afresh.
    EXPECT_TRUE(m.last_running().empty());
    EXPECT_EQ(m.count_line(0), "账户 2 个 | 在线 1 | 选中 0");

    static_cast<void>(m.refresh({}));
    age_status("D:\\Farm\\MT5-1");
    EXPECT_EQ(m.count_line(2), "账户 2 个 | 在线 1 | 选中 2") << "the last refresh's map, not a new one";
    EXPECT_EQ(m.running(), (RunningMap{{1, true}, {2, false}}));
}

TEST(ConsoleStatusCache, ReadingsAreTrustedForThirtyFiveSeconds) {
    StatusCache cache;
    cache.put(4, 1000.0, AccountStatus{{"equity", "5"}});
    cache.put(5, 1000.0, std::nullopt);
    struct Case {
        int idx;
        double now;
        bool recent;
    };
    const Case cases[] = {
        {4, 1000.0, true},  {4, 1035.0, true}, {4, 1035.5, false}, {4, 990.0, true},  // clock set back
        {5, 1010.0, true},  // an absent reading is a reading too
        {6, 1000.0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cache.recent(c.idx, c.now) != nullptr, c.recent) << c.idx << " at " << c.now;
    cache.put(4, 2000.0, std::nullopt);
    ASSERT_NE(cache.find(4), nullptr);
    EXPECT_EQ(*cache.find(4), (CachedStatus{2000.0, std::nullopt})) << "a new reading replaces the old";
}

}  // namespace
}  // namespace krv::test
