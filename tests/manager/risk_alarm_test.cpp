// The floating-loss alarm on the top bar's button: its looks, the one warning sound,
// the click that acknowledges or opens the settings panel, and the panel itself.

#include <gtest/gtest.h>

#include <string>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>

#include "krv_core/console/event_log.h"
#include "krv_core/console/loss_alarm.h"
#include "krv_core/os/files.h"
#include "krv_core/os/sound_testing.h"
#include "krv_manager/icon.h"
#include "krv_manager/risk_alarm.h"
#include "krv_manager/risk_settings.h"
#include "krv_manager/theme.h"
#include "krv_manager/top_bar.h"
#include "tests/manager/console_fixture.h"

namespace krv::test {
namespace {

const QString ALARM_LOOK = QStringLiteral(
    "QPushButton{background:#b52828;color:white;border:2px solid #f85149;border-radius:5px;padding:0 14px;"
    "font-size:13px;font-weight:bold;}");

QString blink_look(const char* background) {
    QString look = ALARM_LOOK;
    return look.replace(QStringLiteral("#b52828"), QLatin1String(background));
}

class RiskAlarmTest : public ConsoleTest {
protected:
    // One terminal whose account has lost the given share of a 100000 balance (60 % and
    // more is a loss of at least 10000).
    void losing_terminal(double pct) {
        const std::string dir = add_terminal("D:\\Farm\\MT5-1", "5001", "Demo-1");
        write_status(dir, "balance=100000|day_pnl=0|pnl=" + std::to_string(-pct * 1000.0));
    }
    QPushButton* btn() { return win().top_bar().btn_risk(); }
    RiskAlarm& alarm() { return win().risk_alarm(); }

    // Clicks the button while quiet with the panel handed to the function instead of
    // being run; false when no panel came.
    template <typename F>
    bool click_to_panel(F with_panel) {
        bool shown = false;
        alarm().set_panel_runner([&](RiskSettings& panel) {
            shown = true;
            with_panel(panel);
        });
        btn()->click();
        alarm().set_panel_runner({});
        return shown;
    }
};

TEST_F(RiskAlarmTest, StartsQuietWithTheButtonsOwnLook) {
    losing_terminal(70);
    open();
    EXPECT_EQ(btn()->text(), QStringLiteral("全局风控"));
    EXPECT_EQ(btn()->styleSheet(), raised_style(RISK_LOOK));
    alarm().blink_btn();
    EXPECT_EQ(btn()->styleSheet(), raised_style(RISK_LOOK)) << "no blink while quiet";
}

TEST_F(RiskAlarmTest, LossTurnsTheButtonRedSoundsOnceAndBlinks) {
    losing_terminal(70);
    open();
    const int sounds = os::testing::alert_sounds_played();

    alarm().risk_check();
    EXPECT_TRUE(alarm().alarming());
    EXPECT_EQ(btn()->text(), QStringLiteral("⚠ 浮亏超限"));
    EXPECT_EQ(btn()->styleSheet(), ALARM_LOOK);
    EXPECT_EQ(os::testing::alert_sounds_played(), sounds + 1);
    // It names the account and its loss where the trader looks, and in the guard log.
    const QString named = QStringLiteral("浮亏超限（阈值 60%）：MT5-1（5001）亏损 70,000.00，占余额 70.00%");
    EXPECT_EQ(btn()->toolTip(), named);
    EXPECT_EQ(win().statusBar()->currentMessage(), named);
    EXPECT_NE(machine().read(event_log_path()).find("报警：" + named.toStdString()), std::string::npos);

    clock.wall += 5;
    alarm().risk_check();
    EXPECT_EQ(os::testing::alert_sounds_played(), sounds + 1) << "one sound per alarm";

    alarm().blink_btn();
    EXPECT_EQ(btn()->styleSheet(), blink_look("#e04848"));
    alarm().blink_btn();
    EXPECT_EQ(btn()->styleSheet(), blink_look("#8f1f1f"));
    alarm().blink_btn();
    EXPECT_EQ(btn()->styleSheet(), blink_look("#e04848"));
    EXPECT_EQ(btn()->text(), QStringLiteral("⚠ 浮亏超限"));
}

TEST_F(RiskAlarmTest, SmallLossDoesNotAlarm) {
    losing_terminal(59);
    open();
    const int sounds = os::testing::alert_sounds_played();
    alarm().risk_check();
    EXPECT_FALSE(alarm().alarming());
    EXPECT_EQ(btn()->text(), QStringLiteral("全局风控"));
    EXPECT_EQ(os::testing::alert_sounds_played(), sounds);
}

TEST_F(RiskAlarmTest, ClickOnTheAlarmAcknowledgesAndCoolsDown) {
    losing_terminal(70);
    open();
    alarm().risk_check();
    alarm().blink_btn();

    bool panel = false;
    alarm().set_panel_runner([&](RiskSettings&) { panel = true; });
    btn()->click();
    EXPECT_FALSE(panel) << "the click on an alarm opens no panel";
    EXPECT_FALSE(alarm().alarming());
    EXPECT_EQ(btn()->text(), QStringLiteral("全局风控"));
    EXPECT_EQ(btn()->styleSheet(), raised_style(RISK_LOOK));
    EXPECT_EQ(alarm().state().acked_worst(), -70.0);
    EXPECT_EQ(alarm().state().cooldown_until(), clock.wall + 1200);
    EXPECT_TRUE(btn()->toolTip().isEmpty());
    EXPECT_NE(machine()
                  .read(event_log_path())
                  .find("报警已确认（20 分钟内不再检查）：浮亏超限（阈值 60%）：MT5-1（5001）"),
              std::string::npos)
        << "the acknowledgement is a line of the guard log";

    alarm().blink_btn();
    EXPECT_EQ(btn()->styleSheet(), raised_style(RISK_LOOK));
    clock.wall += 1199;
    write_status("D:\\Farm\\MT5-1", "balance=100000|pnl=-95000");
    alarm().risk_check();
    EXPECT_FALSE(alarm().alarming()) << "still cooling down";
    clock.wall += 1;
    alarm().risk_check();
    EXPECT_TRUE(alarm().alarming()) << "read afresh after the cool-down: -95 %";
}

TEST_F(RiskAlarmTest, WeekendWindowRaisesNothingButAnAlarmKeepsBlinking) {
    losing_terminal(70);
    clock.wall = SATURDAY_0800;
    open();
    alarm().risk_check();
    EXPECT_FALSE(alarm().alarming());

    clock.wall = SATURDAY_0800 - 1;
    alarm().risk_check();
    ASSERT_TRUE(alarm().alarming());
    clock.wall = SATURDAY_0800 + 3600;
    alarm().risk_check();
    alarm().blink_btn();
    EXPECT_TRUE(alarm().alarming());
    EXPECT_EQ(btn()->styleSheet(), blink_look("#e04848"));
}

// While long work holds a copy of the ledger the refresh is paused; the check waits for
// the work rather than reading every terminal afresh meanwhile.
TEST_F(RiskAlarmTest, NoCheckWhileLongWorkRuns) {
    losing_terminal(70);
    open();
    win().set_busy(true);
    alarm().risk_check();
    EXPECT_FALSE(alarm().alarming());
    win().set_busy(false);
    alarm().risk_check();
    EXPECT_TRUE(alarm().alarming());
}

TEST_F(RiskAlarmTest, ClickWhileQuietOpensThePanelAndChangesNothing) {
    machine().write(risk_pct_path(), " 45 \r\n");
    open();
    const bool shown = click_to_panel([this](RiskSettings& p) {
        EXPECT_EQ(p.windowTitle(), QStringLiteral("浮亏报警设置"));
        EXPECT_EQ(p.size(), QSize(360, 200));
        EXPECT_EQ(p.styleSheet(), QStringLiteral("QDialog{background:#11161f;} QLabel{color:#e8eef7;}"));
        EXPECT_FALSE(p.windowIcon().isNull());
        EXPECT_EQ(p.parentWidget(), &win()) << "over the main window";

        QLineEdit* field = p.risk_pct();
        EXPECT_EQ(field->objectName(), QStringLiteral("risk_pct"));
        EXPECT_EQ(field->text(), QStringLiteral("45"));
        EXPECT_EQ(field->minimumWidth(), 64);
        EXPECT_EQ(field->maximumWidth(), 64);
        EXPECT_EQ(field->alignment(), Qt::AlignCenter);
        EXPECT_EQ(
            field->styleSheet(),
            QStringLiteral("background:#1a2230;color:#e8eef7;border:1px solid #2a3648;border-radius:4px;"
                           "padding:4px;font-size:15px;font-weight:bold;"));
        EXPECT_EQ(p.lbl_hint()->text(),
                  QStringLiteral(
                      "任一账号（今日亏损 + 浮亏）合计超过余额的此百分比 →「全局风控」按钮变红闪烁并响铃，"
                      "点一下该按钮恢复。"));
        EXPECT_TRUE(p.lbl_hint()->wordWrap());
        EXPECT_EQ(p.lbl_hint()->styleSheet(), QStringLiteral("color:#93a1b5;font-size:12px;"));
        EXPECT_EQ(p.btn_close()->text(), QStringLiteral("关闭"));
        EXPECT_EQ(p.btn_close()->objectName(), QStringLiteral("ghost"));
        EXPECT_EQ(p.btn_close()->minimumHeight(), 32);
        EXPECT_FALSE(p.btn_guard()->isHidden()) << "the window's guard panel opens from here";
        EXPECT_TRUE(p.lbl_save_error()->isHidden());
        EXPECT_FALSE(p.btn_alerts()->isHidden()) << "and the alert channels' panel";
        EXPECT_EQ(p.btn_alerts()->text(), QStringLiteral("消息提醒…"));
        EXPECT_EQ(p.findChildren<QPushButton*>().size(), 3) << "nothing to confirm: what is typed is saved";
    });
    EXPECT_TRUE(shown);
    EXPECT_FALSE(alarm().alarming());
    EXPECT_EQ(alarm().state().acked_worst(), 0.0);
    EXPECT_EQ(alarm().state().cooldown_until(), 0.0);
    EXPECT_EQ(machine().read(risk_pct_path()), " 45 \r\n") << "opening the panel writes nothing";
}

TEST_F(RiskAlarmTest, EveryChangeOfTheFieldIsSavedAtOnce) {
    open();
    click_to_panel([&](RiskSettings& p) {
        EXPECT_EQ(p.risk_pct()->text(), QStringLiteral("60")) << "no file";
        p.risk_pct()->setText(QStringLiteral("7"));
        EXPECT_EQ(machine().read(risk_pct_path()), "7");
        p.risk_pct()->setText(QStringLiteral("－６０"));
        EXPECT_EQ(machine().read(risk_pct_path()), "－６０");
        p.risk_pct()->setText(QString());
        EXPECT_EQ(machine().read(risk_pct_path()), "");
    });
    click_to_panel([](RiskSettings& p) {
        EXPECT_EQ(p.risk_pct()->text(), QStringLiteral("60")) << "an empty file reads back as 60";
    });
}

TEST_F(RiskAlarmTest, ThresholdTypedInThePanelDecidesTheNextCheck) {
    losing_terminal(50);
    open();
    alarm().risk_check();
    ASSERT_FALSE(alarm().alarming());
    click_to_panel([](RiskSettings& p) { p.risk_pct()->setText(QStringLiteral("-50")); });
    alarm().risk_check();
    EXPECT_TRUE(alarm().alarming());
}

TEST_F(RiskAlarmTest, FailedSaveIsShownUnderTheField) {
    open();
    click_to_panel([&](RiskSettings& p) {
        machine().mkdir(risk_pct_path());  // a folder where the file should be
        p.risk_pct()->setText(QStringLiteral("45"));
        EXPECT_FALSE(p.lbl_save_error()->isHidden());
        EXPECT_TRUE(p.lbl_save_error()->text().startsWith(QStringLiteral("保存失败: ")))
            << p.lbl_save_error()->text().toStdString();

        ASSERT_TRUE(os::remove_dir(risk_pct_path()).ok());
        p.risk_pct()->setText(QStringLiteral("40"));
        EXPECT_TRUE(p.lbl_save_error()->isHidden()) << "the next save worked";
        EXPECT_EQ(machine().read(risk_pct_path()), "40");
    });
}

TEST_F(RiskAlarmTest, GuardButtonOpensTheGuardPanel) {
    open();
    int opened = 0;
    alarm().set_guard_opener([&] { ++opened; });
    click_to_panel([&](RiskSettings& p) {
        QPushButton* guard = p.btn_guard();
        EXPECT_FALSE(guard->isHidden());
        EXPECT_EQ(guard->text(), QStringLiteral("整机风控…"));
        EXPECT_EQ(guard->objectName(), QStringLiteral("primary"));
        EXPECT_EQ(guard->minimumHeight(), 32);
        guard->click();
    });
    EXPECT_EQ(opened, 1);
}

}  // namespace
}  // namespace krv::test
