// The watchdog in the console: the tree's check mark guards a terminal, a stand-in
// terminal that something outside the console kills is started again at the next
// refresh with a word in the status bar and the log, the fourth kill in ten minutes is
// left alone and marked, and a terminal the user stops with "退出终端" stays stopped.
// Settings that cannot be read guard nothing and say so.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QAction>
#include <QMenu>
#include <QStatusBar>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <gtest/gtest.h>

#include "krv_core/base/terminal_files.h"
#include "krv_core/base/winpath.h"
#include "krv_core/console/event_log.h"
#include "krv_core/console/watchdog.h"
#include "krv_core/discovery/process_state.h"
#include "krv_core/os/files.h"
#include "krv_core/os/process.h"
#include "krv_core/text/encoding.h"
#include "krv_manager/account_actions.h"
#include "krv_manager/group_commands.h"
#include "krv_manager/main_window.h"
#include "krv_manager/terminal_watchdog.h"
#include "krv_manager/widgets.h"
#include "standin/machine_builder.h"
#include "standin/standin_files.h"
#include "tests/manager/console_fixture.h"
#include "tests/support/wait.h"

namespace krv {
namespace {

constexpr int GUARDED = 3;
const QString GUARD_ENTRY = QStringLiteral("守护（掉线自动重启）");
const QString GIVEN_UP_ENTRY = QStringLiteral("守护（掉线自动重启）— 已停止重启");

class WatchdogConsoleTest : public test::ConsoleTest {
protected:
    void TearDown() override {
        running_.clear();
        ConsoleTest::TearDown();
    }

    // A stand-in terminal at D:\Farm\MT5-3, running.
    void start_terminal() {
        exe_ = standin::make_portable_terminal(dir_);
        running_.push_back(std::make_unique<standin::RunningTerminal>(exe_, true));
    }

    static QTreeWidgetItem* tree_row(MainWindow& w, int idx) {
        QTreeWidget* tree = w.views().tree();
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            if (tree->topLevelItem(i)->data(0, Qt::UserRole).toInt() == idx)
                return tree->topLevelItem(i);
        return nullptr;
    }

    // The guard entry of the row's context menu.
    static QAction* guard_entry(QMenu& menu) {
        for (QAction* a : menu.actions())
            if (a->text().startsWith(GUARD_ENTRY))
                return a;
        return nullptr;
    }

    static QString status_text(MainWindow& w) { return w.statusBar()->currentMessage(); }

    // Ends the terminal as a crash would, from outside the console's buttons.
    void kill(MainWindow& w) {
        ASSERT_FALSE(running_.empty());
        const std::uint32_t pid = running_.back()->pid();
        EXPECT_EQ(kill_terminal(w.model().config(), GUARDED, w.model().snapshots()), 1);
        ASSERT_TRUE(standin::wait_gone(pid));
    }

    // Takes charge of a terminal that came up in the folder after the last one known.
    bool came_up() {
        const std::optional<std::uint32_t> before =
            running_.empty() ? std::nullopt : std::optional(running_.back()->pid());
        if (!test::wait_until([&] {
                const auto pid = standin::ready_pid(dir_);
                return pid && pid != before && os::process_alive(*pid);
            }))
            return false;
        running_.push_back(std::make_unique<standin::RunningTerminal>(*standin::ready_pid(dir_), dir_));
        return true;
    }

    // The show-window flag the newest start of the terminal logged.
    std::optional<int> logged_show_flag() {
        const std::string logs = winpath::join(dir_, LOGS_DIR);
        std::optional<int> flag;
        for (const os::DirEntry& e : os::list_dir(logs).value_or(std::vector<os::DirEntry>{})) {
            const std::string log = text::decode_lenient(machine().read(winpath::join(logs, e.name))).text;
            const std::size_t at = log.rfind(standin::SHOW_WINDOW_LOG);
            if (at != std::string::npos)
                flag = std::stoi(log.substr(at + standin::SHOW_WINDOW_LOG.size()));
        }
        return flag;
    }

    // The expert's status file as it was written at the test clock's time plus delta.
    void status_written(MainWindow& w, double delta) {
        const std::string status = winpath::join(dir_, FILES_DIR, STATUS_FILE);
        if (!os::exists(status))
            machine().write(status, "login=51000003|balance=1000|equity=1000");
        ASSERT_TRUE(os::set_mtime(status, w.model().now() + delta).ok());
    }

    std::string log_text() {
        return os::exists(event_log_path()) ? machine().read(event_log_path()) : std::string();
    }

    const std::string dir_ = "D:\\Farm\\MT5-3";
    std::string exe_;
    std::vector<std::unique_ptr<standin::RunningTerminal>> running_;
};

TEST_F(WatchdogConsoleTest, KilledTerminalIsRestartedThreeTimesThenLeftAlone) {
    start_terminal();
    MainWindow& w = open();
    ASSERT_NE(tree_row(w, GUARDED), nullptr);
    ASSERT_TRUE(w.model().last_running().at(GUARDED));

    // Off by default; the check mark guards it and is saved beside the program.
    std::unique_ptr<QMenu> menu(w.account_actions().tree_menu(tree_row(w, GUARDED)));
    QAction* entry = guard_entry(*menu);
    ASSERT_NE(entry, nullptr);
    EXPECT_TRUE(entry->isCheckable());
    EXPECT_FALSE(entry->isChecked());
    entry->trigger();
    EXPECT_TRUE(w.watchdog().guarded(GUARDED));
    EXPECT_EQ(machine().read(watchdog_path()), "{\r\n  \"guarded\": [\r\n    3\r\n  ]\r\n}\r\n");
    menu.reset(w.account_actions().tree_menu(tree_row(w, GUARDED)));
    EXPECT_TRUE(guard_entry(*menu)->isChecked());
    EXPECT_EQ(guard_entry(*menu)->text(), GUARD_ENTRY);

    for (int attempt = 1; attempt <= WATCHDOG_MAX_RESTARTS; ++attempt) {
        kill(w);
        clock.wall += 30;
        w.refresh();
        const QString told = QStringLiteral("守护：已重启 MT5-3（第 %1 次）").arg(attempt);
        EXPECT_EQ(status_text(w), told);
        EXPECT_NE(log_text().find(told.toStdString()), std::string::npos) << log_text();
        ASSERT_TRUE(came_up()) << "restart " << attempt;
        KRV_ASSERT_EVENTUALLY(is_running(w.model().config(), GUARDED, w.model().snapshots()));
        // Minimised: a restart must not cover the console and take its focus.
        EXPECT_EQ(logged_show_flag(), os::SHOW_MINIMIZED) << "restart " << attempt;
        clock.wall += 30;
        w.refresh();
        EXPECT_TRUE(w.model().last_running().at(GUARDED));
    }

    kill(w);
    clock.wall += 30;
    w.refresh();
    const QString gave_up = QStringLiteral("守护：MT5-3 10 分钟内已重启 3 次，不再重启");
    EXPECT_EQ(status_text(w), gave_up);
    EXPECT_TRUE(w.watchdog().given_up(GUARDED));
    EXPECT_FALSE(w.model().last_running().at(GUARDED));
    menu.reset(w.account_actions().tree_menu(tree_row(w, GUARDED)));
    EXPECT_EQ(guard_entry(*menu)->text(), GIVEN_UP_ENTRY);
    EXPECT_TRUE(guard_entry(*menu)->isChecked());

    // Told once, in the log as well; later refreshes start nothing.
    for (int look = 0; look < 3; ++look) {
        clock.wall += 60;
        w.refresh();
    }
    const std::string log = log_text();
    EXPECT_NE(log.find(gave_up.toStdString()), std::string::npos);
    EXPECT_EQ(log.find(gave_up.toStdString()), log.rfind(gave_up.toStdString()));
    EXPECT_FALSE(os::process_alive(*standin::ready_pid(dir_)));
}

TEST_F(WatchdogConsoleTest, TerminalStoppedFromTheConsoleStaysStopped) {
    start_terminal();
    MainWindow& w = open();
    w.watchdog().set_guarded(GUARDED, true);
    const std::uint32_t pid = running_.back()->pid();

    tree_row(w, GUARDED)->setCheckState(0, Qt::Checked);
    w.group_commands().exit_selected();
    ASSERT_TRUE(standin::wait_gone(pid));
    for (int look = 0; look < 3; ++look) {
        clock.wall += 60;
        w.refresh();
        EXPECT_FALSE(status_text(w).startsWith(QStringLiteral("守护"))) << status_text(w).toStdString();
    }
    EXPECT_EQ(standin::ready_pid(dir_), pid) << "no terminal was started again";
    EXPECT_TRUE(w.watchdog().guarded(GUARDED));
    EXPECT_FALSE(w.watchdog().given_up(GUARDED));
}

// The expert's last status file outlives its terminal: a stop from the console holds
// against it (the row is offline meanwhile) and against a status file written again
// later, until the user starts the terminal.
TEST_F(WatchdogConsoleTest, StoppedTerminalStaysStoppedWhileItsStatusFileLooksAlive) {
    start_terminal();
    MainWindow& w = open();
    w.watchdog().set_guarded(GUARDED, true);
    const std::uint32_t pid = running_.back()->pid();
    tree_row(w, GUARDED)->setCheckState(0, Qt::Checked);
    w.group_commands().exit_selected();
    ASSERT_TRUE(standin::wait_gone(pid));

    // Written a moment before the stop: still fresh, but no sign of life.
    status_written(w, -5);
    clock.wall += 10;
    w.refresh();
    EXPECT_FALSE(w.model().last_running().at(GUARDED)) << "the status file from before the stop counts";
    EXPECT_EQ(tree_row(w, GUARDED)->text(4), QStringLiteral("○ 离线"));

    // Written after the stop (by whatever hand): online by its word, then stale.
    status_written(w, 1);
    w.refresh();
    EXPECT_TRUE(w.model().last_running().at(GUARDED));
    for (int look = 0; look < 3; ++look) {
        clock.wall += 70;
        w.refresh();
        EXPECT_FALSE(w.model().last_running().at(GUARDED));
        EXPECT_FALSE(status_text(w).startsWith(QStringLiteral("守护"))) << status_text(w).toStdString();
    }
    EXPECT_EQ(standin::ready_pid(dir_), pid) << "no terminal was started again";

    // Started by the user: guarded again.
    w.account_actions().act_account(QStringLiteral("open"), GUARDED);
    ASSERT_TRUE(came_up());
    KRV_ASSERT_EVENTUALLY(w.model().online(GUARDED));
    EXPECT_EQ(logged_show_flag(), os::SHOW_NORMAL) << "the user's start is not minimised";
    clock.wall += 30;
    w.refresh();
    ASSERT_TRUE(w.model().last_running().at(GUARDED));
    kill(w);
    clock.wall += 30;
    w.refresh();
    EXPECT_EQ(status_text(w), QStringLiteral("守护：已重启 MT5-3（第 1 次）"));
    ASSERT_TRUE(came_up());
}

TEST_F(WatchdogConsoleTest, UnguardedTerminalIsNotRestarted) {
    start_terminal();
    MainWindow& w = open();
    const std::uint32_t pid = running_.back()->pid();
    kill(w);
    clock.wall += 30;
    w.refresh();
    EXPECT_FALSE(w.model().last_running().at(GUARDED));
    EXPECT_EQ(standin::ready_pid(dir_), pid);
    EXPECT_FALSE(os::exists(watchdog_path()));
}

// An installed terminal other than the main one is converted at its first start; one
// started outside the console is still installed when it dies, and the restart copies
// it into a portable folder of its own first, off the window's thread.
TEST_F(WatchdogConsoleTest, InstalledTerminalIsConvertedWhenRestarted) {
    standin::TerminalSpec placeholder;
    placeholder.program = standin::Program::placeholder;
    standin::install_terminal("C:\\Program Files\\MetaTrader 5", placeholder);
    const standin::InstalledTerminal four = standin::install_terminal("C:\\Program Files\\MetaTrader 5 Four");
    // The scan leaves out an installed terminal while it runs, so it is started from its
    // own program folder once the console knows it.
    MainWindow& w = open();
    int idx = 0;
    for (const Account& row : w.model().config().accounts)
        if (row.term_dir == four.data_dir)
            idx = row.term_index;
    ASSERT_GT(idx, 1);
    ASSERT_FALSE(w.model().acct(idx)->portable);
    running_.push_back(std::make_unique<standin::RunningTerminal>(four.exe, false));
    KRV_ASSERT_EVENTUALLY(is_running(w.model().config(), idx, w.model().snapshots()));
    clock.wall += 30;
    w.refresh();
    ASSERT_TRUE(w.model().last_running().at(idx));
    w.watchdog().set_guarded(idx, true);

    const std::uint32_t pid = running_.back()->pid();
    EXPECT_EQ(kill_terminal(w.model().config(), idx, w.model().snapshots()), 1);
    ASSERT_TRUE(standin::wait_gone(pid));
    clock.wall += 30;
    w.refresh();

    EXPECT_EQ(status_text(w), QStringLiteral("守护：已重启 MT5-%1（第 1 次）").arg(idx));
    const Account& row = *w.model().acct(idx);
    EXPECT_TRUE(row.portable);
    const std::string target = portable_dir(w.model().config(), idx);
    EXPECT_EQ(row.term_dir, target);
    ASSERT_TRUE(test::wait_until([&] { return standin::ready_pid(target).has_value(); }));
    running_.push_back(std::make_unique<standin::RunningTerminal>(*standin::ready_pid(target), target));
    EXPECT_FALSE(w.busy());
}

TEST_F(WatchdogConsoleTest, GarbageSettingsGuardNothingAndAreKeptAside) {
    add_terminal(dir_);
    machine().write(watchdog_path(), "{\"guarded\": [3,");
    MainWindow& w = open();
    EXPECT_TRUE(status_text(w).startsWith(QStringLiteral("守护设置 watchdog.json 无法读取")))
        << status_text(w).toStdString();
    EXPECT_FALSE(w.watchdog().guarded(GUARDED));
    EXPECT_EQ(machine().read(watchdog_path()), "{\"guarded\": [3,") << "left as it was until a save";

    std::unique_ptr<QMenu> menu(w.account_actions().tree_menu(tree_row(w, GUARDED)));
    ASSERT_NE(guard_entry(*menu), nullptr);
    EXPECT_FALSE(guard_entry(*menu)->isChecked());
    guard_entry(*menu)->trigger();
    EXPECT_TRUE(w.watchdog().guarded(GUARDED));
    EXPECT_EQ(machine().read(watchdog_path() + ".bad"), "{\"guarded\": [3,");
    EXPECT_EQ(machine().read(watchdog_path()), "{\r\n  \"guarded\": [\r\n    3\r\n  ]\r\n}\r\n");

    // Unchecking stops the guard and saves that too.
    menu.reset(w.account_actions().tree_menu(tree_row(w, GUARDED)));
    guard_entry(*menu)->trigger();
    EXPECT_FALSE(w.watchdog().guarded(GUARDED));
    EXPECT_EQ(machine().read(watchdog_path()), "{\r\n  \"guarded\": []\r\n}\r\n");
}

}  // namespace
}  // namespace krv
