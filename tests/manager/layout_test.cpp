// The window as built: the controls other handlers reach by name, their texts, classes
// and sizes, the two account views' columns, the totals cards' font scaling, the
// command buttons' words, and the window size taken from the screen.

#include <utility>
#include <vector>

#include <algorithm>

#include <QCheckBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>

#include "krv_manager/command_bars.h"
#include "krv_manager/count_box.h"
#include "krv_manager/left_panel.h"
#include "krv_manager/stat_box.h"
#include "krv_manager/theme.h"
#include "krv_manager/top_bar.h"
#include "tests/manager/console_fixture.h"

namespace krv::test {
namespace {

using LayoutTest = ConsoleTest;

TEST_F(LayoutTest, ButtonsCarryTheirTextsAndColourClasses) {
    MainWindow& w = open();
    const GroupBar* group = w.left_panel().group_bar();
    const ManagementBar& bar = w.mgmt_bar();
    struct Case {
        QPushButton* btn;
        const char* text;
        const char* object_name;
    };
    const Case cases[] = {
        {group->btn_closeall(), "一键全平", "danger"},
        {group->btn_algo(), "算法交易:开", "gold"},
        {group->btn_min(), "最小化", "cyan"},
        {w.left_panel().btn_start(), "一键启动", ""},
        {w.left_panel().btn_create(), "创建 N 个终端", "primary"},
        {w.left_panel().btn_load(), "加载账户", ""},
        {w.top_bar().btn_notice(), "观摩", ""},
        {w.top_bar().btn_risk(), "全局风控", ""},
        {bar.btn_closelong(), "平多", "primary"},
        {bar.btn_closeshort(), "平空", "orange"},
        {bar.btn_closemart(), "平马丁", "gold"},
        {bar.btn_refresh(), "刷新", "ghost"},
        {bar.btn_exit(), "退出终端", "danger"},
        {bar.btn_arrange(), "▦ 排列窗口 ▾", "primary"},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.btn, nullptr) << c.text;
        EXPECT_EQ(c.btn->text(), QString::fromUtf8(c.text));
        EXPECT_EQ(c.btn->objectName(), QString::fromUtf8(c.object_name)) << c.text;
    }
    // The three big group buttons: bold, letter-spaced except the algo toggle.
    EXPECT_EQ(group->btn_closeall()->font().pointSize(), 12);
    EXPECT_DOUBLE_EQ(group->btn_closeall()->font().letterSpacing(), 3.0);
    EXPECT_EQ(group->btn_algo()->font().pointSize(), 11);
    EXPECT_TRUE(group->btn_min()->font().bold());
    EXPECT_EQ(group->btn_closeall()->minimumHeight(), 40);
    // The raised buttons carry their own gradient in the palette's colours.
    EXPECT_TRUE(w.left_panel().btn_start()->styleSheet().contains(QString::fromLatin1(GREEN_BUTTON.top)));
    EXPECT_TRUE(w.top_bar().btn_notice()->styleSheet().contains(QStringLiteral("padding: 0px 16px")));
    EXPECT_TRUE(w.top_bar().btn_risk()->styleSheet().contains(QString::fromLatin1(DANGER_BUTTON.edge)));
}

// Each command button hands its command word and the text it was built with, whatever
// it shows later (the algo toggle and the minimise button change their texts).
TEST_F(LayoutTest, CommandButtonsSendTheirWordAndBuiltText) {
    MainWindow& w = open();
    const GroupBar* group = w.left_panel().group_bar();
    const ManagementBar& bar = w.mgmt_bar();
    std::vector<std::pair<QString, QString>> sent;
    const auto record = [&sent](const QString& cmd, const QString& label) { sent.emplace_back(cmd, label); };
    QObject::connect(group, &GroupBar::command, record);
    QObject::connect(&bar, &ManagementBar::command, record);
    struct Case {
        QPushButton* btn;
        const char* cmd;
        const char* label;
    };
    const Case cases[] = {
        {group->btn_closeall(), "close_all", "一键全平"}, {group->btn_algo(), "algo_toggle", "算法交易:开"},
        {group->btn_min(), "min_cycle", "最小化"},        {bar.btn_closelong(), "close_long", "平多"},
        {bar.btn_closeshort(), "close_short", "平空"},    {bar.btn_closemart(), "close_mart", "平马丁"},
    };
    for (const Case& c : cases) {
        sent.clear();
        c.btn->setText(QStringLiteral("changed"));
        c.btn->click();
        ASSERT_EQ(sent.size(), 1u) << c.cmd;
        EXPECT_EQ(sent[0].first, QString::fromUtf8(c.cmd));
        EXPECT_EQ(sent[0].second, QString::fromUtf8(c.label));
    }
}

TEST_F(LayoutTest, TreeHasItsColumnsWidthsAndCheckAllBox) {
    MainWindow& w = open();
    QTreeWidget* tree = w.views().tree();
    ASSERT_EQ(tree->columnCount(), 6);
    const char* labels[] = {"", "终端", "账号", "EA", "在线", "服务器"};
    const int widths[] = {30, 34, 66, 58, 52, 72};
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(tree->headerItem()->text(c), QString::fromUtf8(labels[c]));
        if (c < 5) {  // the last section stretches
            EXPECT_EQ(tree->columnWidth(c), widths[c]) << "column " << c;
        }
    }
    EXPECT_EQ(tree->header()->sectionResizeMode(0), QHeaderView::Fixed);
    EXPECT_TRUE(tree->header()->sectionsMovable());
    EXPECT_EQ(tree->selectionMode(), QAbstractItemView::ExtendedSelection);
    EXPECT_EQ(tree->contextMenuPolicy(), Qt::CustomContextMenu);

    for (QCheckBox* box : {w.views().cb_all(), w.views().cb_all_mgmt()}) {
        EXPECT_EQ(box->size(), QSize(16, 16));
        EXPECT_EQ(box->toolTip(), QStringLiteral("全选 / 全不选"));
        EXPECT_TRUE(box->styleSheet().contains(theme().check));
    }
    EXPECT_EQ(w.views().cb_all()->parentWidget(), tree->header());
    EXPECT_EQ(w.views().cb_all()->pos(), QPoint(6, 5));
    EXPECT_EQ(w.views().cb_all_mgmt()->parentWidget(), w.views().mgmt()->horizontalHeader());
    EXPECT_EQ(w.views().cb_all_mgmt()->pos(), QPoint(5, 5));
}

TEST_F(LayoutTest, TableHasItsColumnsAndDefaultWidths) {
    MainWindow& w = open();
    QTableWidget* mgmt = w.views().mgmt();
    ASSERT_EQ(mgmt->columnCount(), 10);
    const char* labels[] = {"",         "终端", "账号",      "今日盈利", "净值",
                            "浮动盈亏", "打开", "暂停/恢复", "平仓",     "详情"};
    const int widths[] = {28, 40, 80, 80, 95, 80, 66, 66, 66};
    for (int c = 0; c < 10; ++c)
        EXPECT_EQ(mgmt->horizontalHeaderItem(c)->text(), QString::fromUtf8(labels[c]));
    // The defaults, or wider where a header needs it (the fit of a first start).
    for (int c = 0; c < 9; ++c)
        EXPECT_EQ(mgmt->columnWidth(c),
                  std::max(widths[c], c == 0 ? 0 : mgmt->horizontalHeader()->sectionSizeHint(c)))
            << "column " << c;
    EXPECT_FALSE(mgmt->verticalHeader()->isVisible());
    EXPECT_EQ(mgmt->font().pointSize(), 11);
    EXPECT_TRUE(w.views().mgmt_header_set());
}

TEST_F(LayoutTest, LeftPanelControlsAndStatusBar) {
    MainWindow& w = open();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("KorvelMT5多开管理器"));
    EXPECT_FALSE(w.windowIcon().isNull());

    QWidget* left = w.findChild<QWidget*>(QStringLiteral("left"));
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left, &w.left_panel());
    EXPECT_EQ(left->minimumWidth(), 330);
    EXPECT_EQ(left->maximumWidth(), 360);
    EXPECT_EQ(w.left_panel().title_group()->height(), 70);

    const auto* sp_num = dynamic_cast<const CountBox*>(w.left_panel().sp_num());
    ASSERT_NE(sp_num, nullptr);
    EXPECT_EQ(sp_num->allowed_min(), 1);
    EXPECT_EQ(sp_num->allowed_max(), 50);
    EXPECT_EQ(sp_num->value(), 1);
    EXPECT_EQ(sp_num->size(), QSize(64, 32));

    EXPECT_EQ(w.left_panel().lbl_count()->objectName(), QStringLiteral("sub"));
    EXPECT_EQ(w.top_bar().lbl_time()->text(),
              QStringLiteral("技术支持V：") + QString::fromUtf8(SUPPORT_CONTACT));
    EXPECT_TRUE(w.lbl_note()->text().startsWith(QStringLiteral("备注：此软件免费")));
    EXPECT_EQ(w.statusBar()->findChild<QLabel*>(), w.lbl_note());
    EXPECT_EQ(w.stat_box().height(), 64);
}

TEST_F(LayoutTest, TimersRunAtTheirIntervals) {
    MainWindow& w = open();
    EXPECT_TRUE(w.refresh_timer()->isActive());
    EXPECT_EQ(w.refresh_timer()->interval(), 30000);
    EXPECT_TRUE(w.risk_alarm().check_timer()->isActive());
    EXPECT_EQ(w.risk_alarm().check_timer()->interval(), 5000);
    EXPECT_EQ(w.risk_alarm().blink_timer()->interval(), 600);
    EXPECT_FALSE(w.risk_alarm().blink_phase());
}

TEST(InitialSize, CutsTowardZero) {
    struct Case {
        QSize available;
        QSize expected;
    };
    const Case cases[] = {
        {{1920, 1040}, {1286, 728}},
        {{1920, 700}, {1286, 489}},  // 700 x 0.7 is just below 490 in binary
        {{1000, 1000}, {670, 700}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(initial_size(c.available), c.expected)
            << c.available.width() << "x" << c.available.height();
}

TEST(StatBox, ValueFontSizeByWidth) {
    struct Case {
        int width;
        int px;
    };
    const Case cases[] = {{200, 16}, {379, 16}, {380, 18}, {479, 18},
                          {480, 20}, {619, 20}, {620, 22}, {1400, 22}};
    for (const Case& c : cases)
        EXPECT_EQ(StatBox::value_px(c.width), c.px) << "width " << c.width;
}

TEST_F(LayoutTest, StatBoxKeepsItsValuesAcrossResizes) {
    StatBox box;
    box.set_vals("+1.00", "2.00", "-3.00", GREEN, FG, RED);
    box.show();
    for (const auto& [width, px] : {std::pair{900, 22}, std::pair{500, 20}}) {
        box.resize(width, 64);
        QCoreApplication::processEvents();
        for (QLabel* value : box.values())
            EXPECT_TRUE(value->styleSheet().contains(QStringLiteral("font-size: %1px").arg(px)))
                << "width " << box.width() << ": " << value->styleSheet().toStdString();
    }
    EXPECT_EQ(box.values()[0]->text(), QStringLiteral("+1.00"));
    EXPECT_TRUE(box.values()[0]->styleSheet().contains(QString::fromLatin1(GREEN)));
    EXPECT_TRUE(box.values()[2]->styleSheet().contains(QString::fromLatin1(RED)));
}

}  // namespace
}  // namespace krv::test
