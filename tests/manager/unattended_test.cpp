// The unattended machine in the console: a guarded stand-in terminal whose experts stop
// while it stays online shows "EA停止", is ended and started again when the settings
// ask for it, and both steps land in the guard log and the 事件记录 panel; with the
// switches off (the default) the same terminal is only shown online. The panel lists
// what each running terminal costs, and its settings are saved to unattended.json.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QTableWidget>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include "krv_core/base/winpath.h"
#include "krv_core/console/event_log.h"
#include "krv_core/console/unattended_settings.h"
#include "krv_core/os/files.h"
#include "krv_core/os/process.h"
#include "krv_core/os/system.h"
#include "krv_manager/main_window.h"
#include "krv_manager/unattended_panel.h"
#include "krv_manager/unattended_runner.h"
#include "standin/machine_builder.h"
#include "standin/standin_files.h"
#include "tests/manager/console_fixture.h"
#include "tests/support/wait.h"

namespace krv {
namespace {

constexpr int GUARDED = 3;

class UnattendedConsoleTest : public test::ConsoleTest {
protected:
    void TearDown() override {
        running_.clear();
        ConsoleTest::TearDown();
    }

    // A stand-in terminal at D:\Farm\MT5-3 with the Korvel expert, running, its expert
    // already stopped.
    void start_terminal_with_stopped_expert() {
        standin::TerminalSpec wanted;
        wanted.login = 77003;
        wanted.expert = "KorvelPro9";
        exe_ = standin::make_portable_terminal(dir_, wanted);
        running_.push_back(std::make_unique<standin::RunningTerminal>(exe_, true));
        ASSERT_TRUE(os::write_file(
            winpath::join(running_.back()->files_dir(), std::string(standin::EXPERTS_STOP_FILE)), "1"));
        ASSERT_TRUE(running_.back()->wait_rounds());
    }

    static QString tree_online_text(MainWindow& w, int idx) {
        QTreeWidget* tree = w.views().tree();
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            if (tree->topLevelItem(i)->data(0, Qt::UserRole).toInt() == idx)
                return tree->topLevelItem(i)->text(4);
        return {};
    }

    std::string log_text() {
        return os::exists(event_log_path()) ? machine().read(event_log_path()) : std::string();
    }

    const std::string dir_ = "D:\\Farm\\MT5-3";
    std::string exe_;
    std::vector<std::unique_ptr<standin::RunningTerminal>> running_;
};

TEST_F(UnattendedConsoleTest, WithTheSwitchesOffAStoppedExpertIsOnlyShownOnline) {
    start_terminal_with_stopped_expert();
    MainWindow& w = open();
    w.watchdog().set_guarded(GUARDED, true);
    clock.wall = os::now() + 3600;
    w.refresh();
    ASSERT_TRUE(w.model().last_running().at(GUARDED));
    EXPECT_EQ(tree_online_text(w, GUARDED), QStringLiteral("● 在线"));
    EXPECT_EQ(w.model().events().size(), 0u);
    EXPECT_EQ(log_text(), "");
    EXPECT_FALSE(os::exists(unattended_path()));
}

TEST_F(UnattendedConsoleTest, AStoppedExpertIsShownToldAndItsGuardedTerminalRestarted) {
    start_terminal_with_stopped_expert();
    MainWindow& w = open();
    w.watchdog().set_guarded(GUARDED, true);
    w.unattended().show_panel();
    UnattendedPanel* panel = w.unattended().panel();
    ASSERT_NE(panel, nullptr);
    panel->cb_stale()->setChecked(true);
    panel->sp_stale()->setValue(60);
    panel->cb_stale_restart()->setChecked(true);
    panel->save_settings();
    EXPECT_EQ(panel->lbl_message()->text(), QStringLiteral("设置已保存"));
    EXPECT_TRUE(UnattendedFile::load().settings().stale_restart);

    const std::uint32_t old_pid = running_.back()->pid();
    clock.wall = os::now() + 400;
    w.refresh();
    EXPECT_EQ(tree_online_text(w, GUARDED), QStringLiteral("▲ EA停止"));
    const std::string log = log_text();
    EXPECT_NE(log.find("MT5-3 在线，但 EA 状态已"), std::string::npos) << log;
    EXPECT_NE(log.find("已结束终端（1 个进程），随即重启"), std::string::npos) << log;
    EXPECT_NE(log.find("守护：已重启 MT5-3（第 1 次）"), std::string::npos) << log;
    EXPECT_FALSE(os::process_alive(old_pid));
    ASSERT_TRUE(test::wait_until([&] {
        const auto pid = standin::ready_pid(running_.back()->data_dir());
        return pid && *pid != old_pid && os::process_alive(*pid);
    }));
    running_.push_back(std::make_unique<standin::RunningTerminal>(*standin::ready_pid(dir_), dir_));

    // The history: newest first, the restart after the event that caused it.
    panel->show_current();
    QTableWidget* history = panel->history();
    ASSERT_EQ(history->rowCount(), 2);
    EXPECT_EQ(history->item(0, 2)->text(), QStringLiteral("守护重启"));
    EXPECT_EQ(history->item(1, 1)->text(), QStringLiteral("MT5-3"));
    EXPECT_EQ(history->item(1, 2)->text(), QStringLiteral("EA停止"));
    EXPECT_EQ(history->item(1, 4)->text(), QStringLiteral("已结束终端（1 个进程），随即重启"));
    // The filter by terminal: the other terminal's (none) and the whole list back.
    panel->cb_terminal()->setCurrentIndex(panel->cb_terminal()->findData(GUARDED));
    EXPECT_EQ(history->rowCount(), 2);
}

TEST_F(UnattendedConsoleTest, ThePanelListsWhatEachRunningTerminalCosts) {
    start_terminal_with_stopped_expert();
    MainWindow& w = open();
    w.refresh();
    w.unattended().show_panel();
    UnattendedPanel* panel = w.unattended().panel();
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->usage()->rowCount(), 1);
    EXPECT_EQ(panel->usage()->item(0, 0)->text(), QStringLiteral("MT5-3"));
    EXPECT_TRUE(panel->usage()->item(0, 1)->text().endsWith(QStringLiteral("MB")));
    EXPECT_TRUE(panel->lbl_totals()->text().startsWith(QStringLiteral("终端 1 个")));
}

}  // namespace
}  // namespace krv
