// The whole-machine risk guard in the console: the panel's totals, its limit fields and
// armed switch, and the runner that fires once, raises the alarm and tells the user.

#include "krv_manager/risk_guard_panel.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <nlohmann/json.hpp>

#include "krv_core/base/winpath.h"
#include "krv_core/console/event_log.h"
#include "krv_core/expert/global_risk.h"
#include "krv_core/expert/reporter.h"
#include "krv_core/os/files.h"
#include "krv_core/os/sound_testing.h"
#include "krv_manager/prompt.h"
#include "krv_manager/risk_alarm.h"
#include "krv_manager/risk_settings.h"
#include "krv_manager/top_bar.h"
#include "tests/core/guard_settings.h"
#include "tests/manager/console_fixture.h"

namespace krv::test {
namespace {

// One period of the timer, without waiting for it.
void tick(QTimer* timer) {
    ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection));
}

class RiskGuardPanelTest : public ConsoleTest {
protected:
    // Terminals D:\Farm\MT5-1 and D:\Farm\MT5-2 with live reporters: balance 3000,
    // equity 2500, floating -500 in all.
    void SetUp() override {
        ConsoleTest::SetUp();
        for (const char* dir : {"D:\\Farm\\MT5-1", "D:\\Farm\\MT5-2"})
            add_terminal(dir);
        report("D:\\Farm\\MT5-1", 1000, 700, -300);
        report("D:\\Farm\\MT5-2", 2000, 1800, -200);
    }

    void report(const std::string& dir, double balance, double equity, double floating) {
        const nlohmann::json status = {
            {"account", {{"balance", balance}, {"equity", equity}, {"floating_pl", floating}}}};
        machine().write(winpath::join(dir, "MQL5", "Files", std::string(REPORTER_JSON)), status.dump());
    }

    static std::string command_of(const std::string& dir) {
        return winpath::join(dir, "MQL5", "Files", std::string(REPORTER_CMD));
    }

    void save(double loss, double drawdown, std::optional<std::int64_t> magic, bool armed) {
        ASSERT_TRUE(save_risk_guard(guard_settings(loss, drawdown, magic, armed)).ok());
    }

    // The window's runner, on a window opened at the first call.
    RiskGuardRunner& runner() {
        if (!opened_) {
            open();
            opened_ = true;
            sounds_ = os::testing::alert_sounds_played();
        }
        return win().risk_guard();
    }
    // Whether the guard's firing raised the window's alarm, and how often it sounded.
    bool alarm_raised() { return win().risk_alarm().guard_alarming(); }
    int sounds() const { return os::testing::alert_sounds_played() - sounds_; }

private:
    bool opened_ = false;
    int sounds_ = 0;
};

TEST_F(RiskGuardPanelTest, PanelShowsTheMachineTotals) {
    machine().write(global_peak_path(), "5000");
    const auto panel = runner().make_panel();
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("整机风控"));
    EXPECT_EQ(panel->lbl_balance()->text(), QStringLiteral("3,000.00"));
    EXPECT_EQ(panel->lbl_equity()->text(), QStringLiteral("2,500.00"));
    EXPECT_EQ(panel->lbl_float()->text(), QStringLiteral("-500.00"));
    EXPECT_EQ(panel->lbl_peak()->text(), QStringLiteral("5,000.00"));
    EXPECT_EQ(panel->lbl_drawdown()->text(), QStringLiteral("50.00%"));
    EXPECT_EQ(panel->lbl_online()->text(), QStringLiteral("2"));
    EXPECT_TRUE(panel->lbl_state()->text().contains(QStringLiteral("未设置限额")));
    EXPECT_FALSE(panel->cb_armed()->isChecked());
    EXPECT_EQ(runner().timer()->interval(), 5000);
    EXPECT_TRUE(runner().timer()->isActive()) << "the window started its guard";

    // The equity moves; the panel shows the next check.
    report("D:\\Farm\\MT5-2", 2000, 2300, 300);
    tick(runner().timer());
    EXPECT_EQ(panel->lbl_equity()->text(), QStringLiteral("3,000.00"));
    EXPECT_EQ(panel->lbl_float()->text(), QStringLiteral("+0.00"));

    panel->btn_close()->click();
    EXPECT_EQ(panel->result(), QDialog::Accepted);
}

TEST_F(RiskGuardPanelTest, ValidLimitsAreSavedAsTypedAndInvalidOnesAreNot) {
    const auto panel = runner().make_panel();
    panel->e_loss()->setText(QStringLiteral("400"));
    panel->e_drawdown()->setText(QStringLiteral("12.5"));
    panel->e_magic()->setText(QStringLiteral("777"));
    RiskGuardLoad loaded = load_risk_guard();
    EXPECT_EQ(loaded.settings.max_float_loss, 400);
    EXPECT_EQ(loaded.settings.max_drawdown_pct, 12.5);
    EXPECT_EQ(loaded.settings.close_magic, 777);
    EXPECT_FALSE(loaded.settings.armed);
    EXPECT_TRUE(panel->lbl_state()->text().contains(QStringLiteral("未启用；当前已越限")))
        << panel->lbl_state()->text().toStdString();

    panel->e_drawdown()->setText(QStringLiteral("150"));
    panel->e_magic()->setText(QStringLiteral("abc"));
    EXPECT_TRUE(panel->e_drawdown()->styleSheet().contains(QStringLiteral("#f85149")));
    EXPECT_TRUE(panel->lbl_problem()->text().contains(QStringLiteral("未保存")));
    EXPECT_EQ(load_risk_guard().settings.max_drawdown_pct, 12.5) << "nothing saved while a field is invalid";
    // A check leaves the typed text alone.
    tick(runner().timer());
    EXPECT_EQ(panel->e_drawdown()->text(), QStringLiteral("150"));

    panel->e_drawdown()->setText(QString());
    panel->e_magic()->setText(QString());
    loaded = load_risk_guard();
    EXPECT_EQ(loaded.settings.max_drawdown_pct, 0);
    EXPECT_EQ(loaded.settings.close_magic, std::nullopt);
    EXPECT_TRUE(panel->lbl_problem()->text().isEmpty());
}

TEST_F(RiskGuardPanelTest, ArmingAsksFirstAndLocksTheLimits) {
    const auto panel = runner().make_panel();
    // Nothing to guard: a warning, and the switch stays off.
    panel->cb_armed()->click();
    EXPECT_FALSE(panel->cb_armed()->isChecked());
    EXPECT_EQ(Prompt::instance().last().text, QStringLiteral("请先设置浮亏下限或回撤限额。"));

    panel->e_loss()->setText(QStringLiteral("1000"));
    panel->e_magic()->setText(QStringLiteral("777"));
    Prompt::instance().set_next_answer(QMessageBox::No);
    panel->cb_armed()->click();
    EXPECT_FALSE(panel->cb_armed()->isChecked());
    EXPECT_FALSE(runner().guard().settings().armed);
    EXPECT_FALSE(load_risk_guard().settings.armed);
    EXPECT_TRUE(Prompt::instance().last().text.contains(QStringLiteral("平掉魔术号 777")));

    Prompt::instance().set_next_answer(QMessageBox::Yes);
    panel->cb_armed()->click();
    EXPECT_TRUE(panel->cb_armed()->isChecked());
    EXPECT_TRUE(load_risk_guard().settings.armed);
    for (QLineEdit* e : {panel->e_loss(), panel->e_drawdown(), panel->e_magic()})
        EXPECT_TRUE(e->isReadOnly());
    EXPECT_TRUE(panel->lbl_state()->text().contains(QStringLiteral("已启用，监控中")));

    // Switching off asks nothing.
    const std::size_t asked = Prompt::instance().shown().size();
    panel->cb_armed()->click();
    EXPECT_FALSE(load_risk_guard().settings.armed);
    EXPECT_EQ(Prompt::instance().shown().size(), asked);
    EXPECT_FALSE(panel->e_loss()->isReadOnly());
}

TEST_F(RiskGuardPanelTest, ArmingWhileCrossedSaysItActsAtOnce) {
    save(400, 0, std::nullopt, false);
    const auto panel = runner().make_panel();
    Prompt::instance().set_next_answer(QMessageBox::Yes);
    panel->cb_armed()->click();
    EXPECT_TRUE(Prompt::instance().last().text.contains(QStringLiteral("当前已越限")));
    EXPECT_TRUE(Prompt::instance().last().text.contains(QStringLiteral("（不平仓）")));
    EXPECT_FALSE(os::exists(command_of("D:\\Farm\\MT5-1"))) << "arming itself sends nothing";
    EXPECT_FALSE(alarm_raised());

    tick(runner().timer());
    EXPECT_TRUE(os::exists(command_of("D:\\Farm\\MT5-1")));
    EXPECT_TRUE(alarm_raised());
    EXPECT_FALSE(panel->cb_armed()->isChecked()) << "the panel shows the guard disarmed";
    EXPECT_TRUE(panel->lbl_state()->text().contains(QStringLiteral("已触发并自动停用")));
}

// While the armed guard cannot judge the drawdown, the main window says so where the
// trader looks: the top bar's button and the status bar, once per change.
TEST_F(RiskGuardPanelTest, ASilentReporterIsToldOnTheButtonAndInTheStatusBar) {
    save(0, 10, std::nullopt, true);
    RiskGuardRunner& r = runner();
    QPushButton* btn = win().top_bar().btn_risk();
    static_cast<void>(r.run_check());
    EXPECT_TRUE(btn->toolTip().isEmpty()) << "both reporters are live";

    // MT5-2's reporter wrote before and has gone silent.
    ASSERT_TRUE(os::set_mtime(winpath::join("D:\\Farm\\MT5-2", "MQL5", "Files", std::string(REPORTER_JSON)),
                              win().model().now() - 16)
                    .ok());
    const RiskGuardCheck c = r.run_check();
    ASSERT_EQ(c.silent, (std::vector<int>{2}));
    const QString told = QStringLiteral("整机风控：") + QString::fromStdString(silent_text(c.silent));
    EXPECT_EQ(btn->toolTip(), told);
    EXPECT_EQ(win().statusBar()->currentMessage(), told);

    // Told once: the next check with the same picture leaves the status bar alone.
    win().statusBar()->clearMessage();
    static_cast<void>(r.run_check());
    EXPECT_TRUE(win().statusBar()->currentMessage().isEmpty());

    // It reports again: said too, and the button's note goes.
    report("D:\\Farm\\MT5-2", 2000, 1800, -200);
    ASSERT_TRUE(os::set_mtime(winpath::join("D:\\Farm\\MT5-2", "MQL5", "Files", std::string(REPORTER_JSON)),
                              win().model().now())
                    .ok());
    static_cast<void>(r.run_check());
    EXPECT_TRUE(btn->toolTip().isEmpty());
    EXPECT_EQ(win().statusBar()->currentMessage(),
              QStringLiteral("整机风控：各终端的报告已恢复，回撤重新判定"));
}

// The "已触发" box does not hold the guard: its next checks and the receipt of the firing
// run while the box is open.
TEST_F(RiskGuardPanelTest, TheFiredBoxLetsTheChecksRunBehindIt) {
    save(400, 0, std::nullopt, true);
    RiskGuardRunner& r = runner();
    Prompt::instance().set_scripted(false);
    const RiskGuardCheck fired = r.run_check();  // would not return while a modal box waited
    Prompt::instance().set_scripted(true);
    ASSERT_TRUE(fired.fired);
    QMessageBox* box = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* b = qobject_cast<QMessageBox*>(w);
            b && b->windowTitle() == QStringLiteral("整机风控已触发"))
            box = b;
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_FALSE(box->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    clock.wall += RISK_RECEIPT_WAIT;
    const RiskGuardCheck later = r.run_check();
    EXPECT_FALSE(later.receipt.empty()) << "the receipt comes while the box is open";
    EXPECT_TRUE(box->isVisible());
    box->close();
    QApplication::processEvents();
}

TEST_F(RiskGuardPanelTest, RunnerFiresOnceAndTellsTheUser) {
    save(400, 0, 777, true);
    RiskGuardRunner& r = runner();
    tick(r.timer());
    EXPECT_TRUE(alarm_raised());
    EXPECT_EQ(sounds(), 1);
    EXPECT_EQ(win().top_bar().btn_risk()->text(), QStringLiteral("⚠ 浮亏超限"));
    for (const char* dir : {"D:\\Farm\\MT5-1", "D:\\Farm\\MT5-2"})
        EXPECT_EQ(machine().read(command_of(dir)),
                  R"({"disable_all_autotrade": true, "close_all_by_magic": true, "target_magic": 777})");
    const Prompt::Shown told = Prompt::instance().last();
    EXPECT_EQ(told.icon, QMessageBox::Warning);
    EXPECT_EQ(told.title, QStringLiteral("整机风控已触发"));
    EXPECT_TRUE(told.text.contains(QStringLiteral("整机浮动盈亏 -500.00 低于阈值 -400.00")));
    EXPECT_TRUE(told.text.contains(QStringLiteral("平仓魔术号 777")));
    EXPECT_TRUE(r.window().statusBar()->currentMessage().startsWith(QStringLiteral("整机风控已触发")));
    EXPECT_FALSE(load_risk_guard().settings.armed);
    const std::string log = machine().read(event_log_path());
    EXPECT_NE(log.find("已写入：#"), std::string::npos) << log;

    // Still crossed: the next checks do nothing more.
    for (const char* dir : {"D:\\Farm\\MT5-1", "D:\\Farm\\MT5-2"})
        ASSERT_TRUE(os::remove_file(command_of(dir)));
    const std::size_t boxes = Prompt::instance().shown().size();
    tick(r.timer());
    tick(r.timer());
    EXPECT_EQ(sounds(), 1);
    EXPECT_EQ(Prompt::instance().shown().size(), boxes);
    EXPECT_FALSE(os::exists(command_of("D:\\Farm\\MT5-1")));
    EXPECT_EQ(machine().read(event_log_path()), log);

    // The reporters took their commands (removed above): the receipt follows in the status
    // bar and the log.
    clock.wall += RISK_RECEIPT_WAIT;
    tick(r.timer());
    EXPECT_TRUE(
        r.window().statusBar()->currentMessage().startsWith(QStringLiteral("整机风控回执：已取走命令：#")))
        << r.window().statusBar()->currentMessage().toStdString();
    EXPECT_NE(machine().read(event_log_path()).find("仍未取走：无。"), std::string::npos);
}

// The guard's alarm is the loss alarm's button: one click ends it, and since no loss
// alarm was acknowledged, no cool-down keeps the loss check from running.
TEST_F(RiskGuardPanelTest, GuardAlarmIsEndedByOneClickWithoutACoolDown) {
    save(400, 0, std::nullopt, true);
    tick(runner().timer());
    ASSERT_TRUE(alarm_raised());
    RiskAlarm& alarm = win().risk_alarm();
    EXPECT_TRUE(alarm.alarming());
    alarm.blink_btn();
    EXPECT_TRUE(win().top_bar().btn_risk()->styleSheet().contains(QStringLiteral("#e04848")));

    bool panel = false;
    alarm.set_panel_runner([&](RiskSettings&) { panel = true; });
    win().top_bar().btn_risk()->click();
    EXPECT_FALSE(panel) << "the click acknowledges";
    EXPECT_FALSE(alarm.alarming());
    EXPECT_EQ(win().top_bar().btn_risk()->text(), QStringLiteral("全局风控"));
    EXPECT_EQ(alarm.state().cooldown_until(), 0.0);
    EXPECT_EQ(alarm.state().acked_worst(), 0.0);
    win().top_bar().btn_risk()->click();
    EXPECT_TRUE(panel) << "quiet again: the click opens the settings";
    alarm.set_panel_runner({});
}

TEST_F(RiskGuardPanelTest, DisarmedRunnerOnlyShows) {
    save(400, 10, 777, false);
    machine().write(global_peak_path(), "9000");
    RiskGuardRunner& r = runner();
    const std::size_t boxes = Prompt::instance().shown().size();
    const RiskGuardCheck c = r.run_check();
    EXPECT_TRUE(c.crossed);
    EXPECT_FALSE(c.fired);
    EXPECT_FALSE(alarm_raised());
    EXPECT_EQ(sounds(), 0);
    EXPECT_EQ(Prompt::instance().shown().size(), boxes);
    EXPECT_FALSE(os::exists(command_of("D:\\Farm\\MT5-1")));
    EXPECT_FALSE(os::exists(event_log_path()));
}

TEST_F(RiskGuardPanelTest, DamagedSettingsFileIsToldAndKept) {
    machine().write(risk_guard_path(), "{\"armed\": true, \"max_float_loss\": ");
    RiskGuardRunner& r = runner();
    EXPECT_TRUE(r.window().statusBar()->currentMessage().contains(QStringLiteral("risk_guard.json.bad")));
    EXPECT_FALSE(r.guard().settings().armed);
    const auto panel = r.make_panel();
    EXPECT_TRUE(panel->lbl_problem()->text().contains(QStringLiteral("默认值")));
    EXPECT_EQ(machine().read(risk_guard_path()), "{\"armed\": true, \"max_float_loss\": ");

    panel->e_loss()->setText(QStringLiteral("300"));
    EXPECT_EQ(machine().read(risk_guard_path() + ".bad"), "{\"armed\": true, \"max_float_loss\": ");
    EXPECT_EQ(load_risk_guard().settings.max_float_loss, 300);
}

}  // namespace
}  // namespace krv::test
