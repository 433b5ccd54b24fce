// The console over running stand-in terminals: one with the Korvel expert (status file),
// one with the sibling expert (read through the client interface), one not running.

#include <chrono>
#include <thread>

#include <QLabel>
#include <QTableWidget>
#include <QTreeWidget>

#include "krv_core/expert/command_channel.h"
#include "krv_core/os/files.h"
#include "krv_core/os/system.h"
#include "krv_core/base/winpath.h"
#include "standin/machine_builder.h"
#include "tests/manager/console_fixture.h"

namespace krv::test {
namespace {

using standin::RunningTerminal;

// Polls every 50 ms on a monotonic clock, so a change of the system time can neither shorten nor
// stretch the wait. The file is looked for before the deadline is checked, so one that is already
// there succeeds even with a timeout of 0.
bool wait_for_file(const std::string& path, double timeout_sec = 15.0) {
    const double deadline = os::monotonic() + timeout_sec;
    while (!os::is_file(path)) {
        if (os::monotonic() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

using StandinConsoleTest = ConsoleTest;

standin::TerminalSpec wanted(std::int64_t login, const std::string& expert,
                           const std::string& server = "Korvel-Demo") {
    standin::TerminalSpec s;
    s.login = login;
    s.expert = expert;
    s.server = server;
    return s;
}

TEST_F(StandinConsoleTest, RunningTerminalsFillBothViews) {
    const std::string korvel = standin::make_portable_terminal("D:\\Farm\\MT5-1", wanted(5001, "KorvelPro9"));
    const std::string vantro =
        standin::make_portable_terminal("D:\\Farm\\MT5-2", wanted(5002, "VantroPro7", "Exness-MT5Real"));
    // No RunningTerminal is made for this folder, so its row must read offline, and its empty
    // expert name must come out as the not-attached text.
    standin::make_portable_terminal("D:\\Farm\\MT5-3", wanted(5003, ""));
    RunningTerminal t1(korvel, true);
    RunningTerminal t2(vantro, true);
    // The status file appears some time after the terminal starts. Opening the window earlier
    // could leave the first row without figures, so the test ends here if the file never comes.
    ASSERT_TRUE(wait_for_file(winpath::join(t1.files_dir(), std::string(STATUS_FILE))));

    MainWindow& w = open();
    ASSERT_EQ(w.tree->topLevelItemCount(), 3);
    struct Row {
        const char* login;
        const char* expert;
        const char* state;
        const char* broker;
    };
    const Row rows[] = {
        {"5001", "KorvelPro7", "● 在线", "Korvel"},
        {"5002", "VantroPro7", "● 在线", "Exness"},
        {"5003", "未挂载", "○ 离线", "Korvel"},
    };
    for (int i = 0; i < 3; ++i) {
        const QTreeWidgetItem* item = w.tree->topLevelItem(i);
        EXPECT_EQ(item->text(2), QString::fromUtf8(rows[i].login));
        EXPECT_EQ(item->text(3), QString::fromUtf8(rows[i].expert)) << rows[i].login;
        EXPECT_EQ(item->text(4), QString::fromUtf8(rows[i].state)) << rows[i].login;
        // The expected broker is the part of the server name before the dash: Korvel-Demo gives
        // Korvel. The offline terminal has one too, so this column does not depend on a running
        // terminal.
        EXPECT_EQ(item->text(5), QString::fromUtf8(rows[i].broker)) << rows[i].login;
    }
    // Both running terminals deliver figures, the second through the client interface.
    for (int row : {0, 1})
        EXPECT_NE(w.mgmt->item(row, 4)->text(), QStringLiteral("—")) << "row " << row;
    // The dash means that there is no figure. The stopped terminal must show it, which gives the
    // check on the two running rows its meaning.
    EXPECT_EQ(w.mgmt->item(2, 4)->text(), QStringLiteral("—"));
    EXPECT_EQ(w.lbl_count->text(), QStringLiteral("账户 3 个 | 在线 2 | 选中 0"));
}

}  // namespace
}  // namespace krv::test
