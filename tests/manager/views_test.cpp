// The two account views: table rows and buttons, check boxes kept in step, command
// targets, the selection link, the in-place update that gives way to a rebuild, and the
// saved header layouts.

#include <QApplication>
#include <algorithm>

#include <QCheckBox>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QTreeWidget>

#include "krv_core/records/ledger.h"
#include "krv_manager/item_colour_delegate.h"
#include "krv_manager/left_panel.h"
#include "krv_manager/theme.h"
#include "tests/manager/console_fixture.h"

namespace krv::test {
namespace {

using ViewsTest = ConsoleTest;

QString count_text(MainWindow& w) {
    return w.left_panel().lbl_count()->text();
}

TEST_F(ViewsTest, TableRowsCarryNumberLoginAndButtons) {
    write_status(add_terminal("D:\\Farm\\MT5-1", "1001"), "equity=100");
    add_terminal("D:\\Farm\\MT5-4", "4004");
    MainWindow& w = open();
    QTableWidget* mgmt = w.views().mgmt();
    ASSERT_EQ(mgmt->rowCount(), 2);
    EXPECT_EQ(w.views().mgmt_idx_map(), (std::map<int, int>{{0, 1}, {1, 4}}));

    EXPECT_EQ(mgmt->item(0, 1)->text(), QStringLiteral("主"));
    EXPECT_EQ(mgmt->item(1, 1)->text(), QStringLiteral("4"));
    EXPECT_EQ(mgmt->item(0, 0)->data(Qt::UserRole).toInt(), 1);
    EXPECT_EQ(mgmt->item(0, 2)->foreground().color(), QColor(GREEN)) << "online login in green";
    EXPECT_EQ(mgmt->item(1, 2)->foreground().style(), Qt::NoBrush) << "offline login in the default colour";
    EXPECT_EQ(mgmt->item(1, 3)->text(), QStringLiteral("—"));
    EXPECT_EQ(mgmt->item(1, 3)->foreground().color(), QColor(FG2));
    EXPECT_EQ(mgmt->item(0, 4)->foreground().style(), Qt::NoBrush) << "equity has no colour of its own";
    EXPECT_EQ(mgmt->rowHeight(0), 44);

    auto button = [&](int row, int col) { return mgmt->cellWidget(row, col)->findChild<QPushButton*>(); };
    struct Case {
        int row, col;
        const char* text;
        const char* colour;  // the background the button's style names
    };
    const Case cases[] = {
        {0, 6, "排列", CYAN_BUTTON.bottom},   {1, 6, "打开", PRIMARY_BUTTON.bottom},
        {1, 7, "暂停", ORANGE_BUTTON.bottom}, {1, 8, "平仓", DANGER_BUTTON.bottom},
        {1, 9, "详情", PLAIN_BUTTON.top},
    };
    for (const Case& c : cases) {
        QPushButton* btn = button(c.row, c.col);
        ASSERT_NE(btn, nullptr) << c.text;
        EXPECT_EQ(btn->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(btn->size(), QSize(64, 30)) << c.text;
        // The table's one sheet gives each button the look its property names.
        const QString tone = btn->property("rowTone").toString();
        EXPECT_TRUE(mgmt->styleSheet().contains(
            QStringLiteral("QPushButton[rowTone=\"%1\"] { background: %2;").arg(tone, c.colour)))
            << c.text;
    }
}

// The row buttons hand their command word and the row's terminal number on.
TEST_F(ViewsTest, RowButtonsNameTheirCommandAndTerminal) {
    add_terminal("D:\\Farm\\MT5-3");
    MainWindow& w = open();
    // Only the signals are looked at here: the handlers would start the terminal and
    // open the detail dialog.
    QObject::disconnect(&w.views(), nullptr, &w.account_actions(), nullptr);
    std::vector<std::pair<QString, int>> actions;
    std::vector<int> details;
    QObject::connect(&w.views(), &AccountViews::account_action,
                     [&](const QString& cmd, int idx) { actions.emplace_back(cmd, idx); });
    QObject::connect(&w.views(), &AccountViews::detail_requested, [&](int idx) { details.push_back(idx); });
    for (int col = 6; col <= 9; ++col)
        w.views().mgmt()->cellWidget(0, col)->findChild<QPushButton*>()->click();
    EXPECT_EQ(actions, (std::vector<std::pair<QString, int>>{{QStringLiteral("open"), 3},
                                                             {QStringLiteral("pause"), 3},
                                                             {QStringLiteral("close_mart"), 3}}));
    EXPECT_EQ(details, std::vector<int>{3});
}

TEST_F(ViewsTest, ChecksStayInStepBetweenTheViews) {
    // Rows are found by terminal number: terminal 3 is the second row of each view.
    for (const char* dir : {"D:\\Farm\\MT5-1", "D:\\Farm\\MT5-3", "D:\\Farm\\MT5-5"})
        add_terminal(dir);
    MainWindow& w = open();
    QTreeWidget* tree = w.views().tree();
    QTableWidget* mgmt = w.views().mgmt();

    tree->topLevelItem(1)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(mgmt->item(1, 0)->checkState(), Qt::Checked);
    EXPECT_EQ(mgmt->item(0, 0)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(count_text(w).endsWith(QStringLiteral("选中 1")));
    EXPECT_EQ(w.views().checked_indices(), (std::set<int>{3}));

    mgmt->item(1, 0)->setCheckState(Qt::Unchecked);
    EXPECT_EQ(tree->topLevelItem(1)->checkState(0), Qt::Unchecked);
    EXPECT_TRUE(count_text(w).endsWith(QStringLiteral("选中 0")));

    // Checks survive a rebuild, by terminal number.
    mgmt->item(2, 0)->setCheckState(Qt::Checked);
    w.model().forget_sig();
    w.refresh();
    EXPECT_EQ(tree->topLevelItem(2)->checkState(0), Qt::Checked);
    EXPECT_EQ(mgmt->item(2, 0)->checkState(), Qt::Checked);
    EXPECT_EQ(count_text(w), QStringLiteral("账户 3 个 | 在线 0 | 选中 1"));
}

TEST_F(ViewsTest, CheckAllBoxesAreIndependentAndClearChecksResetsAll) {
    for (const char* dir : {"D:\\Farm\\MT5-1", "D:\\Farm\\MT5-2"})
        add_terminal(dir);
    MainWindow& w = open();
    AccountViews& views = w.views();

    views.cb_all()->setCheckState(Qt::Checked);
    EXPECT_EQ(views.checked_indices(), (std::set<int>{1, 2}));
    for (int r = 0; r < 2; ++r)
        EXPECT_EQ(views.mgmt()->item(r, 0)->checkState(), Qt::Checked);
    EXPECT_EQ(views.cb_all_mgmt()->checkState(), Qt::Unchecked);
    EXPECT_TRUE(count_text(w).endsWith(QStringLiteral("选中 2")));

    views.cb_all_mgmt()->setCheckState(Qt::Checked);
    views.cb_all_mgmt()->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(views.checked_indices().empty());
    EXPECT_EQ(views.cb_all()->checkState(), Qt::Checked) << "neither box follows the checks";

    views.tree()->topLevelItem(0)->setCheckState(0, Qt::Checked);
    views.cb_all_mgmt()->blockSignals(true);
    views.cb_all_mgmt()->setCheckState(Qt::Checked);
    views.cb_all_mgmt()->blockSignals(false);
    views.clear_checks();
    EXPECT_TRUE(views.checked_indices().empty());
    EXPECT_EQ(views.cb_all()->checkState(), Qt::Unchecked);
    EXPECT_EQ(views.cb_all_mgmt()->checkState(), Qt::Unchecked);
    EXPECT_TRUE(count_text(w).endsWith(QStringLiteral("选中 0")));
}

TEST_F(ViewsTest, CommandTargets) {
    for (const char* dir : {"D:\\Farm\\MT5-2", "D:\\Farm\\MT5-3", "D:\\Farm\\MT5-5", "D:\\Farm\\MT5-7"})
        add_terminal(dir);
    MainWindow& w = open();
    AccountViews& views = w.views();
    QTreeWidget* tree = views.tree();
    QTableWidget* mgmt = views.mgmt();
    // rows: 0 -> 2, 1 -> 3, 2 -> 5, 3 -> 7
    auto select_table_row = [&](int row) {
        mgmt->selectionModel()->select(mgmt->model()->index(row, 0),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
    };

    EXPECT_TRUE(views.selected_indices().empty()) << "nothing checked, selected or current";

    // Qt makes a row current on its own when the tree gets the focus back, undrawn:
    // that row is nobody's choice.
    QFocusEvent focus_in(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(tree, &focus_in);
    ASSERT_NE(tree->currentItem(), nullptr);
    EXPECT_TRUE(views.selected_indices().empty()) << "a row made current by the focus";
    tree->setCurrentItem(tree->topLevelItem(1), 0, QItemSelectionModel::NoUpdate);
    EXPECT_TRUE(views.selected_indices().empty()) << "a row made current by the program";

    // The user moves the current row without selecting it (Ctrl+Down): it counts, and
    // it is drawn as chosen.
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::ControlModifier);
    QApplication::sendEvent(tree, &down);
    ASSERT_EQ(tree->currentItem(), tree->topLevelItem(2));
    ASSERT_FALSE(tree->topLevelItem(2)->isSelected());
    EXPECT_EQ(views.selected_indices(), (std::vector<int>{5})) << "the user's current row when nothing else";
    const auto* delegate = static_cast<const ItemColourDelegate*>(tree->itemDelegate());
    EXPECT_TRUE(delegate->outlined(tree->model()->index(2, 1)));
    EXPECT_FALSE(delegate->outlined(tree->model()->index(1, 1)));

    tree->topLevelItem(0)->setSelected(true);
    EXPECT_EQ(views.selected_indices(), (std::vector<int>{2})) << "a selection wins over the current row";
    select_table_row(3);
    tree->clearSelection();
    tree->topLevelItem(0)->setSelected(true);  // the table's selection moved the tree's
    EXPECT_EQ(views.selected_indices(), (std::vector<int>{2, 7})) << "the selections of both views";

    mgmt->item(2, 0)->setCheckState(Qt::Checked);
    tree->topLevelItem(0)->setCheckState(0, Qt::Checked);
    EXPECT_EQ(views.selected_indices(), (std::vector<int>{2, 5})) << "checks win over selections";
}

TEST_F(ViewsTest, TableSelectionLeadsTheTreeButNotTheOtherWay) {
    for (const char* dir : {"D:\\Farm\\MT5-1", "D:\\Farm\\MT5-2", "D:\\Farm\\MT5-3"})
        add_terminal(dir);
    MainWindow& w = open();
    QTreeWidget* tree = w.views().tree();
    QTableWidget* mgmt = w.views().mgmt();

    tree->topLevelItem(0)->setSelected(true);
    EXPECT_TRUE(mgmt->selectionModel()->selectedRows().empty());

    mgmt->selectRow(2);
    ASSERT_EQ(tree->selectedItems().size(), 1);
    EXPECT_EQ(tree->selectedItems()[0]->data(0, Qt::UserRole).toInt(), 3);

    mgmt->clearSelection();
    EXPECT_EQ(tree->selectedItems().size(), 1) << "an empty table selection leaves the tree alone";
}

TEST_F(ViewsTest, InPlaceUpdateOfRowsThatDoNotMatchChangesNothing) {
    write_status(add_terminal("D:\\Farm\\MT5-1"), "equity=100");
    MainWindow& w = open();
    AccountViews& views = w.views();

    std::vector<RefreshRow> rows(2);
    rows[0].idx = 1;
    rows[1].idx = 2;
    rows[0].cells[1] = {"999", Tone::plain};
    EXPECT_FALSE(views.update_values(rows)) << "another number of rows";
    EXPECT_EQ(views.mgmt()->item(0, 4)->text(), QStringLiteral("100"));

    rows.resize(1);
    rows[0].idx = 9;  // the table's row 0 holds terminal 1
    EXPECT_FALSE(views.update_values(rows)) << "another terminal in the row";
    EXPECT_EQ(views.mgmt()->item(0, 4)->text(), QStringLiteral("100"));

    rows[0].idx = 1;
    EXPECT_TRUE(views.update_values(rows));
    EXPECT_EQ(views.mgmt()->item(0, 4)->text(), QStringLiteral("999"));
}

// A table that no longer matches the rows is not repaired on the spot: the next refresh
// makes both views anew.
TEST_F(ViewsTest, MismatchedTableIsRebuiltByTheNextRefresh) {
    write_status(add_terminal("D:\\Farm\\MT5-1"), "equity=100");
    add_terminal("D:\\Farm\\MT5-2");
    MainWindow& w = open();
    QTableWidget* mgmt = w.views().mgmt();
    mgmt->removeRow(1);

    w.refresh();
    EXPECT_FALSE(w.model().last_sig()) << "the next refresh rebuilds";
    EXPECT_EQ(mgmt->rowCount(), 1);

    w.refresh();
    EXPECT_TRUE(w.model().last_sig());
    EXPECT_EQ(mgmt->rowCount(), 2);
    EXPECT_EQ(w.views().mgmt_idx_map(), (std::map<int, int>{{0, 1}, {1, 2}}));
}

// The fixed widths cut long texts short; the full text is always in the tooltip.
TEST_F(ViewsTest, CutTextsAndHeadersCarryTheirFullTextAsTooltip) {
    add_terminal("D:\\Farm\\MT5-1", "123456789012", "SomeVeryLongBrokerName-Live-Server-7");
    add_chart("D:\\Farm\\MT5-1", "chart01.chr", "AVeryLongExpertNameThatDoesNotFit");
    MainWindow& w = open();
    QTreeWidget* tree = w.views().tree();
    QTableWidget* mgmt = w.views().mgmt();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    const QTreeWidgetItem* item = tree->topLevelItem(0);
    EXPECT_EQ(item->text(2), QStringLiteral("123456789012"));
    for (int c = 2; c <= 5; ++c) {
        EXPECT_FALSE(item->text(c).isEmpty()) << c;
        EXPECT_EQ(item->toolTip(c), item->text(c)) << c;
    }
    EXPECT_EQ(mgmt->item(0, 2)->toolTip(), QStringLiteral("123456789012"));

    // The header asks its model for the tooltip of a section.
    auto tip = [](QAbstractItemModel* m, int c) {
        return m->headerData(c, Qt::Horizontal, Qt::ToolTipRole).toString();
    };
    EXPECT_EQ(tip(mgmt->model(), 7), QStringLiteral("暂停/恢复"));
    for (int c = 1; c < mgmt->columnCount(); ++c)
        EXPECT_EQ(tip(mgmt->model(), c), mgmt->horizontalHeaderItem(c)->text()) << c;
    for (int c = 1; c < tree->columnCount(); ++c)
        EXPECT_EQ(tip(tree->model(), c), tree->headerItem()->text(c)) << c;

    // A rebuild after a change keeps the tooltips.
    write_status("D:\\Farm\\MT5-1", "equity=1");
    w.refresh();
    EXPECT_EQ(tree->topLevelItem(0)->toolTip(4), QStringLiteral("● 在线"));
    EXPECT_EQ(mgmt->item(0, 2)->toolTip(), QStringLiteral("123456789012"));
}

// The item's own colour survives selection, in both views, whatever the style.
TEST_F(ViewsTest, SelectedItemsKeepTheirOwnTextColour) {
    write_status(add_terminal("D:\\Farm\\MT5-1", "1001"), "equity=100");
    add_terminal("D:\\Farm\\MT5-2", "2002");
    MainWindow& w = open();
    struct Case {
        const char* what;
        QAbstractItemView* view;
        QModelIndex index;
        QColor colour;  // invalid: the item has none of its own
    };
    QTreeWidget* tree = w.views().tree();
    QTableWidget* mgmt = w.views().mgmt();
    const Case cases[] = {
        {"tree online", tree, tree->model()->index(0, 4), QColor(GREEN)},
        {"tree offline", tree, tree->model()->index(1, 4), QColor(RED)},
        {"table online login", mgmt, mgmt->model()->index(0, 2), QColor(GREEN)},
        {"table offline login", mgmt, mgmt->model()->index(1, 2), QColor()},
    };
    for (const Case& c : cases) {
        auto* delegate = qobject_cast<ItemColourDelegate*>(c.view->itemDelegate());
        ASSERT_NE(delegate, nullptr) << c.what;
        QStyleOptionViewItem option;
        option.palette = c.view->palette();
        option.state |= QStyle::State_Selected;
        delegate->initStyleOption(&option, c.index);
        const QColor expected =
            c.colour.isValid() ? c.colour : c.view->palette().color(QPalette::HighlightedText);
        for (const auto group : {QPalette::Active, QPalette::Inactive})
            EXPECT_EQ(option.palette.color(group, QPalette::HighlightedText), expected) << c.what;
    }
}

// How many pixels of the image, inside the rectangle, have exactly the colour.
int pixels_of(const QImage& image, const QRect& rect, const QColor& colour) {
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x)
            n += image.pixelColor(x, y).rgb() == colour.rgb();
    }
    return n;
}

// Painted with the console's stylesheet, a selected row still shows green and red.
TEST_F(ViewsTest, SelectedRowsArePaintedInTheOnlineColours) {
    write_status(add_terminal("D:\\Farm\\MT5-1", "1001"), "equity=100");
    add_terminal("D:\\Farm\\MT5-2", "2002");
    MainWindow& w = open();
    w.resize(1400, 800);
    w.show();
    QTreeWidget* tree = w.views().tree();
    QTableWidget* mgmt = w.views().mgmt();
    mgmt->selectRow(0);
    tree->selectAll();  // after the table, whose selection leads the tree's
    QApplication::processEvents();

    struct Case {
        const char* what;
        QAbstractItemView* view;
        QModelIndex index;
        QColor colour;
    };
    const Case cases[] = {
        {"tree online", tree, tree->model()->index(0, 4), QColor(GREEN)},
        {"tree offline", tree, tree->model()->index(1, 4), QColor(RED)},
        {"table online login", mgmt, mgmt->model()->index(0, 2), QColor(GREEN)},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(c.view->selectionModel()->isSelected(c.index)) << c.what;
        const QImage image = c.view->viewport()->grab().toImage();
        const QRect cell = c.view->visualRect(c.index) & image.rect();
        ASSERT_FALSE(cell.isEmpty()) << c.what;
        EXPECT_GT(pixels_of(image, cell, QColor(SELECTED_BG)), 0)
            << c.what << ": the row is painted selected";
        EXPECT_GT(pixels_of(image, cell, c.colour), 5) << c.what << ": the text keeps its colour";
    }
}

class HeaderTest : public ConsoleTest {
protected:
    std::vector<int> tree_widths(MainWindow& w) {
        std::vector<int> v;
        for (int c = 0; c < 5; ++c)
            v.push_back(w.views().tree()->columnWidth(c));
        return v;
    }
    std::vector<int> mgmt_widths(MainWindow& w) {
        std::vector<int> v;
        for (int c = 0; c < 9; ++c)
            v.push_back(w.views().mgmt()->columnWidth(c));
        return v;
    }
    const std::vector<int> TREE_DEFAULT{30, 34, 66, 58, 52};
    const std::vector<int> MGMT_DEFAULT{28, 40, 80, 80, 95, 80, 66, 66, 66};

    // Without a stored layout each column of the table has its default width, or more
    // where its header or its cells need more: nothing is cut short on first start. The
    // check-box column keeps its width. The tree, in its panel of fixed width, keeps its
    // widths (its cells carry their full text as a tooltip).
    static void expect_defaults_or_fitted(QHeaderView* header, const QAbstractItemView* view,
                                          const std::vector<int>& defaults) {
        for (int c = 0; c < static_cast<int>(defaults.size()); ++c) {
            const int width = header->sectionSize(c);
            const int needed = std::max(header->sectionSizeHint(c), view->sizeHintForColumn(c));
            if (c == 0 || needed <= defaults[static_cast<std::size_t>(c)])
                EXPECT_EQ(width, defaults[static_cast<std::size_t>(c)]) << "column " << c;
            else
                EXPECT_EQ(width, needed) << "column " << c << " fits its content";
        }
    }
    void expect_defaults_or_fitted(MainWindow& w) {
        EXPECT_EQ(w.views().tree()->header()->sectionSize(1), TREE_DEFAULT[1]) << "the tree keeps its widths";
        expect_defaults_or_fitted(w.views().mgmt()->horizontalHeader(), w.views().mgmt(), MGMT_DEFAULT);
    }
};

TEST_F(HeaderTest, LayoutOfAnotherVersionIsDroppedAndTheDefaultsSaved) {
    add_terminal("D:\\Farm\\MT5-1");
    MainWindow& first = open();
    first.views().tree()->setColumnWidth(2, 150);
    first.views().mgmt()->setColumnWidth(4, 200);
    Config stored;
    ASSERT_EQ(stored.header_ver, HEADER_VER);
    stored.header_ver = 12;
    ASSERT_TRUE(stored.save());

    MainWindow& w = open();
    expect_defaults_or_fitted(w);
    const Config saved;
    EXPECT_EQ(saved.header_ver, HEADER_VER);
    EXPECT_EQ(saved.mgmt_header, w.views().mgmt_header_state().toHex().toStdString());
    EXPECT_EQ(saved.tree_header, w.views().tree_header_state().toHex().toStdString());
}

TEST_F(HeaderTest, LayoutOfThisVersionComesBackWithMovedColumns) {
    add_terminal("D:\\Farm\\MT5-1");
    MainWindow& first = open();
    first.views().tree()->setColumnWidth(2, 150);
    first.views().tree()->header()->moveSection(3, 1);
    first.views().mgmt()->setColumnWidth(4, 200);
    first.views().mgmt()->horizontalHeader()->moveSection(2, 5);
    const QByteArray tree_state = first.views().tree_header_state();

    MainWindow& w = open();
    EXPECT_EQ(w.views().tree()->columnWidth(2), 150);
    EXPECT_EQ(w.views().tree()->header()->visualIndex(3), 1);
    EXPECT_EQ(w.views().mgmt()->columnWidth(4), 200);
    EXPECT_EQ(w.views().mgmt()->horizontalHeader()->visualIndex(2), 5);
    EXPECT_EQ(w.views().mgmt()->columnWidth(0), 28) << "the rest keeps the saved widths";
    EXPECT_EQ(w.views().tree_header_state(), tree_state);
}

// At the specified widths a login of eight digits and the header "暂停/恢复" would be
// cut short in the table: on first start both fit, and a second start keeps the stored
// layout.
TEST_F(HeaderTest, FirstStartFitsTheColumnsAndTheStoredLayoutKeepsThem) {
    add_terminal("D:\\Farm\\MT5-2", "51000002");
    MainWindow& first = open();
    QTableWidget* mgmt = first.views().mgmt();
    EXPECT_GE(mgmt->columnWidth(2), QFontMetrics(mgmt->font()).horizontalAdvance(QStringLiteral("51000002")));
    EXPECT_GE(mgmt->columnWidth(7), mgmt->horizontalHeader()->sectionSizeHint(7)) << "暂停/恢复";
    expect_defaults_or_fitted(first);
    first.views().mgmt()->setColumnWidth(2, 70);  // the user narrows it again

    MainWindow& w = open();
    EXPECT_EQ(w.views().mgmt()->columnWidth(2), 70) << "the user's width, not a fit";
}

TEST_F(HeaderTest, DamagedLayoutLeavesTheDefaults) {
    add_terminal("D:\\Farm\\MT5-1");
    open();
    Config stored;
    stored.tree_header = "zz-not-hex";
    stored.mgmt_header = "00ff00ff";
    ASSERT_TRUE(stored.save());

    MainWindow& w = open();
    expect_defaults_or_fitted(w);
}

}  // namespace
}  // namespace krv::test
