// Whether the console may run at all: the Windows version gate, and the write check of
// the program's folder.

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include "krv_core/base/winpath.h"
#include "krv_core/os/files.h"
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

class StartupTest : public ConsoleTest {
protected:
    std::string app() { return machine().app_dir(); }
    std::string probe() { return winpath::join(app(), WRITE_PROBE); }
};

// The program itself, copied into the machine, on an older Windows: it ends at once
// with status 0 and writes nothing beside itself, but the theme images were drawn first.
TEST_F(StartupTest, OldWindowsEndsSilentlyWithStatusZero) {
    const std::string program_dir = "C:\\Tools\\KorvelMT5";
    machine().mkdir(program_dir);
    const QString copy =
        QString::fromStdString(machine().native_path(winpath::join(program_dir, "krv_manager")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KRV_MANAGER_EXE), copy));
    const std::string temp_images = winpath::join(os::temp_dir(), THEME_DIR);
    ASSERT_TRUE(os::remove_tree(temp_images).ok());

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KRV_STANDIN_WINVER"), QStringLiteral("10.0.19045"));
    program.setProcessEnvironment(env);
    program.start(copy, {});
    ASSERT_TRUE(program.waitForFinished(static_cast<int>(std::chrono::milliseconds(WAIT_LIMIT).count())));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);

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

}  // namespace
}  // namespace krv::test
