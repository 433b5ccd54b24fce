// One console per program folder: the first start holds the folder, a later one hands
// over to it, and two copies of the program in two folders never meet.

#include <algorithm>
#include <cctype>
#include <chrono>
#include <future>

#include <QCoreApplication>
#include <QLockFile>
#include <QWidget>

#include "krv_core/base/winpath.h"
#include "krv_core/os/files.h"
#include "krv_manager/prompt.h"
#include "krv_manager/single_instance.h"
#include "krv_manager/startup.h"
#include "tests/manager/console_fixture.h"
#include "tests/support/wait.h"

namespace krv::test {
namespace {

using namespace std::chrono_literals;

class SingleInstanceTest : public ConsoleTest {
protected:
    std::string app() { return machine().app_dir(); }

    // A later start on another thread, while this one serves the running console's
    // requests as its event loop would.
    SingleInstance::Claim later_start(const std::string& program_dir) {
        auto claimed = std::async(std::launch::async, [program_dir] {
            SingleInstance later(program_dir);
            return later.claim();
        });
        KRV_EXPECT_EVENTUALLY(
            (QCoreApplication::processEvents(), claimed.wait_for(0s) == std::future_status::ready));
        return claimed.get();
    }
};

TEST_F(SingleInstanceTest, LaterStartBringsTheRunningConsoleForward) {
    SingleInstance first(app());
    ASSERT_EQ(first.claim(), SingleInstance::Claim::console);
    EXPECT_TRUE(first.listening());
    EXPECT_TRUE(os::is_file(winpath::join(app(), CONSOLE_LOCK_FILE)));
    QWidget window;
    first.set_window(&window);
    window.showMinimized();

    EXPECT_EQ(later_start(app()), SingleInstance::Claim::handed_over);
    EXPECT_FALSE(window.isMinimized());
    EXPECT_TRUE(window.isVisible());
    // The running console keeps the folder for every later start.
    window.showMinimized();
    EXPECT_EQ(later_start(app()), SingleInstance::Claim::handed_over);
    EXPECT_FALSE(window.isMinimized());
}

TEST_F(SingleInstanceTest, RequestBeforeTheWindowIsServedWhenItComes) {
    SingleInstance first(app());
    ASSERT_EQ(first.claim(), SingleInstance::Claim::console);
    EXPECT_EQ(later_start(app()), SingleInstance::Claim::handed_over);
    QWidget window;
    window.showMinimized();
    first.set_window(&window);
    EXPECT_FALSE(window.isMinimized());
}

// A console ended without a word leaves its lock, and after a restart the new console
// may get the very same process id: the lock then names a live process of this program,
// yet nobody holds it.
TEST_F(SingleInstanceTest, ALeftLockThatNamesThisVeryProcessIsTakenOver) {
    // A lock file that names this process, as the killed console's would.
    const std::string elsewhere = winpath::join(app(), "elsewhere");
    machine().mkdir(elsewhere);
    const QString written =
        QString::fromStdString(os::host_path(winpath::join(elsewhere, CONSOLE_LOCK_FILE)));
    {
        QLockFile own(written);
        ASSERT_TRUE(own.tryLock(0));
        const std::string bytes = machine().read(winpath::join(elsewhere, CONSOLE_LOCK_FILE));
        machine().write(winpath::join(app(), CONSOLE_LOCK_FILE), bytes);
    }

    SingleInstance console(app());
    EXPECT_EQ(console.claim(), SingleInstance::Claim::console);
    EXPECT_TRUE(console.listening());
    EXPECT_TRUE(Prompt::instance().shown().empty());
}

TEST_F(SingleInstanceTest, ConsolesOfTwoFoldersDoNotMeet) {
    const std::string other = "C:\\Tools\\KorvelMT5 copy";
    machine().mkdir(other);
    EXPECT_NE(console_server_name(app()), console_server_name(other));
    std::string shouted = app();
    std::transform(shouted.begin(), shouted.end(), shouted.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    EXPECT_EQ(console_server_name(app()), console_server_name(shouted))
        << "one folder, one name, whatever the letter case";
    SingleInstance first(app());
    SingleInstance second(other);
    EXPECT_EQ(first.claim(), SingleInstance::Claim::console);
    EXPECT_EQ(second.claim(), SingleInstance::Claim::console);
    EXPECT_TRUE(first.listening());
    EXPECT_TRUE(second.listening());
}

// A console that holds the folder but cannot answer (here: its thread is the one that
// waits) keeps the folder; the later start ends and tells the user.
TEST_F(SingleInstanceTest, UnansweredConsoleKeepsTheFolderAndTheUserIsTold) {
    SingleInstance first(app());
    ASSERT_EQ(first.claim(), SingleInstance::Claim::console);
    SingleInstance later(app(), 200ms);
    EXPECT_FALSE(startup_single_instance(later));
    ASSERT_EQ(Prompt::instance().shown().size(), 1u);
    EXPECT_EQ(Prompt::instance().last().icon, QMessageBox::Information);
    EXPECT_EQ(Prompt::instance().last().title, QStringLiteral("管理器已在运行"));
    EXPECT_FALSE(later.listening());
}

TEST_F(SingleInstanceTest, FolderIsFreeAgainWhenTheConsoleEnds) {
    {
        SingleInstance first(app());
        ASSERT_EQ(first.claim(), SingleInstance::Claim::console);
    }
    SingleInstance next(app());
    EXPECT_TRUE(startup_single_instance(next));
    EXPECT_TRUE(next.listening());
    EXPECT_TRUE(Prompt::instance().shown().empty());
}

}  // namespace
}  // namespace krv::test
