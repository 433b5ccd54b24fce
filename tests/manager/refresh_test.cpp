// The refresh cycle as the window shows it: the totals cards, the tree's rows, and the
// choice between making the views anew and rewriting their figures in place.

#include <functional>
#include <utility>
#include <vector>

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>

#include "krv_core/base/winpath.h"
#include "krv_core/os/files.h"
#include "krv_manager/left_panel.h"
#include "krv_manager/stat_box.h"
#include "krv_manager/theme.h"
#include "tests/manager/console_fixture.h"

namespace krv::test {
namespace {

using RefreshTest = ConsoleTest;

QString card_text(MainWindow& w, int i) {
    return w.stat_box().values()[static_cast<std::size_t>(i)]->text();
}
bool card_colour(MainWindow& w, int i, const char* colour) {
    return w.stat_box().values()[static_cast<std::size_t>(i)]->styleSheet().contains(
        QStringLiteral("color: %1;").arg(QString::fromLatin1(colour)));
}

// The button widget in a table cell, so that a test can tell a rebuilt row from one
// updated in place.
QPushButton* cell_button(MainWindow& w, int row, int column) {
    QWidget* cell = w.views().mgmt()->cellWidget(row, column);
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
    EXPECT_EQ(w.left_panel().lbl_count()->text(), QStringLiteral("账户 3 个 | 在线 2 | 选中 0"));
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

TEST_F(RefreshTest, WeekendCardsShowMutedDashes) {
    write_status(add_terminal("D:\\Farm\\MT5-1"), "day_pnl=5|equity=100|balance=90");
    clock.wall = SATURDAY_0800;
    MainWindow& w = open();
    EXPECT_EQ(card_text(w, 0), QStringLiteral("—"));
    EXPECT_TRUE(card_colour(w, 0, FG2));
    EXPECT_EQ(card_text(w, 1), QStringLiteral("100.00"));
    EXPECT_EQ(card_text(w, 2), QStringLiteral("—"));
    EXPECT_TRUE(card_colour(w, 2, FG2));
}

TEST_F(RefreshTest, TreeRowsShowNumberLoginExpertStateAndBroker) {
    add_terminal("D:\\Farm\\MT5-1", "1001", "DooTechnology-Live");
    write_status(add_terminal("D:\\Farm\\MT5-2", "2002", "AmillexGlobal-Major"), "equity=10");
    MainWindow& w = open();
    QTreeWidget* tree = w.views().tree();
    ASSERT_EQ(tree->topLevelItemCount(), 2);

    const QTreeWidgetItem* main = tree->topLevelItem(0);
    EXPECT_EQ(main->data(0, Qt::UserRole).toInt(), 1);
    EXPECT_EQ(main->text(1), QStringLiteral("主"));
    EXPECT_EQ(main->text(2), QStringLiteral("1001"));
    EXPECT_EQ(main->text(3), QStringLiteral("未挂载"));
    EXPECT_EQ(main->toolTip(3), QStringLiteral("未挂载"));
    EXPECT_EQ(main->text(4), QStringLiteral("○ 离线"));
    EXPECT_EQ(main->foreground(4).color(), QColor(RED));
    EXPECT_EQ(main->text(5), QStringLiteral("德璞"));
    EXPECT_EQ(main->sizeHint(0).height(), 40);

    const QTreeWidgetItem* second = tree->topLevelItem(1);
    EXPECT_EQ(second->text(1), QStringLiteral("2"));
    EXPECT_EQ(second->text(3), QStringLiteral("KorvelPro7")) << "a fresh status file proves the expert";
    EXPECT_EQ(second->text(4), QStringLiteral("● 在线"));
    EXPECT_EQ(second->foreground(4).color(), QColor(GREEN));
    EXPECT_EQ(second->text(5), QStringLiteral("AmillexGlobal"));
}

TEST_F(RefreshTest, FiguresAloneUpdateInPlace) {
    const std::string dir = add_terminal("D:\\Farm\\MT5-1", "1001");
    write_status(dir, "day_pnl=1|equity=100|balance=90|paused=0");
    MainWindow& w = open();
    QTableWidget* mgmt = w.views().mgmt();
    QPushButton* pause = cell_button(w, 0, 7);
    ASSERT_NE(pause, nullptr);
    pause->setProperty("old", true);
    w.views().tree()->topLevelItem(0)->setData(1, Qt::UserRole, "old");
    mgmt->item(0, 4)->setForeground(QColor(BLUE));

    write_status(dir, "day_pnl=-2|equity=150|balance=90|paused=0");
    w.refresh();
    EXPECT_TRUE(cell_button(w, 0, 7)->property("old").isValid()) << "no widget is made for new figures";
    EXPECT_TRUE(w.views().tree()->topLevelItem(0)->data(1, Qt::UserRole).isValid())
        << "the tree is left alone";
    EXPECT_EQ(mgmt->item(0, 3)->text(), QStringLiteral("-2.00"));
    EXPECT_EQ(mgmt->item(0, 3)->foreground().color(), QColor(RED));
    EXPECT_EQ(mgmt->item(0, 4)->text(), QStringLiteral("150"));
    EXPECT_EQ(mgmt->item(0, 4)->foreground().color(), QColor(BLUE)) << "equity has no colour of its own";
    EXPECT_EQ(mgmt->item(0, 5)->text(), QStringLiteral("+60.00"));
    EXPECT_EQ(card_text(w, 1), QStringLiteral("150.00"));

    // An unchanged text keeps whatever colour its cell has.
    mgmt->item(0, 3)->setForeground(QColor(BLUE));
    w.refresh();
    EXPECT_EQ(mgmt->item(0, 3)->foreground().color(), QColor(BLUE));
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
             win().sync_terminals();
         },
         true},
        {"weekend", "equity=100", [this](const std::string&) { clock.wall = SATURDAY_0800; }, false},
        {"expert", nullptr,
         [this](const std::string& d) {
             add_chart(d, "chart01.chr", "Alpha");
             clock.wall += 60;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = add_terminal("D:\\Farm\\MT5-1", "1001");
        if (c.status)
            write_status(dir, c.status);
        clock.wall = WEDNESDAY_NOON;
        MainWindow& w = open();
        // Marks on the items of this build; a rebuild makes new ones without them (the row
        // buttons are kept and given their new texts).
        w.views().mgmt()->item(0, 1)->setData(Qt::UserRole, "old");
        QTreeWidgetItem* item = w.views().tree()->topLevelItem(0);
        item->setData(1, Qt::UserRole, "old");
        const QString tree_text = item->text(2) + item->text(3) + item->text(4);

        c.change(dir);
        w.refresh();
        ASSERT_NE(w.views().mgmt()->item(0, 1), nullptr);
        EXPECT_FALSE(w.views().mgmt()->item(0, 1)->data(Qt::UserRole).isValid());
        const QTreeWidgetItem* now = w.views().tree()->topLevelItem(0);
        EXPECT_FALSE(now->data(1, Qt::UserRole).isValid());
        if (c.tree_shows_it) {
            EXPECT_NE(now->text(2) + now->text(3) + now->text(4), tree_text) << "the tree shows the change";
        }
        ASSERT_TRUE(os::remove_tree(dir).ok());
    }
}

// A rebuild keeps the row buttons it can and gives them the new row's text, look and
// action: after terminal 1 goes, the first row's buttons act on the terminal now there.
TEST_F(RefreshTest, KeptRowButtonsActForTheirNewRow) {
    const std::string one = add_terminal("D:\\Farm\\MT5-1", "1001");
    const std::string two = add_terminal("D:\\Farm\\MT5-2", "1002");
    write_status(one, "equity=100|paused=0");
    write_status(two, "equity=100|paused=1");
    MainWindow& w = open();
    ASSERT_EQ(w.views().mgmt()->rowCount(), 2);
    EXPECT_EQ(cell_button(w, 0, 7)->text(), QStringLiteral("暂停"));
    const int second = w.views().mgmt_idx_map().at(1);

    ASSERT_TRUE(os::remove_tree(one).ok());
    w.sync_terminals();
    w.refresh();
    ASSERT_EQ(w.views().mgmt()->rowCount(), 1);
    ASSERT_EQ(w.views().mgmt_idx_map().at(0), second);
    QPushButton* pause = cell_button(w, 0, 7);
    EXPECT_EQ(pause->text(), QStringLiteral("恢复"));
    EXPECT_EQ(pause->property("rowTone").toString(), QStringLiteral("green"));

    std::vector<std::pair<QString, int>> actions;
    QObject::connect(&w.views(), &AccountViews::account_action,
                     [&](const QString& cmd, int idx) { actions.emplace_back(cmd, idx); });
    pause->click();
    EXPECT_EQ(actions, (std::vector<std::pair<QString, int>>{{QStringLiteral("resume"), second}}));
    EXPECT_NE(machine().read(winpath::join(two, "MQL5", "Files", "krv_cmd.txt")).find("resume"),
              std::string::npos);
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
    QTableWidget* mgmt = w.views().mgmt();
    ASSERT_EQ(mgmt->rowCount(), 2);
    EXPECT_EQ(mgmt->item(0, 3)->text(), QStringLiteral("abc"));
    EXPECT_EQ(mgmt->item(0, 3)->foreground().color(), QColor(FG));
    EXPECT_EQ(mgmt->item(0, 4)->text(), QStringLiteral("1,000.5"));
    EXPECT_EQ(mgmt->item(0, 5)->text(), QStringLiteral("—"));
    EXPECT_EQ(mgmt->item(0, 5)->foreground().color(), QColor(FG2));
    // A figure that is not a number counts nothing towards the totals.
    EXPECT_EQ(card_text(w, 1), QStringLiteral("200.00"));
    EXPECT_EQ(card_text(w, 2), QStringLiteral("+100.00"));
}

}  // namespace
}  // namespace krv::test
