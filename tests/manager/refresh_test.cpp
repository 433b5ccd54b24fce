// The refresh cycle: totals over the online accounts, the weekend window, the broker
// names, the expert column with its 10-second gate, the login back-fill, and the
// choice between rebuilding the views and updating their numbers in place.

#include <functional>

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>

#include "krv_core/os/files.h"
#include "krv_manager/stat_box.h"
#include "krv_manager/theme.h"
#include "tests/manager/console_fixture.h"

namespace krv::test {
namespace {

using RefreshTest = ConsoleTest;

QString card_text(MainWindow& w, int i) {
    return w.statbox->_values()[static_cast<std::size_t>(i)]->text();
}
bool card_colour(MainWindow& w, int i, const char* colour) {
    return w.statbox->_values()[static_cast<std::size_t>(i)]->styleSheet().contains(
        QString::fromLatin1(colour));
}

// The button widget in a table cell, so that a test can tell a rebuilt row from one
// updated in place.
QPushButton* cell_button(MainWindow& w, int row, int column) {
    QWidget* cell = w.mgmt->cellWidget(row, column);
    return cell ? cell->findChild<QPushButton*>() : nullptr;
}

TEST_F(RefreshTest, TotalsSumOnlineAccountsOnly) {
    write_status(add_terminal("D:\\Farm\\MT5-1"), "day_pnl=100.5|equity=1000|balance=990");
    write_status(add_terminal("D:\\Farm\\MT5-2"), "day_pnl=-50|equity=2000|balance=2100");
    // A stale status file: the terminal is offline and its figures count for nothing.
    write_status(add_terminal("D:\\Farm\\MT5-3"), "day_pnl=999|equity=5000|balance=1");
    age_status("D:\\Farm\\MT5-3");
    MainWindow& w = open();

    EXPECT_EQ(card_text(w, 0), QStringLiteral("+50.50"));
    EXPECT_TRUE(card_colour(w, 0, GREEN));
    EXPECT_EQ(card_text(w, 1), QStringLiteral("3,000.00"));
    EXPECT_TRUE(card_colour(w, 1, GREEN));
    EXPECT_EQ(card_text(w, 2), QStringLiteral("-90.00"));
    EXPECT_TRUE(card_colour(w, 2, RED));
    EXPECT_EQ(w.lbl_count->text(), QStringLiteral("账户 3 个 | 在线 2 | 选中 0"));
    EXPECT_EQ(w._run_map, (RunningMap{{1, true}, {2, true}, {3, false}}));
    // The cache holds this refresh's reading for every row, stamped with its time.
    ASSERT_EQ(w._st_cache.size(), 3u);
    EXPECT_EQ(w._st_cache[1].first, WEDNESDAY_NOON);
    EXPECT_EQ(w._st_cache[1].second->at("equity"), "1000");
}

TEST_F(RefreshTest, NothingOnlineShowsZeroTotals) {
    add_terminal("D:\\Farm\\MT5-1");
    MainWindow& w = open();
    EXPECT_EQ(card_text(w, 0), QStringLiteral("+0.00"));
    EXPECT_EQ(card_text(w, 1), QStringLiteral("0.00"));
    EXPECT_EQ(card_text(w, 2), QStringLiteral("+0.00"));
    EXPECT_TRUE(card_colour(w, 0, GREEN));
    EXPECT_TRUE(card_colour(w, 1, FG)) << "a zero equity total is neither gain nor loss";
    EXPECT_TRUE(card_colour(w, 2, GREEN));
}

TEST(Totals, TextsAndColours) {
    struct Case {
        double day, equity, flt;
        bool weekend;
        const char *day_text, *eq_text, *flt_text;
        const char *day_color, *eq_color, *flt_color;
    };
    const Case cases[] = {
        {1234567.891, -1234.5, -0.004, false, "+1,234,567.89", "-1,234.50", "-0.00", GREEN, RED, RED},
        {0.0, 12345.6, 0.0, false, "+0.00", "12,345.60", "+0.00", GREEN, GREEN, GREEN},
        {-0.5, -7.25, 2.5, false, "-0.50", "-7.25", "+2.50", RED, RED, GREEN},
        // Inside the weekend window only the equity total shows.
        {100.0, 500.0, -3.0, true, "—", "500.00", "—", FG2, GREEN, FG2},
    };
    for (const Case& c : cases) {
        const Totals t = MainWindow::_totals_texts(c.day, c.equity, c.flt, c.weekend);
        EXPECT_EQ(t.day, QString::fromUtf8(c.day_text));
        EXPECT_EQ(t.equity, QString::fromUtf8(c.eq_text));
        EXPECT_EQ(t.flt, QString::fromUtf8(c.flt_text));
        EXPECT_EQ(t.day_color, QString::fromLatin1(c.day_color)) << c.day_text;
        EXPECT_EQ(t.eq_color, QString::fromLatin1(c.eq_color)) << c.eq_text;
        EXPECT_EQ(t.flt_color, QString::fromLatin1(c.flt_color)) << c.flt_text;
    }
}

TEST(WeekendWindow, SaturdayEightToMondayAtUtcPlusEight) {
    struct Case {
        double t;
        bool open;
        const char* when;
    };
    const double sat8 = SATURDAY_0800;
    const Case cases[] = {
        {sat8 - 1, false, "Saturday 07:59:59"},
        {sat8, true, "Saturday 08:00:00 (Saturday 00:00 UTC)"},
        {sat8 + 16 * 3600 + 24 * 3600 - 1, true, "Sunday 23:59:59"},
        {sat8 + 16 * 3600 + 24 * 3600, false, "Monday 00:00:00 (Sunday 16:00 UTC)"},
        {WEDNESDAY_NOON, false, "Wednesday noon"},
        {sat8 - 8 * 3600 - 1, false, "Friday 23:59:59"},
        {sat8 + 7 * 86400, true, "the next Saturday 08:00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MainWindow::_in_weekend_window(c.t), c.open) << c.when;
}

TEST(BrokerName, FromTheServerName) {
    struct Case {
        const char* server;
        const char* broker;
    };
    const Case cases[] = {
        {"DooTechnology-Demo", "德璞"},
        {"DooTechnology-Live", "德璞"},
        {"myDOOprime-Real", "德璞"},
        {"DPrime-Server", "德璞"},
        {"EXNESS-MT5Real8", "Exness"},
        {"AmillexGlobal-Major", "AmillexGlobal"},
        {"  PlainServer  ", "PlainServer"},
        {"", ""},
        {"   ", ""},
        {"Alpha-Live-2", "Alpha"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MainWindow::_broker_name(c.server), QString::fromUtf8(c.broker)) << c.server;
}

TEST_F(RefreshTest, TreeRowsShowNumberLoginExpertStateAndBroker) {
    add_terminal("D:\\Farm\\MT5-1", "1001", "DooTechnology-Live");
    write_status(add_terminal("D:\\Farm\\MT5-2", "2002", "AmillexGlobal-Major"), "equity=10");
    MainWindow& w = open();
    ASSERT_EQ(w.tree->topLevelItemCount(), 2);

    const QTreeWidgetItem* main = w.tree->topLevelItem(0);
    EXPECT_EQ(main->data(0, Qt::UserRole).toInt(), 1);
    EXPECT_EQ(main->text(1), QStringLiteral("主"));
    EXPECT_EQ(main->text(2), QStringLiteral("1001"));
    EXPECT_EQ(main->text(3), QStringLiteral("未挂载"));
    EXPECT_EQ(main->text(4), QStringLiteral("○ 离线"));
    EXPECT_EQ(main->foreground(4).color(), QColor(RED));
    EXPECT_EQ(main->text(5), QStringLiteral("德璞"));
    EXPECT_EQ(main->sizeHint(0).height(), 40);

    const QTreeWidgetItem* second = w.tree->topLevelItem(1);
    EXPECT_EQ(second->text(1), QStringLiteral("2"));
    EXPECT_EQ(second->text(3), QStringLiteral("KorvelPro7")) << "a fresh status file proves the expert";
    EXPECT_EQ(second->text(4), QStringLiteral("● 在线"));
    EXPECT_EQ(second->foreground(4).color(), QColor(GREEN));
    EXPECT_EQ(second->text(5), QStringLiteral("AmillexGlobal"));
}

TEST_F(RefreshTest, ExpertColumnFollowsChartsAtMostEveryTenSeconds) {
    const std::string dir = add_terminal("D:\\Farm\\MT5-1");
    // Walked in this order: a folder's own charts before its subfolders.
    add_chart(dir, "chart01.chr", "Alpha");
    add_chart(dir, "sub\\chart02.chr", "");
    add_chart(dir, "sub\\deeper\\chart03.chr", "Beta");
    MainWindow& w = open();
    EXPECT_EQ(w.tree->topLevelItem(0)->text(3), QStringLiteral("Alpha、Beta"));
    EXPECT_EQ(w.tree->topLevelItem(0)->toolTip(3), QStringLiteral("Alpha、Beta"));

    add_chart(dir, "chart01.chr", "Gamma");
    clock += 10;  // not yet more than 10 s since the last detection
    w.refresh();
    EXPECT_EQ(w.tree->topLevelItem(0)->text(3), QStringLiteral("Alpha、Beta"));
    clock += 1;
    w.refresh();
    EXPECT_EQ(w.tree->topLevelItem(0)->text(3), QStringLiteral("Gamma、Beta"));
}

TEST_F(RefreshTest, ExpertOnlyInTheFolderIsMarkedUnconfirmed) {
    const std::string dir = add_terminal("D:\\Farm\\MT5-1");
    machine().write(dir + "\\MQL5\\Experts\\Delta.ex5", "ex5");
    MainWindow& w = open();
    EXPECT_EQ(w.tree->topLevelItem(0)->text(3), QStringLiteral("Delta（未确认运行）"));
}

TEST_F(RefreshTest, StatusLoginFillsAnEmptyLedgerLogin) {
    write_status(add_terminal("D:\\Farm\\MT5-1"), "login=7777|equity=1");
    write_status(add_terminal("D:\\Farm\\MT5-2", "2002"), "login=8888|equity=1");
    MainWindow& w = open();
    EXPECT_EQ(w._acct(1)->login, "7777");
    EXPECT_EQ(w._acct(2)->login, "2002") << "a known login is never replaced";
    EXPECT_EQ(w.tree->topLevelItem(0)->text(2), QStringLiteral("7777"));
    const Config saved;
    ASSERT_NE(_acct_by_index(saved, 1), nullptr);
    EXPECT_EQ(_acct_by_index(saved, 1)->login, "7777") << "the ledger was saved";
}

TEST_F(RefreshTest, FiguresAloneUpdateInPlace) {
    const std::string dir = add_terminal("D:\\Farm\\MT5-1", "1001");
    write_status(dir, "day_pnl=1|equity=100|balance=90|paused=0");
    MainWindow& w = open();
    QPushButton* pause = cell_button(w, 0, 7);
    ASSERT_NE(pause, nullptr);
    pause->setProperty("old", true);
    w.tree->topLevelItem(0)->setData(1, Qt::UserRole, "old");

    write_status(dir, "day_pnl=-2|equity=150|balance=90|paused=0");
    w.refresh();
    EXPECT_TRUE(cell_button(w, 0, 7)->property("old").isValid()) << "no widget is made for new figures";
    EXPECT_TRUE(w.tree->topLevelItem(0)->data(1, Qt::UserRole).isValid()) << "the tree is left alone";
    EXPECT_EQ(w.mgmt->item(0, 3)->text(), QStringLiteral("-2.00"));
    EXPECT_EQ(w.mgmt->item(0, 3)->foreground().color(), QColor(RED));
    EXPECT_EQ(w.mgmt->item(0, 4)->text(), QStringLiteral("150"));
    EXPECT_EQ(w.mgmt->item(0, 5)->text(), QStringLiteral("+60.00"));
    EXPECT_EQ(card_text(w, 1), QStringLiteral("150.00"));
}

// Each change that the views show other than a figure makes both views anew.
TEST_F(RefreshTest, StateChangesRebuildBothViews) {
    struct Case {
        const char* what;
        const char* status;  // the status line at the start; nullptr for none
        std::function<void(const std::string& dir)> change;
        bool tree_shows_it;
    };
    const Case cases[] = {
        {"paused", "equity=100|paused=0",
         [this](const std::string& d) { write_status(d, "equity=100|paused=1"); }, false},
        {"offline", "equity=100", [this](const std::string& d) { age_status(d); }, true},
        {"login", "equity=100",
         [this](const std::string& d) {
             add_terminal(d, "5555");
             win()._sync_terminals();
         },
         true},
        {"weekend", "equity=100", [this](const std::string&) { clock = SATURDAY_0800; }, false},
        {"expert", nullptr,
         [this](const std::string& d) {
             add_chart(d, "chart01.chr", "Alpha");
             clock += 60;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = add_terminal("D:\\Farm\\MT5-1", "1001");
        if (c.status)
            write_status(dir, c.status);
        clock = WEDNESDAY_NOON;
        MainWindow& w = open();
        // Marks on the widgets of this build; a rebuild makes new ones without them.
        cell_button(w, 0, 7)->setProperty("old", true);
        QTreeWidgetItem* item = w.tree->topLevelItem(0);
        item->setData(1, Qt::UserRole, "old");
        const QString tree_text = item->text(2) + item->text(3) + item->text(4);

        c.change(dir);
        w.refresh();
        ASSERT_NE(cell_button(w, 0, 7), nullptr);
        EXPECT_FALSE(cell_button(w, 0, 7)->property("old").isValid());
        const QTreeWidgetItem* now = w.tree->topLevelItem(0);
        EXPECT_FALSE(now->data(1, Qt::UserRole).isValid());
        if (c.tree_shows_it) {
            EXPECT_NE(now->text(2) + now->text(3) + now->text(4), tree_text) << "the tree shows the change";
        }
        ASSERT_TRUE(os::remove_tree(dir).ok());
    }
}

TEST_F(RefreshTest, PausedExpertOffersResume) {
    write_status(add_terminal("D:\\Farm\\MT5-1"), "equity=100|paused=1");
    write_status(add_terminal("D:\\Farm\\MT5-2"), "equity=100|paused=yes");
    MainWindow& w = open();
    EXPECT_EQ(cell_button(w, 0, 7)->text(), QStringLiteral("恢复"));
    EXPECT_EQ(cell_button(w, 1, 7)->text(), QStringLiteral("暂停")) << "only exactly 1 means paused";
}

TEST_F(RefreshTest, ValuesThatAreNotNumbersStillFillTheViews) {
    write_status(add_terminal("D:\\Farm\\MT5-1"), "day_pnl=abc|equity=1,000.5|balance=|pnl=x");
    write_status(add_terminal("D:\\Farm\\MT5-2"), "equity=200|balance=100");
    MainWindow& w = open();
    ASSERT_EQ(w.mgmt->rowCount(), 2);
    EXPECT_EQ(w.mgmt->item(0, 3)->text(), QStringLiteral("abc"));
    EXPECT_EQ(w.mgmt->item(0, 4)->text(), QStringLiteral("1,000.5"));
    EXPECT_EQ(w.mgmt->item(0, 5)->text(), QStringLiteral("—"));
    // A figure that is not a number counts nothing towards the totals.
    EXPECT_EQ(card_text(w, 1), QStringLiteral("200.00"));
    EXPECT_EQ(card_text(w, 2), QStringLiteral("+100.00"));
}

}  // namespace
}  // namespace krv::test
