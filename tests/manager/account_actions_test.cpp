// The actions on one account as the user starts them: the row buttons, the tree's
// double-click, expert chooser and context menu, the data folder, and creating and
// deleting terminals with the boxes that report them.

#include <chrono>
#include <cstdlib>
#include <thread>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>

#include "krv_core/base/terminal_files.h"
#include "krv_core/base/winpath.h"
#include "krv_core/os/files.h"
#include "krv_core/os/recycle_bin.h"
#include "krv_core/os/shell_testing.h"
#include "krv_core/records/registry.h"
#include "krv_manager/account_actions.h"
#include "krv_manager/background_work.h"
#include "krv_manager/detail_dialog.h"
#include "krv_manager/left_panel.h"
#include "krv_manager/main_window.h"
#include "krv_manager/prompt.h"
#include "standin/machine_builder.h"
#include "tests/manager/console_fixture.h"

namespace krv::test {
namespace {

constexpr const char* MAIN_PROGRAM_DIR = "C:\\Program Files\\MetaTrader 5";

// Types the text into the edit as key presses, as the user would.
void type_keys(QLineEdit* edit, const QString& text) {
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &press);
    }
}

class AccountActionsTest : public ConsoleTest {
protected:
    std::string commands_of(const std::string& dir) {
        const std::string path = winpath::join(dir, "MQL5", "Files", std::string(CMD_FILE));
        return os::exists(path) ? machine().read(path) : std::string();
    }

    QTreeWidgetItem* tree_row(MainWindow& w, int idx) {
        QTreeWidget* tree = w.views().tree();
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            if (tree->topLevelItem(i)->data(0, Qt::UserRole).toInt() == idx)
                return tree->topLevelItem(i);
        }
        return nullptr;
    }

    QPushButton* row_button(MainWindow& w, int idx, int column) {
        for (const auto& [row, number] : w.views().mgmt_idx_map()) {
            if (number == idx)
                return w.views().mgmt()->cellWidget(row, column)->findChild<QPushButton*>();
        }
        return nullptr;
    }

    static QStringList entries(QMenu& menu) {
        QStringList texts;
        for (const QAction* a : menu.actions())
            texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return texts;
    }

    static QString status_text(MainWindow& w) { return w.statusBar()->currentMessage(); }

    void install_main() {
        // The shipped expert beside the program, for the new terminals.
        machine().write(winpath::join(machine().app_dir(), "resource", "KorvelPro9客户.ex5"), "EX5");
        standin::TerminalSpec wanted;
        wanted.program = standin::Program::placeholder;
        standin::install_terminal(MAIN_PROGRAM_DIR, wanted);
    }
};

TEST_F(AccountActionsTest, RowPauseButtonWritesItsWord) {
    const std::string dir = add_terminal("D:\\Farm\\MT5-3");
    write_status(dir, "equity=1|paused=1");
    MainWindow& w = open();
    // A paused terminal offers "恢复".
    QPushButton* btn = row_button(w, 3, 7);
    ASSERT_NE(btn, nullptr);
    EXPECT_EQ(btn->text(), QStringLiteral("恢复"));
    btn->click();
    EXPECT_EQ(commands_of(dir), "resume\r\n");

    // The expert takes the word and rewrites its status: the row follows a few seconds
    // after the click, not at the next timer.
    EXPECT_TRUE(w.follow_up_timer()->isActive());
    EXPECT_EQ(w.follow_up_timer()->interval(), FOLLOW_UP_MS);
    EXPECT_EQ(row_button(w, 3, 7)->text(), QStringLiteral("恢复"));
    write_status(dir, "equity=1|paused=0");
    w.follow_up_timer()->stop();
    w.follow_up();
    EXPECT_EQ(row_button(w, 3, 7)->text(), QStringLiteral("暂停"));
}

// A command line that cannot be written is told, not passed over in silence.
TEST_F(AccountActionsTest, UnwritableCommandIsReported) {
    const std::string dir = add_terminal("D:\\Farm\\MT5-3");
    ASSERT_TRUE(os::make_dirs(winpath::join(dir, "MQL5", "Files", std::string(CMD_FILE))).ok());
    MainWindow& w = open();
    row_button(w, 3, 7)->click();
    const Prompt::Shown shown = Prompt::instance().last();
    EXPECT_EQ(shown.title, QStringLiteral("执行结果"));
    EXPECT_TRUE(shown.text.startsWith(QStringLiteral("MT5-3: "))) << shown.text.toStdString();
}

// The row's close on a terminal with the Korvel expert is a command line, told in the
// status bar.
TEST_F(AccountActionsTest, RowCloseSendsTheBasketClose) {
    const std::string dir = add_terminal("D:\\Farm\\MT5-3");
    write_status(dir, "equity=1");
    MainWindow& w = open();
    row_button(w, 3, 8)->click();
    EXPECT_EQ(commands_of(dir), "close_mart\r\n");
    EXPECT_FALSE(status_text(w).isEmpty());
}

// The chooser lists each name once, the terminal's own first, and checks the current one.
TEST_F(AccountActionsTest, ExpertChooserListsEachNameOnceWithTheCurrentChecked) {
    const std::string dir = add_terminal("D:\\Farm\\MT5-3");
    add_chart(dir, "chart01.chr", "KorvelPro7");
    MainWindow& w = open();
    std::unique_ptr<QMenu> menu(w.account_actions().expert_menu(3));
    const QStringList names = entries(*menu);
    EXPECT_EQ(names.count(QStringLiteral("KorvelPro7")), 1);
    EXPECT_EQ(names.mid(names.size() - 2),
              (QStringList{QStringLiteral("VantroPro7"), QStringLiteral("Lumera3.1")}));
    for (const QAction* a : menu->actions())
        EXPECT_EQ(a->isChecked(), a->text() == QStringLiteral("KorvelPro7")) << a->text().toStdString();
}

// Choosing an expert tells of the switch even when no chart could take it.
TEST_F(AccountActionsTest, ExpertSwitchIsToldWithoutCharts) {
    add_terminal("D:\\Farm\\MT5-3");
    MainWindow& w = open();
    std::unique_ptr<QMenu> menu(w.account_actions().expert_menu(3));
    for (QAction* a : menu->actions()) {
        if (a->text() == QStringLiteral("Lumera3.1"))
            a->trigger();
    }
    EXPECT_EQ(status_text(w), QStringLiteral("终端 3 已切 EA 为 Lumera3.1（重启终端后生效）"));
    EXPECT_EQ(w.model().experts().names(3), std::vector<std::string>{"Lumera3.1"});
}

TEST_F(AccountActionsTest, TreeMenuHasItsEntriesOnlyOnNumberedRows) {
    add_terminal("D:\\Farm\\MT5-3");
    MainWindow& w = open();
    EXPECT_EQ(w.account_actions().tree_menu(nullptr), nullptr);
    std::unique_ptr<QMenu> menu(w.account_actions().tree_menu(tree_row(w, 3)));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(entries(*menu), (QStringList{QStringLiteral("登录账户"), QStringLiteral("打开数据文件夹(放EA)"),
                                           QStringLiteral("详情"), QStringLiteral("守护（掉线自动重启）"),
                                           QStringLiteral("-"), QStringLiteral("删除终端")}));
}

// Deleting 3 and 7 asks with 7、3, removes 7 first, sends both folders to the bin and
// drops both rows; the row under the cursor counts only without check marks.
TEST_F(AccountActionsTest, DeleteCheckedTerminalsIntoTheBin) {
    add_terminal("D:\\Farm\\MT5-3");
    add_terminal("D:\\Farm\\MT5-5");
    add_terminal("D:\\Farm\\MT5-7");
    MainWindow& w = open();
    tree_row(w, 3)->setCheckState(0, Qt::Checked);
    tree_row(w, 7)->setCheckState(0, Qt::Checked);
    const auto binned_before = os::recycle_bin_count("D:\\");
    ASSERT_TRUE(binned_before);
    Prompt::instance().set_next_answer(QMessageBox::Yes);
    std::unique_ptr<QMenu> menu(w.account_actions().tree_menu(tree_row(w, 5)));
    menu->actions().back()->trigger();

    const auto& shown = Prompt::instance().shown();
    ASSERT_EQ(shown.size(), 2U);
    EXPECT_EQ(
        shown[0].text,
        QStringLiteral("删除终端 7、3？\n将连同数据文件夹一起【送进回收站】（万一删错可从回收站恢复）。"));
    EXPECT_EQ(shown[1].title, QStringLiteral("删除成功"));
    const QStringList lines = shown[1].text.split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("MT5-7"))) << "7 goes before 3";
    EXPECT_TRUE(lines[1].contains(QStringLiteral("MT5-3")));

    EXPECT_FALSE(os::exists("D:\\Farm\\MT5-3"));
    EXPECT_FALSE(os::exists("D:\\Farm\\MT5-7"));
    EXPECT_TRUE(os::exists("D:\\Farm\\MT5-5"));
    const auto binned_after = os::recycle_bin_count("D:\\");
    ASSERT_TRUE(binned_after);
    EXPECT_EQ(*binned_after, *binned_before + 2);
    std::vector<int> left;
    for (const Account& a : w.model().config().accounts)
        left.push_back(a.term_index);
    EXPECT_EQ(left, std::vector<int>{5});
    EXPECT_EQ(tree_row(w, 3), nullptr) << "the views follow at once";
    EXPECT_TRUE(Config().accounts.size() == 1) << "the ledger was saved";
}

TEST_F(AccountActionsTest, DeleteRowUnderCursorWhenNothingIsChecked) {
    add_terminal("D:\\Farm\\MT5-3");
    add_terminal("D:\\Farm\\MT5-5");
    MainWindow& w = open();
    Prompt::instance().set_next_answer(QMessageBox::No);
    std::unique_ptr<QMenu> menu(w.account_actions().tree_menu(tree_row(w, 5)));
    menu->actions().back()->trigger();
    EXPECT_EQ(Prompt::instance().last().text.left(7), QStringLiteral("删除终端 5？"));
    EXPECT_TRUE(os::exists("D:\\Farm\\MT5-5")) << "refused: nothing removed";
}

// Number 1 is never removed: it is left out before the question, which then names only
// the others, and its check mark does not stay for the next deletion.
TEST_F(AccountActionsTest, TheMainTerminalIsLeftOutBeforeTheQuestion) {
    add_terminal("D:\\Farm\\MT5-1");
    add_terminal("D:\\Farm\\MT5-3");
    MainWindow& w = open();
    tree_row(w, 1)->setCheckState(0, Qt::Checked);
    w.account_actions().del_account();
    ASSERT_EQ(Prompt::instance().shown().size(), 1U);
    EXPECT_EQ(Prompt::instance().last().title, QStringLiteral("删除终端"));
    EXPECT_EQ(Prompt::instance().last().text, QStringLiteral("主终端(1号)不能删除"));
    EXPECT_TRUE(w.views().checked_indices().empty());
    EXPECT_TRUE(os::exists("D:\\Farm\\MT5-1"));

    Prompt::instance().clear();
    tree_row(w, 1)->setCheckState(0, Qt::Checked);
    tree_row(w, 3)->setCheckState(0, Qt::Checked);
    Prompt::instance().set_next_answer(QMessageBox::Yes);
    w.account_actions().del_account();
    const auto& shown = Prompt::instance().shown();
    ASSERT_EQ(shown.size(), 2U);
    EXPECT_EQ(shown[0].text,
              QStringLiteral("删除终端 3？\n将连同数据文件夹一起【送进回收站】（万一删错可从回收站恢复）。"));
    EXPECT_EQ(shown[0].default_button, QMessageBox::No) << "Return answers No";
    EXPECT_EQ(shown[1].title, QStringLiteral("删除成功"));
    EXPECT_EQ(status_text(w), QStringLiteral("主终端(1号)不能删除"));
    EXPECT_TRUE(w.views().checked_indices().empty());
    EXPECT_TRUE(os::exists("D:\\Farm\\MT5-1"));
    EXPECT_FALSE(os::exists("D:\\Farm\\MT5-3"));
}

// With the bin switched off the folder is gone for good: the box says so and does not
// send the user to delete a folder that is no longer there.
TEST_F(AccountActionsTest, AFolderDeletedWithoutTheBinIsToldAsDeleted) {
#ifdef _WIN32
    GTEST_SKIP() << "the bin is switched off through the POSIX stand-in's mark; the Windows bin has no "
                    "switch a test can turn";
#endif
    add_terminal("D:\\Farm\\MT5-3");
    MainWindow& w = open();
    machine().write("D:\\$Recycle.Bin\\.disabled", "");
    tree_row(w, 3)->setCheckState(0, Qt::Checked);
    Prompt::instance().set_next_answer(QMessageBox::Yes);
    testing::internal::CaptureStdout();
    w.account_actions().del_account();
    testing::internal::GetCapturedStdout();

    EXPECT_FALSE(os::exists("D:\\Farm\\MT5-3"));
    std::vector<QString> titles;
    for (const Prompt::Shown& s : Prompt::instance().shown())
        titles.push_back(s.title);
    EXPECT_EQ(titles, (std::vector<QString>{QStringLiteral("确认"), QStringLiteral("已删除（未进回收站）")}));
    const QString told = Prompt::instance().last().text;
    EXPECT_TRUE(told.contains(QStringLiteral("已删除，但没有进入回收站"))) << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("手动删除"))) << told.toStdString();
    EXPECT_FALSE(told.contains(QStringLiteral("仍在磁盘上"))) << told.toStdString();
}

// Creating terminals copies the installed main terminal; the result box names them, the
// ledger is saved and the views show the new rows.
TEST_F(AccountActionsTest, CreateTerminalsFromTheInstalledOne) {
    install_main();
    MainWindow& w = open();
    w.left_panel().sp_num()->setValue(2);
    Prompt::instance().set_next_answer(QMessageBox::Yes);
    w.account_actions().create_terminals();

    const Prompt::Shown asked = Prompt::instance().shown().front();
    EXPECT_EQ(asked.title, QStringLiteral("创建终端"));
    EXPECT_TRUE(asked.text.startsWith(QStringLiteral("将创建 2 个终端，约占用 ")))
        << asked.text.toStdString();
    EXPECT_EQ(asked.default_button, QMessageBox::No);
    const Prompt::Shown shown = Prompt::instance().last();
    EXPECT_EQ(shown.title, QStringLiteral("结果"));
    EXPECT_EQ(shown.text, QStringLiteral("创建完成 2 个终端（编号 MT5-2、MT5-3，干净空白）"))
        << shown.text.toStdString();
    EXPECT_TRUE(os::exists("D:\\MT5-2\\terminal64.exe"));
    EXPECT_TRUE(os::exists("D:\\MT5-3\\terminal64.exe"));
    EXPECT_NE(tree_row(w, 3), nullptr);
    const Config saved;
    EXPECT_NE(acct_by_index(saved, 2), nullptr);
    EXPECT_NE(acct_by_index(saved, 3), nullptr);
}

// What the count box shows is what is used: a count typed out of range is shown and
// refused with its range, and a refused question creates nothing.
TEST_F(AccountActionsTest, TheCountUsedIsTheCountShown) {
    install_main();
    MainWindow& w = open();
    QSpinBox* box = w.left_panel().sp_num();
    QLineEdit* edit = box->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    for (const char* typed : {"100", "0"}) {
        SCOPED_TRACE(typed);
        Prompt::instance().clear();
        box->setValue(10);
        edit->selectAll();
        type_keys(edit, QString::fromLatin1(typed));
        EXPECT_EQ(box->text(), QString::fromLatin1(typed)) << "shown as typed";
        w.account_actions().create_terminals();
        ASSERT_EQ(Prompt::instance().shown().size(), 1U);
        EXPECT_EQ(Prompt::instance().last().title, QStringLiteral("创建终端"));
        EXPECT_EQ(
            Prompt::instance().last().text,
            QStringLiteral("数量 %1 超出范围：请输入 1 到 50 之间的整数").arg(QString::fromLatin1(typed)));
        EXPECT_FALSE(os::exists("D:\\MT5-2")) << "nothing created";
    }

    // The arrows stay within the range.
    box->setValue(50);
    box->stepBy(1);
    EXPECT_EQ(box->value(), 50);
    box->setValue(1);
    box->stepBy(-1);
    EXPECT_EQ(box->value(), 1);

    Prompt::instance().clear();
    box->setValue(3);
    w.account_actions().create_terminals();  // the question is answered No
    EXPECT_EQ(Prompt::instance().shown().size(), 1U);
    EXPECT_TRUE(Prompt::instance().last().text.startsWith(QStringLiteral("将创建 3 个终端，约占用 ")))
        << Prompt::instance().last().text.toStdString();
    EXPECT_FALSE(os::exists("D:\\MT5-2"));
}

// Without an installed terminal every creation fails, the box still comes with 0 created,
// and the numbers stay reserved so that the next run takes the next ones.
TEST_F(AccountActionsTest, CreationThatFailsEverywhereStillReports) {
    add_terminal("D:\\Farm\\MT5-1");
    MainWindow& w = open();
    w.left_panel().sp_num()->setValue(2);
    Prompt::instance().set_next_answer(QMessageBox::Yes);
    w.account_actions().create_terminals();
    EXPECT_EQ(Prompt::instance().shown().front().text, QStringLiteral("将创建 2 个终端，继续？"))
        << "no installed terminal: no size to tell";
    const QString text = Prompt::instance().last().text;
    EXPECT_TRUE(text.startsWith(QStringLiteral("创建完成 0 个终端（编号 ，干净空白）\n失败:\nMT5-2: ")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\nMT5-3: ")));
    const TermIndexMap numbers = load_term_indexes();
    EXPECT_EQ(next_free_index_from(numbers), 4);
}

// Long work shows the progress dialog, keeps the refresh from running while it lasts, and
// its "停止" reaches the work.
TEST_F(AccountActionsTest, ProgressDialogStopReachesTheWork) {
    add_terminal("D:\\Farm\\MT5-3");
    MainWindow& w = open();
    QTimer press;
    press.setInterval(20);
    QString seen_label;
    QObject::connect(&press, &QTimer::timeout, [&] {
        for (QProgressDialog* d : w.findChildren<QProgressDialog*>()) {
            QPushButton* stop = d->findChild<QPushButton*>();
            if (d->isVisible() && stop && stop->isEnabled()) {
                seen_label = d->labelText();
                EXPECT_EQ(stop->text(), QStringLiteral("停止"));
                stop->click();
            }
        }
    });
    press.start();
    bool stopped = false;
    bool busy_inside = false;
    // The refresh timer's work is skipped while the work runs.
    QTimer refresh_check;
    QObject::connect(&refresh_check, &QTimer::timeout, [&] { busy_inside = w.busy(); });
    refresh_check.start(10);
    run_in_background(w, QStringLiteral("创建终端"), [&](ProgressSink& sink) {
        sink.step("复制数据目录");
        sink.advance({3, 10, 0, 0});
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!sink.stop_requested() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        stopped = sink.stop_requested();
    });
    refresh_check.stop();
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(busy_inside);
    EXPECT_FALSE(w.busy());
    EXPECT_EQ(seen_label, QStringLiteral("复制数据目录\n已完成 3 / 10 个文件"));
    // What is counted is said: files of a copy, attempts of a move to the bin.
    EXPECT_EQ(progress_text({"删除 MT5-7（1/2）：送进回收站", {1, 4, 0, 0, ATTEMPTS_UNIT}}),
              QStringLiteral("删除 MT5-7（1/2）：送进回收站\n已完成 1 / 4 次尝试"));
    EXPECT_EQ(progress_text({"复制数据目录", {2, 0, 3 * 1024 * 1024, 0}}),
              QStringLiteral("复制数据目录\n已完成 2 个文件，3.0 MB"));
}

// An exception of the work reaches the caller on the window's thread.
TEST_F(AccountActionsTest, WorkFailureComesBackToTheCaller) {
    MainWindow& w = open();
    EXPECT_THROW(
        run_in_background(w, QStringLiteral("x"), [](ProgressSink&) { throw std::runtime_error("boom"); }),
        std::runtime_error);
    EXPECT_FALSE(w.busy());
}

TEST_F(AccountActionsTest, DataFolderOpensExpertsFolderOrTellsWhyNot) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows opens the folder in Explorer through ShellExecuteW; the program that takes "
                    "the opener's place is the stand-in's seam";
#else
    const std::string dir = add_terminal("D:\\Farm\\MT5-3");
    MainWindow& w = open();
    const std::string record = machine().native_path("D:\\opened.txt");
    const std::string opener = machine().native_path("D:\\opener.sh");
    machine().write("D:\\opener.sh", "#!/bin/sh\nprintf '%s' \"$1\" > '" + record + "'\n");
    ASSERT_EQ(::system(("chmod +x '" + opener + "'").c_str()), 0);

    os::testing::set_folder_opener(opener);
    w.account_actions().open_data_dir(3);
    for (int i = 0; i < 100 && !os::exists("D:\\opened.txt"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(machine().read("D:\\opened.txt"), machine().native_path(winpath::join(dir, "MQL5", "Experts")));
    EXPECT_TRUE(Prompt::instance().shown().empty());

    os::testing::set_folder_opener(std::string());
    w.account_actions().open_data_dir(3);
    os::testing::set_folder_opener(std::nullopt);
    EXPECT_EQ(Prompt::instance().last().title, QStringLiteral("打开失败"));
#endif
}

// The detail dialog reads the status afresh and opens for the row.
TEST_F(AccountActionsTest, DetailDialogOpensForTheRow) {
    const std::string dir = add_terminal("D:\\Farm\\MT5-4", "4004");
    MainWindow& w = open();
    write_status(dir, "equity=321.5|balance=300");
    QString title;
    QString equity;
    QTimer::singleShot(0, [&] {
        if (auto* d = qobject_cast<DetailDialog*>(QApplication::activeModalWidget())) {
            title = d->windowTitle();
            equity = d->value(QStringLiteral("净值"));
            d->reject();
        }
    });
    row_button(w, 4, 9)->click();
    EXPECT_EQ(title, QStringLiteral("账户详情 - 4004 (MT5-4)"));
    EXPECT_EQ(equity, QStringLiteral("321.5"));
}

}  // namespace
}  // namespace krv::test
