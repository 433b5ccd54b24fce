// Whether the console may run at all: the Windows version gate, the write check of
// the program's folder, and one console per program folder.

#include <cstdint>

#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QProcessEnvironment>

#include "krv_core/base/winpath.h"
#include "krv_core/os/files.h"
#include "krv_core/os/process.h"
#include "krv_core/os/system.h"
#include "krv_manager/prompt.h"
#include "krv_manager/startup.h"
#include "krv_manager/theme.h"
#include "tests/manager/console_fixture.h"
#include "tests/support/wait.h"

namespace krv::test {
namespace {

TEST(VersionGate, AcceptsWindows11AndLaterOnly) {
    struct Case {
        os::WindowsVersion v;
        bool supported;
    };
    const Case cases[] = {
        {{10, 0, 19045}, false},                          // Windows 10
        {{10, 0, 21999}, false}, {{10, 0, 22000}, true},  // the first Windows 11 build
        {{10, 0, 22631}, true},  {{11, 0, 0}, true},      // a later major version, whatever its build
        {{6, 1, 7601}, false},                            // Windows 7
        {{0, 0, 0}, false},                               // the version could not be read
    };
    for (const Case& c : cases)
        EXPECT_EQ(windows_supported(c.v), c.supported) << c.v.major << "." << c.v.minor << "." << c.v.build;
}

constexpr char PROGRAM_DIR[] = "C:\\Tools\\KorvelMT5";
#ifdef _WIN32
constexpr char PROGRAM_FILE[] = "krv_manager.exe";
#else
constexpr char PROGRAM_FILE[] = "krv_manager";
#endif

class StartupTest : public ConsoleTest {
protected:
    // Whether a process of the program still runs under the id.
    static bool process_runs(std::uint32_t pid) {
        const auto all = os::list_processes();
        if (!all)
            return true;
        for (const os::ProcessInfo& p : *all)
            if (p.pid == pid)
                return true;
        return false;
    }

    std::string app() { return machine().app_dir(); }
    std::string probe() { return winpath::join(app(), WRITE_PROBE); }

    // The program itself, copied into the machine's PROGRAM_DIR.
    void copy_program() {
        machine().mkdir(PROGRAM_DIR);
        program_ = QString::fromStdString(machine().native_path(winpath::join(PROGRAM_DIR, PROGRAM_FILE)));
        ASSERT_TRUE(QFile::copy(QStringLiteral(KRV_MANAGER_EXE), program_));
    }
    // Starts the copy, offscreen, on this machine.
    void start(QProcess& process, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment()) {
        process.setProcessEnvironment(env);
        process.start(program_, {});
        ASSERT_TRUE(process.waitForStarted());
    }
    // The process that holds the program folder's console lock; 0 when none does.
    qint64 console_pid() {
        const QLockFile lock(
            QString::fromStdString(machine().native_path(winpath::join(PROGRAM_DIR, CONSOLE_LOCK_FILE))));
        qint64 pid = 0;
        QString host;
        QString name;
        return lock.getLockInfo(&pid, &host, &name) ? pid : 0;
    }

private:
    QString program_;
};

constexpr int WAIT_MS = static_cast<int>(std::chrono::milliseconds(WAIT_LIMIT).count());

// On an older Windows the program ends at once with status 0 and writes nothing beside
// itself, but the theme images were drawn first.
TEST_F(StartupTest, OldWindowsEndsSilentlyWithStatusZero) {
#ifdef _WIN32
    GTEST_SKIP() << "on Windows the version comes from RtlGetVersion, which a test cannot make older; "
                    "the gate's rule itself is tested in VersionGate";
#endif
    copy_program();
    const std::string temp_images = winpath::join(os::temp_dir(), THEME_DIR);
    ASSERT_TRUE(os::remove_tree(temp_images).ok());

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KRV_STANDIN_WINVER"), QStringLiteral("10.0.19045"));
    start(program, env);
    ASSERT_TRUE(program.waitForFinished(WAIT_MS));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    const std::string program_dir = PROGRAM_DIR;

    const auto listing = os::list_dir(program_dir);
    ASSERT_TRUE(listing);
    ASSERT_EQ(listing->size(), 1u) << "the program wrote beside itself";
    for (const char* image : {SPIN_UP_FILE, SPIN_DN_FILE, CHECK_FILE})
        EXPECT_TRUE(os::is_file(winpath::join(temp_images, image))) << image;
}

TEST_F(StartupTest, WritableFolderPassesAndLeavesNoProbe) {
    machine().write(probe(), "left over from an earlier run");
    EXPECT_TRUE(startup_write_guard());
    EXPECT_FALSE(os::exists(probe()));
    EXPECT_TRUE(Prompt::instance().shown().empty());
}

// A folder where the probe cannot be written: here a folder of the probe's name stands
// in its way, which refuses the write for every user, root included.
TEST_F(StartupTest, UnwritableFolderTellsTheUserAndFails) {
    machine().mkdir(probe());
    EXPECT_FALSE(startup_write_guard());
    ASSERT_EQ(Prompt::instance().shown().size(), 1u);
    const Prompt::Shown box = Prompt::instance().last();
    EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_EQ(box.title, QStringLiteral("无法启动"));
    EXPECT_EQ(box.text,
              QStringLiteral("程序所在文件夹没有写入权限（可能是在微信/下载目录里直接打开的）。\n\n"
                             "请把「KorvelMT5多开管理器」整个复制到桌面或 D 盘普通文件夹里，再双击运行。"));
    EXPECT_FALSE(os::exists(winpath::join(app(), "config.json")));
}

// A second start of the program on the same folder hands over to the running console
// and ends; the lock of a console that was killed does not keep the next one out.
TEST_F(StartupTest, SecondStartHandsOverToTheRunningConsole) {
    copy_program();
    QProcess first;
    start(first);
    KRV_ASSERT_EVENTUALLY(console_pid() == first.processId());

    QProcess second;
    start(second);
    ASSERT_TRUE(second.waitForFinished(WAIT_MS)) << "a second console runs";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);
    EXPECT_EQ(console_pid(), first.processId());

    const auto killed = static_cast<std::uint32_t>(first.processId());
    first.kill();
    ASSERT_TRUE(first.waitForFinished(WAIT_MS));
    // Wine tears a killed process down a moment after its handle says it has ended; a
    // console started before that meets a lock whose owner still runs.
    KRV_ASSERT_EVENTUALLY(!process_runs(killed));
    QProcess next;
    start(next);
    KRV_EXPECT_EVENTUALLY(console_pid() == next.processId()) << "the killed console's lock was kept";
    EXPECT_EQ(next.state(), QProcess::Running);
    next.kill();
    EXPECT_TRUE(next.waitForFinished(WAIT_MS));
}

}  // namespace
}  // namespace krv::test
