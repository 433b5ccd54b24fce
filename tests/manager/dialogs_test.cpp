// The account-detail dialog and the order-parameter dialog: the title and status grid,
// the command buttons writing into the terminal's command file (also on a terminal
// without the Korvel expert), the parameter line, cancelling, and a command file that
// cannot be written.

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include "krv_core/base/terminal_files.h"
#include "krv_core/base/winpath.h"
#include "krv_core/expert/command_channel.h"
#include "krv_core/os/files.h"
#include "krv_manager/detail_dialog.h"
#include "krv_manager/param_dialog.h"
#include "krv_manager/param_dialog_testing.h"
#include "krv_manager/theme.h"
#include "tests/manager/console_fixture.h"

namespace krv::test {
namespace {

class DialogsTest : public ConsoleTest {
protected:
    // A ledger with one row for terminal idx, in its own folder below D:\Farm. The
    // terminal runs no Korvel expert: it has no status file.
    void SetUp() override {
        ConsoleTest::SetUp();
        acc.login = "5004";
        acc.term_index = 4;
        acc.term_dir = add_terminal("D:\\Farm\\MT5-4", "5004");
        cfg.accounts.push_back(acc);
    }

    std::unique_ptr<DetailDialog> dialog(const std::optional<AccountStatus>& st = std::nullopt,
                                         bool weekend = false) {
        return std::make_unique<DetailDialog>(nullptr, 4, acc, st, cfg, weekend);
    }

    std::string cmd_path() { return winpath::join(files_dir(cfg, 4), std::string(CMD_FILE)); }
    // The command file as written; empty when there is none.
    std::string commands() { return os::exists(cmd_path()) ? machine().read(cmd_path()) : std::string(); }

    Account acc;
    Config cfg{Config::NoLoad{}};
};

// A parameter dialog answered by the function while the returned answer lives.
ScopedParamAnswer answer_with(std::function<void(ParamDialog&)> set, bool accept) {
    return ScopedParamAnswer([set = std::move(set), accept](ParamDialog& d) {
        set(d);
        (accept ? d.btn_ok() : d.btn_cancel())->click();
        return d.result();
    });
}

TEST_F(DialogsTest, TitleCarriesTheLoginWhenTheRowHasNoName) {
    EXPECT_EQ(dialog()->windowTitle(), QStringLiteral("账户详情 - 5004 (MT5-4)"));
    acc.name = "黄金";
    EXPECT_EQ(dialog()->windowTitle(), QStringLiteral("账户详情 - 黄金 (MT5-4)"));
}

TEST_F(DialogsTest, LayoutSizesAndButtonClasses) {
    auto d = dialog();
    EXPECT_EQ(d->size(), QSize(370, 230));
    EXPECT_EQ(d->layout()->contentsMargins(), QMargins(20, 18, 20, 18));
    EXPECT_EQ(d->layout()->spacing(), 12);
    EXPECT_EQ(d->styleSheet(), theme().style);
    EXPECT_FALSE(d->windowIcon().isNull());

    auto* box = d->findChild<QGroupBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->title(), QStringLiteral("实时状态"));
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->spacing(), 10);
    auto label_at = [&](int r, int c) { return qobject_cast<QLabel*>(grid->itemAtPosition(r, c)->widget()); };
    EXPECT_EQ(label_at(3, 2)->text(), QStringLiteral("暂停中"));
    EXPECT_TRUE(label_at(3, 2)->styleSheet().contains(QString::fromLatin1(FG2)));
    EXPECT_EQ(label_at(0, 1)->text(), QStringLiteral("5004"));
    EXPECT_TRUE(label_at(0, 1)->styleSheet().contains(QString::fromLatin1(FG)));
    EXPECT_TRUE(label_at(0, 1)->styleSheet().contains(QStringLiteral("bold")));

    struct Case {
        const char* text;
        const char* object_name;
        int row, column;
    };
    const Case cases[] = {{"平多", "primary", 0, 0}, {"平空", "orange", 0, 1}, {"平马丁", "gold", 0, 2},
                          {"暂停", "orange", 1, 0},  {"恢复", "green", 1, 1},  {"改参数", "primary", 1, 2}};
    QPushButton* first = d->button(QStringLiteral("平多"));
    ASSERT_NE(first, nullptr);
    auto* buttons = qobject_cast<QGridLayout*>(first->parentWidget()->layout()->itemAt(1)->layout());
    ASSERT_NE(buttons, nullptr);
    EXPECT_EQ(buttons->spacing(), 8);
    for (const Case& c : cases) {
        QPushButton* btn = d->button(QString::fromUtf8(c.text));
        ASSERT_NE(btn, nullptr) << c.text;
        EXPECT_EQ(btn->objectName(), QLatin1String(c.object_name)) << c.text;
        EXPECT_EQ(btn->minimumSize(), QSize(96, 36)) << c.text;
        EXPECT_EQ(buttons->itemAtPosition(c.row, c.column)->widget(), btn) << c.text;
    }
    EXPECT_EQ(d->lbl()->objectName(), QStringLiteral("sub"));
    EXPECT_TRUE(d->lbl()->text().isEmpty());
}

TEST_F(DialogsTest, StatusGridShowsDashesWhenAbsentAndHidesPnlAtTheWeekend) {
    struct Case {
        const char* what;
        std::optional<AccountStatus> st;
        bool weekend;
        const char* balance;
        const char* pnl;
        const char* day;
        const char* paused;
    };
    const AccountStatus st{{"balance", "1000.00"}, {"equity", "990.5"}, {"pnl", "-9.50"}, {"day_pnl", "3.25"},
                           {"basket", "2"},        {"dir", "buy"},      {"paused", "1"}};
    const Case cases[] = {
        {"absent status", std::nullopt, false, "—", "—", "—", "否"},
        {"weekday", st, false, "1000.00", "-9.50", "3.25", "是"},
        {"weekend", st, true, "1000.00", "—", "—", "是"},
    };
    for (const Case& c : cases) {
        auto d = dialog(c.st, c.weekend);
        EXPECT_EQ(d->value(QStringLiteral("账号")), QStringLiteral("5004")) << c.what;
        EXPECT_EQ(d->value(QStringLiteral("余额")), QString::fromUtf8(c.balance)) << c.what;
        EXPECT_EQ(d->value(QStringLiteral("浮动盈亏")), QString::fromUtf8(c.pnl)) << c.what;
        EXPECT_EQ(d->value(QStringLiteral("今日实现")), QString::fromUtf8(c.day)) << c.what;
        EXPECT_EQ(d->value(QStringLiteral("暂停中")), QString::fromUtf8(c.paused)) << c.what;
    }
    auto absent = dialog();
    for (const char* name : {"净值", "篮子单数", "方向"})
        EXPECT_EQ(absent->value(QString::fromUtf8(name)), QStringLiteral("—")) << name;
    EXPECT_EQ(dialog(st, true)->value(QStringLiteral("净值")), QStringLiteral("990.5"));
}

// The dialog's closing buttons write the word even where no Korvel expert runs: they
// never close through the client interface.
TEST_F(DialogsTest, ButtonsAppendTheirWordsToTheCommandFile) {
    auto d = dialog();
    d->button(QStringLiteral("平多"))->click();
    EXPECT_EQ(commands(), "close_long\r\n");
    EXPECT_EQ(d->lbl()->text(), QStringLiteral("已发送指令: close_long"));

    for (const char* text : {"平空", "平马丁", "暂停", "恢复"})
        d->button(QString::fromUtf8(text))->click();
    EXPECT_EQ(commands(), "close_long\r\nclose_short\r\nclose_mart\r\npause\r\nresume\r\n");
    EXPECT_EQ(d->lbl()->text(), QStringLiteral("已发送指令: resume"));
}

TEST_F(DialogsTest, AcceptedParametersGoOutAsOneSetParamLine) {
    auto d = dialog();
    const ScopedParamAnswer answer = answer_with(
        [](ParamDialog& p) {
            p.e_trail_pct()->setValue(0.25);
            p.e_trail_start()->setValue(512.5);
        },
        true);
    d->button(QStringLiteral("改参数"))->click();
    EXPECT_EQ(commands(), "set_param:trail_start=512.5|trail_pct=0.25|single_tp=10.0|deep_trail_step=12\r\n");
    EXPECT_EQ(d->lbl()->text(), QStringLiteral("参数已下发"));
}

TEST_F(DialogsTest, CancelledParametersSendNothingAndKeepTheMessage) {
    auto d = dialog();
    {
        const ScopedParamAnswer answer = answer_with([](ParamDialog&) {}, false);
        d->param();
    }
    EXPECT_FALSE(os::exists(cmd_path()));
    EXPECT_TRUE(d->lbl()->text().isEmpty());

    d->send(CMD_PAUSE);
    const ScopedParamAnswer answer = answer_with([](ParamDialog& p) { p.e_deep_step()->setValue(3); }, false);
    d->param();
    EXPECT_EQ(commands(), "pause\r\n");
    EXPECT_EQ(d->lbl()->text(), QStringLiteral("已发送指令: pause"));
}

// A line that never reaches the expert must not read as sent: the message line says why.
TEST_F(DialogsTest, UnwritableCommandFileIsReportedNotConfirmed) {
    const std::string files = files_dir(cfg, 4);
    ASSERT_TRUE(os::remove_tree(files));
    machine().write(files, "not a folder");

    auto d = dialog();
    d->send(CMD_CLOSE_LONG);
    const QString failed = d->lbl()->text();
    EXPECT_TRUE(failed.startsWith(QStringLiteral("指令写入失败: "))) << failed.toStdString();
    EXPECT_TRUE(failed.contains(QStringLiteral("MQL5\\Files"), Qt::CaseInsensitive)) << failed.toStdString();

    d->lbl()->clear();
    const ScopedParamAnswer answer = answer_with([](ParamDialog&) {}, true);
    d->param();
    EXPECT_TRUE(d->lbl()->text().startsWith(QStringLiteral("指令写入失败: ")))
        << d->lbl()->text().toStdString();
    EXPECT_EQ(machine().read(files), "not a folder");
}

TEST_F(DialogsTest, ParamDialogInputsAndDefaults) {
    ParamDialog p;
    EXPECT_EQ(p.windowTitle(), QStringLiteral("改参数"));
    EXPECT_EQ(p.size(), QSize(500, 200));
    EXPECT_EQ(p.styleSheet(), theme().style);
    EXPECT_EQ(p.result_kv(), "trail_start=300.0|trail_pct=0.2|single_tp=10.0|deep_trail_step=12");

    struct Case {
        const char* what;
        QDoubleSpinBox* box;
        double max, value, step;
        int decimals;
    };
    const Case cases[] = {
        {"trail_start", p.e_trail_start(), 100000.0, 300.0, 1.0, 1},
        {"trail_pct", p.e_trail_pct(), 1.0, 0.2, 0.01, 2},
        {"single_tp", p.e_single_tp(), 100000.0, 10.0, 1.0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.box->minimum(), 0.0) << c.what;
        EXPECT_EQ(c.box->maximum(), c.max) << c.what;
        EXPECT_EQ(c.box->value(), c.value) << c.what;
        EXPECT_EQ(c.box->singleStep(), c.step) << c.what;
        EXPECT_EQ(c.box->decimals(), c.decimals) << c.what;
        EXPECT_GE(c.box->minimumHeight(), 32) << c.what;
    }
    EXPECT_EQ(p.e_deep_step()->minimum(), 0);
    EXPECT_EQ(p.e_deep_step()->maximum(), 100);
    EXPECT_EQ(p.e_deep_step()->value(), 12);
    EXPECT_GE(p.e_deep_step()->minimumHeight(), 32);

    EXPECT_EQ(p.btn_ok()->text(), QStringLiteral("下发"));
    EXPECT_EQ(p.btn_ok()->objectName(), QStringLiteral("primary"));
    EXPECT_EQ(p.btn_cancel()->text(), QStringLiteral("取消"));
    EXPECT_EQ(p.btn_cancel()->objectName(), QStringLiteral("ghost"));
    for (QPushButton* b : {p.btn_ok(), p.btn_cancel()})
        EXPECT_EQ(b->minimumSize(), QSize(90, 36));
}

TEST_F(DialogsTest, ParamValuesAreRoundedToTheirInputs) {
    struct Case {
        double start, pct, tp;
        int step;
        const char* kv;
    };
    const Case cases[] = {
        {0.0, 0.0, 0.0, 0, "trail_start=0.0|trail_pct=0.0|single_tp=0.0|deep_trail_step=0"},
        {100000.0, 1.0, 100000.0, 100,
         "trail_start=100000.0|trail_pct=1.0|single_tp=100000.0|deep_trail_step=100"},
        {250000.0, 1.5, -3.0, 101, "trail_start=100000.0|trail_pct=1.0|single_tp=0.0|deep_trail_step=100"},
        {12.34, 0.333, 7.06, 5, "trail_start=12.3|trail_pct=0.33|single_tp=7.1|deep_trail_step=5"},
    };
    for (const Case& c : cases) {
        ParamDialog p;
        p.e_trail_start()->setValue(c.start);
        p.e_trail_pct()->setValue(c.pct);
        p.e_single_tp()->setValue(c.tp);
        p.e_deep_step()->setValue(c.step);
        EXPECT_EQ(p.result_kv(), c.kv);
    }
}

// Without a scripted answer the dialog really runs modally; its buttons end it.
TEST_F(DialogsTest, ParamDialogRunsModallyUntilAButtonEndsIt) {
    for (const bool accept : {true, false}) {
        ParamDialog p;
        QTimer::singleShot(0, &p, [&] { (accept ? p.btn_ok() : p.btn_cancel())->click(); });
        EXPECT_EQ(p.run(), accept ? QDialog::Accepted : QDialog::Rejected);
    }
}

}  // namespace
}  // namespace krv::test
