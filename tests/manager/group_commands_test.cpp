// The group buttons as the user presses them: which accounts they act on, the questions
// they ask, the command lines they leave in the terminals, the failures they report and
// the state of the toggles.

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTreeWidget>

#include "krv_core/base/terminal_files.h"
#include "krv_core/base/winpath.h"
#include "krv_core/os/files.h"
#include "krv_manager/command_bars.h"
#include "krv_manager/left_panel.h"
#include "krv_manager/main_window.h"
#include "krv_manager/prompt.h"
#include "krv_manager/theme.h"
#include "tests/manager/console_fixture.h"

namespace krv::test {
namespace {

class GroupCommandsTest : public ConsoleTest {
protected:
    // A terminal whose Korvel expert reports a status now.
    std::string korvel(const std::string& dir) {
        add_terminal(dir);
        write_status(dir, "equity=1000|balance=1000");
        return dir;
    }

    std::string commands_of(const std::string& dir) {
        const std::string path = winpath::join(dir, "MQL5", "Files", std::string(CMD_FILE));
        return os::exists(path) ? machine().read(path) : std::string();
    }

    void check(MainWindow& w, int idx) {
        QTreeWidget* tree = w.views().tree();
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            if (tree->topLevelItem(i)->data(0, Qt::UserRole).toInt() == idx)
                tree->topLevelItem(i)->setCheckState(0, Qt::Checked);
        }
    }

    static std::vector<QString> titles() {
        std::vector<QString> out;
        for (const Prompt::Shown& s : Prompt::instance().shown())
            out.push_back(s.title);
        return out;
    }

    static QString status_text(MainWindow& w) { return w.statusBar()->currentMessage(); }
};

// "一键全平" without a selection asks twice; refusing either sends nothing.
TEST_F(GroupCommandsTest, CloseAllWithoutSelectionAsksTwice) {
    const std::string a = korvel("D:\\Farm\\MT5-2");
    const std::string b = korvel("D:\\Farm\\MT5-3");
    MainWindow& w = open();
    Prompt& prompt = Prompt::instance();

    struct Case {
        std::vector<QMessageBox::StandardButton> answers;
        std::vector<QString> asked;
        bool sent;
    };
    const Case cases[] = {
        {{QMessageBox::No}, {QStringLiteral("确认")}, false},
        {{QMessageBox::Yes, QMessageBox::No},
         {QStringLiteral("确认"), QStringLiteral("确认一键全平")},
         false},
        {{QMessageBox::Yes, QMessageBox::Yes},
         {QStringLiteral("确认"), QStringLiteral("确认一键全平")},
         true},
    };
    for (const Case& c : cases) {
        prompt.clear();
        for (const auto answer : c.answers)
            prompt.set_next_answer(answer);
        w.left_panel().group_bar()->btn_closeall()->click();
        EXPECT_EQ(titles(), c.asked);
        EXPECT_EQ(commands_of(a), c.sent ? "close_all\r\n" : "");
        EXPECT_EQ(commands_of(b), c.sent ? "close_all\r\n" : "");
    }
    ASSERT_EQ(prompt.shown().size(), 2U);
    EXPECT_EQ(prompt.shown()[0].text, QStringLiteral("未选中账户，将对全部 2 个执行「一键全平」？"));
    EXPECT_EQ(
        prompt.shown()[1].text,
        QStringLiteral(
            "即将对 2 个账户执行「一键全平」！\n\n此操作会立即平掉所有持仓，且不可撤销。\n\n确定继续吗？"));
    EXPECT_EQ(prompt.shown()[1].icon, QMessageBox::Warning);
    for (const Prompt::Shown& shown : prompt.shown())
        EXPECT_EQ(shown.default_button, QMessageBox::No)
            << "Return answers No: " << shown.title.toStdString();
    EXPECT_EQ(status_text(w), QStringLiteral("已对 2 个账户执行「一键全平」"));
}

// "平多" on a selection acts at once, on the checked accounts only, and clears the marks.
TEST_F(GroupCommandsTest, CloseLongOnSelectionAsksNothing) {
    const std::string a = korvel("D:\\Farm\\MT5-2");
    const std::string b = korvel("D:\\Farm\\MT5-3");
    MainWindow& w = open();
    check(w, 3);
    w.mgmt_bar().btn_closelong()->click();
    EXPECT_TRUE(Prompt::instance().shown().empty());
    EXPECT_EQ(commands_of(a), "");
    EXPECT_EQ(commands_of(b), "close_long\r\n");
    EXPECT_EQ(status_text(w), QStringLiteral("已对 1 个账户执行「平多」"));
    EXPECT_TRUE(w.views().checked_indices().empty());
}

TEST_F(GroupCommandsTest, EmptyLedgerNamesZeroAccounts) {
    MainWindow& w = open();
    Prompt::instance().set_next_answer(QMessageBox::Yes);
    w.mgmt_bar().btn_closemart()->click();
    EXPECT_EQ(Prompt::instance().last().text, QStringLiteral("未选中账户，将对全部 0 个执行「平马丁」？"));
    EXPECT_EQ(status_text(w), QStringLiteral("已对 0 个账户执行「平马丁」"));
}

// A terminal whose command file cannot be written does not stop the others, and the
// user reads which one failed.
TEST_F(GroupCommandsTest, FailedTerminalIsReportedAndTheRestGoOn) {
    const std::string a = korvel("D:\\Farm\\MT5-2");
    const std::string b = korvel("D:\\Farm\\MT5-3");
    // A folder where the command file should be: no line can be appended.
    ASSERT_TRUE(os::make_dirs(winpath::join(a, "MQL5", "Files", std::string(CMD_FILE))).ok());
    MainWindow& w = open();
    check(w, 2);
    check(w, 3);
    w.mgmt_bar().btn_closeshort()->click();

    EXPECT_EQ(commands_of(b), "close_short\r\n");
    const Prompt::Shown shown = Prompt::instance().last();
    EXPECT_EQ(shown.icon, QMessageBox::Warning);
    EXPECT_EQ(shown.title, QStringLiteral("执行结果"));
    EXPECT_TRUE(shown.text.startsWith(QStringLiteral("已对 2 个账户执行「平空」，1 个失败：\nMT5-2: ")))
        << shown.text.toStdString();
    EXPECT_EQ(status_text(w), QStringLiteral("已对 2 个账户执行「平空」"));
}

// The toggle's first press pauses every terminal, whatever is selected; the second resumes.
TEST_F(GroupCommandsTest, ToggleFirstSendsPauseThenResume) {
    const std::string a = korvel("D:\\Farm\\MT5-2");
    const std::string b = add_terminal("D:\\Farm\\MT5-3");  // no expert: the line goes all the same
    MainWindow& w = open();
    check(w, 2);
    QPushButton* btn = w.left_panel().group_bar()->btn_algo();

    btn->click();
    EXPECT_FALSE(w.group_commands().algo_on());
    EXPECT_EQ(btn->text(), QStringLiteral("算法交易:关"));
    EXPECT_TRUE(btn->styleSheet().contains(QStringLiteral("background: %1;").arg(RED)));
    EXPECT_EQ(commands_of(a), "pause\r\n");
    EXPECT_EQ(commands_of(b), "pause\r\n");
    EXPECT_EQ(status_text(w), QStringLiteral("已向 2 个终端发送「暂停开仓」"));
    EXPECT_TRUE(w.views().checked_indices().empty());

    btn->click();
    EXPECT_EQ(btn->text(), QStringLiteral("算法交易:开"));
    EXPECT_TRUE(btn->styleSheet().contains(QStringLiteral("background: %1;").arg(GREEN)));
    EXPECT_EQ(commands_of(a), "pause\r\nresume\r\n");
    EXPECT_EQ(status_text(w), QStringLiteral("已向 2 个终端发送「恢复开仓」"));
    EXPECT_TRUE(Prompt::instance().shown().empty());
}

// "一键启动" passes over terminals the last refresh saw online, even when they stopped
// since, and lists every start that failed.
TEST_F(GroupCommandsTest, StartSkipsOnlineAndListsFailures) {
    korvel("D:\\Farm\\MT5-2");
    add_terminal("D:\\Farm\\MT5-3");
    add_terminal("D:\\Farm\\MT5-4");
    MainWindow& w = open();
    // Terminal 2 stops after the refresh: the button still takes it for online.
    age_status("D:\\Farm\\MT5-2");
    // Terminal 4 has no program at all.
    ASSERT_TRUE(os::remove_file("D:\\Farm\\MT5-4\\terminal64.exe").ok());
    check(w, 2);
    check(w, 4);
    w.left_panel().btn_start()->click();

    const Prompt::Shown shown = Prompt::instance().last();
    EXPECT_EQ(shown.title, QStringLiteral("启动结果"));
    EXPECT_TRUE(shown.text.startsWith(
        QStringLiteral("已启动 0 个终端（已在线，未重复启动：MT5-2），1 个失败：\nMT5-4: ")))
        << "the online terminal is named, not started: " << shown.text.toStdString();
    EXPECT_TRUE(w.views().checked_indices().empty());
}

// A terminal the console has just stopped is offline at once, although its expert's last
// status file is still fresh; "一键启动" then starts it, and names what it passed over.
TEST_F(GroupCommandsTest, AStoppedTerminalIsOfflineAtOnceAndStartNamesThoseAlreadyOnline) {
    const std::string two = korvel("D:\\Farm\\MT5-2");
    korvel("D:\\Farm\\MT5-3");
    MainWindow& w = open();
    ASSERT_TRUE(w.model().last_running().at(2));
    // Written a few seconds before the stop, as the expert's last write would be.
    ASSERT_TRUE(os::set_mtime(winpath::join(two, FILES_DIR, STATUS_FILE), w.model().now() - 5).ok());
    check(w, 2);
    w.mgmt_bar().btn_exit()->click();
    EXPECT_FALSE(w.model().last_running().at(2)) << "stopped: offline at once";
    EXPECT_TRUE(w.model().last_running().at(3));
    EXPECT_EQ(w.left_panel().lbl_count()->text().left(13), QStringLiteral("账户 2 个 | 在线 1"));

    // Terminal 2's program is a placeholder: its start fails, which shows it was tried.
    check(w, 2);
    check(w, 3);
    w.left_panel().btn_start()->click();
    const Prompt::Shown shown = Prompt::instance().last();
    EXPECT_EQ(shown.title, QStringLiteral("启动结果"));
    EXPECT_TRUE(shown.text.startsWith(
        QStringLiteral("已启动 0 个终端（已在线，未重复启动：MT5-3），1 个失败：\nMT5-2: ")))
        << shown.text.toStdString();
}

TEST_F(GroupCommandsTest, ExitWithoutSelectionAsksFirst) {
    korvel("D:\\Farm\\MT5-2");
    MainWindow& w = open();
    Prompt::instance().set_next_answer(QMessageBox::No);
    w.mgmt_bar().btn_exit()->click();
    EXPECT_EQ(Prompt::instance().last().text, QStringLiteral("未选中账户，将退出全部终端？"));
    EXPECT_EQ(Prompt::instance().last().default_button, QMessageBox::No) << "Return answers No";
    EXPECT_EQ(status_text(w), QString());

    Prompt::instance().set_next_answer(QMessageBox::Yes);
    w.mgmt_bar().btn_exit()->click();
    EXPECT_EQ(status_text(w), QStringLiteral("已退出 0 个终端进程"));
}

TEST_F(GroupCommandsTest, ArrangeMenuHasItsSevenEntries) {
    MainWindow& w = open();
    std::unique_ptr<QMenu> menu(w.group_commands().arrange_menu());
    QStringList texts;
    for (const QAction* a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(texts,
              (QStringList{QStringLiteral("▦ 自动排列（按数量适配）"), QStringLiteral("两列并列"),
                           QStringLiteral("三列排列"), QStringLiteral("错落排列（不同高度）"),
                           QStringLiteral("层叠排列"), QStringLiteral("-"), QStringLiteral("全部最小化")}));
    // Without any terminal window every entry tells what the core found.
    menu->actions()[0]->trigger();
    EXPECT_FALSE(status_text(w).isEmpty());
    menu->actions()[6]->trigger();
    EXPECT_EQ(status_text(w), QStringLiteral("已最小化 0 个窗口"));
    EXPECT_FALSE(w.group_commands().minimized()) << "the menu's minimise leaves the button alone";
}

TEST_F(GroupCommandsTest, MinimiseButtonCyclesWithItsTexts) {
    MainWindow& w = open();
    QPushButton* btn = w.left_panel().group_bar()->btn_min();
    btn->click();
    EXPECT_EQ(btn->text(), QStringLiteral("还原全部"));
    EXPECT_EQ(status_text(w), QStringLiteral("已全部最小化，再点「还原全部」恢复"));
    btn->click();
    EXPECT_EQ(btn->text(), QStringLiteral("最小化"));
    EXPECT_EQ(status_text(w), QStringLiteral("已还原 0 个窗口"));
}

}  // namespace
}  // namespace krv::test
