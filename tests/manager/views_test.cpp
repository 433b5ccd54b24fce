// The two account views: number cells, table rows and buttons, check boxes kept in step,
// command targets, the selection link and the saved header layouts.

#include <QCheckBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeWidget>

#include "krv_manager/theme.h"
#include "tests/manager/console_fixture.h"

namespace krv::test {
namespace {

using ViewsTest = ConsoleTest;

TEST_F(ViewsTest, NumberCells) {
    MainWindow& w = open();
    struct Case {
        const char* what;
        std::optional<AccountStatus> st;
        bool online;
        bool weekend;
        const char *day, *equity, *flt;
        const char *day_color, *eq_color, *flt_color;  // nullptr: no colour set
    };
    const AccountStatus full{{"day_pnl", "10000.5"}, {"balance", "5000"}, {"equity", "5000.10"}};
    const Case cases[] = {
        {"offline shows dashes whatever it holds", full, false, false, "—", "—", "—", FG2, FG2, FG2},
        {"online", full, true, false, "+10,000.50", "5000.10", "+0.10", GREEN, nullptr, GREEN},
        {"weekend hides all but equity", full, true, true, "—", "5000.10", "—", FG2, nullptr, FG2},
        {"tiny loss", AccountStatus{{"day_pnl", "-0.004"}}, true, false, "-0.00", "—", "—", RED, FG2, FG2},
        {"negative zero", AccountStatus{{"day_pnl", "-0.00"}}, true, false, "-0.00", "—", "—", GREEN, FG2,
         FG2},
        {"not a number", AccountStatus{{"day_pnl", "1,000.5"}}, true, false, "1,000.5", "—", "—", FG, FG2,
         FG2},
        {"white space around a number",
         AccountStatus{{"day_pnl", " 7 "}, {"equity", "1e3"}, {"balance", "900"}}, true, false, "+7.00",
         "1e3", "+100.00", GREEN, nullptr, GREEN},
        {"loss", AccountStatus{{"equity", "90"}, {"balance", "100"}}, true, false, "—", "90", "-10.00", FG2,
         nullptr, RED},
        {"balance missing", AccountStatus{{"equity", "90"}}, true, false, "—", "90", "—", FG2, nullptr, FG2},
        {"no status", std::nullopt, true, false, "—", "—", "—", FG2, FG2, FG2},
    };
    for (const Case& c : cases) {
        const PnlCells cells = w._pnl_cells(c.st, c.online, c.weekend);
        const char* texts[] = {c.day, c.equity, c.flt};
        const char* colours[] = {c.day_color, c.eq_color, c.flt_color};
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(cells[i].text, QString::fromUtf8(texts[i])) << c.what << ", cell " << i;
            if (colours[i]) {
                EXPECT_EQ(cells[i].color, QColor(colours[i])) << c.what << ", cell " << i;
            } else {
                EXPECT_FALSE(cells[i].color.isValid()) << c.what << ", cell " << i;
            }
        }
    }
}

TEST_F(ViewsTest, TableRowsCarryNumberLoginAndButtons) {
    write_status(add_terminal("D:\\Farm\\MT5-1", "1001"), "equity=100");
    add_terminal("D:\\Farm\\MT5-4", "4004");
    MainWindow& w = open();
    ASSERT_EQ(w.mgmt->rowCount(), 2);
    EXPECT_EQ(w._mgmt_idx_map, (std::map<int, int>{{0, 1}, {1, 4}}));

    EXPECT_EQ(w.mgmt->item(0, 1)->text(), QStringLiteral("主"));
    EXPECT_EQ(w.mgmt->item(1, 1)->text(), QStringLiteral("4"));
    EXPECT_EQ(w.mgmt->item(0, 0)->data(Qt::UserRole).toInt(), 1);
    EXPECT_EQ(w.mgmt->item(0, 2)->foreground().color(), QColor(GREEN)) << "online login in green";
    EXPECT_EQ(w.mgmt->rowHeight(0), 44);

    auto button = [&](int row, int col) { return w.mgmt->cellWidget(row, col)->findChild<QPushButton*>(); };
    EXPECT_EQ(button(0, 6)->text(), QStringLiteral("排列"));
    EXPECT_EQ(button(1, 6)->text(), QStringLiteral("打开"));
    EXPECT_EQ(button(1, 7)->text(), QStringLiteral("暂停"));
    EXPECT_EQ(button(1, 8)->text(), QStringLiteral("平仓"));
    EXPECT_EQ(button(1, 9)->text(), QStringLiteral("详情"));
    EXPECT_EQ(button(1, 8)->size(), QSize(64, 30));
    EXPECT_TRUE(button(1, 8)->styleSheet().contains(QStringLiteral("#d83a32")));
}

TEST_F(ViewsTest, ChecksStayInStepBetweenTheViews) {
    // Rows are found by terminal number: terminal 3 is the second row of each view.
    for (const char* dir : {"D:\\Farm\\MT5-1", "D:\\Farm\\MT5-3", "D:\\Farm\\MT5-5"})
        add_terminal(dir);
    MainWindow& w = open();

    w.tree->topLevelItem(1)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(w.mgmt->item(1, 0)->checkState(), Qt::Checked);
    EXPECT_EQ(w.mgmt->item(0, 0)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(w.lbl_count->text().endsWith(QStringLiteral("选中 1")));
    EXPECT_EQ(w._checked_indices(), (std::set<int>{3}));

    w.mgmt->item(1, 0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(w.tree->topLevelItem(1)->checkState(0), Qt::Unchecked);
    EXPECT_TRUE(w.lbl_count->text().endsWith(QStringLiteral("选中 0")));

    // Checks survive a rebuild, by terminal number.
    w.mgmt->item(2, 0)->setCheckState(Qt::Checked);
    w._last_sig.reset();
    w.refresh();
    EXPECT_EQ(w.tree->topLevelItem(2)->checkState(0), Qt::Checked);
    EXPECT_EQ(w.mgmt->item(2, 0)->checkState(), Qt::Checked);
    EXPECT_EQ(w.lbl_count->text(), QStringLiteral("账户 3 个 | 在线 0 | 选中 1"));
}

TEST_F(ViewsTest, CheckAllBoxesAreIndependentAndClearChecksResetsAll) {
    for (const char* dir : {"D:\\Farm\\MT5-1", "D:\\Farm\\MT5-2"})
        add_terminal(dir);
    MainWindow& w = open();

    w.cb_all->setCheckState(Qt::Checked);
    EXPECT_EQ(w._checked_indices(), (std::set<int>{1, 2}));
    for (int r = 0; r < 2; ++r)
        EXPECT_EQ(w.mgmt->item(r, 0)->checkState(), Qt::Checked);
    EXPECT_EQ(w.cb_all_mgmt->checkState(), Qt::Unchecked);

    w.cb_all_mgmt->setCheckState(Qt::Checked);
    w.cb_all_mgmt->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(w._checked_indices().empty());
    EXPECT_EQ(w.cb_all->checkState(), Qt::Checked) << "neither box follows the checks";

    w.tree->topLevelItem(0)->setCheckState(0, Qt::Checked);
    w.cb_all_mgmt->blockSignals(true);
    w.cb_all_mgmt->setCheckState(Qt::Checked);
    w.cb_all_mgmt->blockSignals(false);
    w._clear_checks();
    EXPECT_TRUE(w._checked_indices().empty());
    EXPECT_EQ(w.cb_all->checkState(), Qt::Unchecked);
    EXPECT_EQ(w.cb_all_mgmt->checkState(), Qt::Unchecked);
    EXPECT_TRUE(w.lbl_count->text().endsWith(QStringLiteral("选中 0")));
}

TEST_F(ViewsTest, CommandTargets) {
    for (const char* dir : {"D:\\Farm\\MT5-2", "D:\\Farm\\MT5-3", "D:\\Farm\\MT5-5", "D:\\Farm\\MT5-7"})
        add_terminal(dir);
    MainWindow& w = open();
    // rows: 0 -> 2, 1 -> 3, 2 -> 5, 3 -> 7
    auto select_table_row = [&](int row) {
        w.mgmt->selectionModel()->select(w.mgmt->model()->index(row, 0),
                                         QItemSelectionModel::Select | QItemSelectionModel::Rows);
    };

    EXPECT_TRUE(w._selected_indices().empty()) << "nothing checked, selected or current";

    w.tree->setCurrentItem(w.tree->topLevelItem(1), 0, QItemSelectionModel::NoUpdate);
    EXPECT_EQ(w._selected_indices(), (std::vector<int>{3})) << "the current row when nothing else";

    w.tree->topLevelItem(0)->setSelected(true);
    select_table_row(3);
    w.tree->clearSelection();
    w.tree->topLevelItem(0)->setSelected(true);  // the table's selection moved the tree's
    EXPECT_EQ(w._selected_indices(), (std::vector<int>{2, 7})) << "the selections of both views";

    w.mgmt->item(2, 0)->setCheckState(Qt::Checked);
    w.tree->topLevelItem(0)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(w._selected_indices(), (std::vector<int>{2, 5})) << "checks win over selections";
}

TEST_F(ViewsTest, TableSelectionLeadsTheTreeButNotTheOtherWay) {
    for (const char* dir : {"D:\\Farm\\MT5-1", "D:\\Farm\\MT5-2", "D:\\Farm\\MT5-3"})
        add_terminal(dir);
    MainWindow& w = open();

    w.tree->topLevelItem(0)->setSelected(true);
    EXPECT_TRUE(w.mgmt->selectionModel()->selectedRows().empty());

    w.mgmt->selectRow(2);
    ASSERT_EQ(w.tree->selectedItems().size(), 1);
    EXPECT_EQ(w.tree->selectedItems()[0]->data(0, Qt::UserRole).toInt(), 3);

    w.mgmt->clearSelection();
    EXPECT_EQ(w.tree->selectedItems().size(), 1) << "an empty table selection leaves the tree alone";
}

TEST_F(ViewsTest, InPlaceUpdateOnMismatchDefersToARebuild) {
    write_status(add_terminal("D:\\Farm\\MT5-1"), "equity=100");
    MainWindow& w = open();
    ASSERT_TRUE(w._last_sig);

    std::vector<RefreshRow> rows(2);
    rows[0].idx = 1;
    rows[1].idx = 2;
    w._update_mgmt_values(rows, false);
    EXPECT_FALSE(w._last_sig) << "the next refresh rebuilds";
    EXPECT_EQ(w.mgmt->item(0, 4)->text(), QStringLiteral("100"));

    w.refresh();
    ASSERT_TRUE(w._last_sig);
    rows.resize(1);
    rows[0].idx = 9;  // the table's row 0 holds terminal 1
    w._update_mgmt_values(rows, false);
    EXPECT_FALSE(w._last_sig);
}

class HeaderTest : public ConsoleTest {
protected:
    std::vector<int> tree_widths(MainWindow& w) {
        std::vector<int> v;
        for (int c = 0; c < 5; ++c)
            v.push_back(w.tree->columnWidth(c));
        return v;
    }
    std::vector<int> mgmt_widths(MainWindow& w) {
        std::vector<int> v;
        for (int c = 0; c < 9; ++c)
            v.push_back(w.mgmt->columnWidth(c));
        return v;
    }
    const std::vector<int> TREE_DEFAULT{30, 34, 66, 58, 52};
    const std::vector<int> MGMT_DEFAULT{28, 40, 80, 80, 95, 80, 66, 66, 66};
};

TEST_F(HeaderTest, LayoutOfAnotherVersionIsDroppedAndTheDefaultsSaved) {
    add_terminal("D:\\Farm\\MT5-1");
    MainWindow& first = open();
    first.tree->setColumnWidth(2, 150);
    first.mgmt->setColumnWidth(4, 200);
    Config stored;
    ASSERT_EQ(stored.header_ver, HEADER_VER);
    stored.header_ver = 12;
    stored.save();

    MainWindow& w = open();
    EXPECT_EQ(tree_widths(w), TREE_DEFAULT);
    EXPECT_EQ(mgmt_widths(w), MGMT_DEFAULT);
    const Config saved;
    EXPECT_EQ(saved.header_ver, HEADER_VER);
    EXPECT_EQ(saved.mgmt_header, w.mgmt->horizontalHeader()->saveState().toHex().toStdString());
    EXPECT_EQ(saved.tree_header, w.tree->header()->saveState().toHex().toStdString());
}

TEST_F(HeaderTest, LayoutOfThisVersionComesBackWithMovedColumns) {
    add_terminal("D:\\Farm\\MT5-1");
    MainWindow& first = open();
    first.tree->setColumnWidth(2, 150);
    first.tree->header()->moveSection(3, 1);
    first.mgmt->setColumnWidth(4, 200);
    first.mgmt->horizontalHeader()->moveSection(2, 5);
    const QByteArray tree_state = first.tree->header()->saveState();

    MainWindow& w = open();
    EXPECT_EQ(w.tree->columnWidth(2), 150);
    EXPECT_EQ(w.tree->header()->visualIndex(3), 1);
    EXPECT_EQ(w.mgmt->columnWidth(4), 200);
    EXPECT_EQ(w.mgmt->horizontalHeader()->visualIndex(2), 5);
    EXPECT_EQ(w.mgmt->columnWidth(0), 28) << "the rest keeps the saved widths";
    EXPECT_EQ(w.tree->header()->saveState(), tree_state);
}

TEST_F(HeaderTest, DamagedLayoutLeavesTheDefaults) {
    add_terminal("D:\\Farm\\MT5-1");
    open();
    Config stored;
    stored.tree_header = "zz-not-hex";
    stored.mgmt_header = "00ff00ff";
    stored.save();

    MainWindow& w = open();
    EXPECT_EQ(tree_widths(w), TREE_DEFAULT);
    EXPECT_EQ(mgmt_widths(w), MGMT_DEFAULT);
}

}  // namespace
}  // namespace krv::test
