// The stand-in's own rules, which have no Windows counterpart: how Windows paths map
// into the machine root and back, the machine's environment defaults, and the
// permission bits that stand for the read-only attribute even for root.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <climits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "krv_core/base/winpath.h"
#include "krv_core/os/files.h"
#include "krv_core/os/posix/machine.h"
#include "krv_core/os/process.h"
#include "krv_core/os/system.h"
#include "tests/support/test_machine.h"
#include "tests/support/wait.h"

namespace krv {
namespace {

using os::Err;
using test::MachineTest;
using test::TestMachine;

class PosixMachine : public MachineTest {
protected:
    // The machine root on the host: the folder that holds the drive folders.
    std::string root() {
        const std::string drive_c = machine().native_path("C:\\");
        return drive_c.substr(0, drive_c.rfind('/'));
    }
};

TEST_F(PosixMachine, DriveZIsTheHostRoot) {
    EXPECT_EQ(os::posix::to_native("Z:\\"), "/");
    EXPECT_EQ(os::posix::to_native("z:\\TMP"), "/tmp");
    EXPECT_EQ(os::posix::to_windows("/"), "Z:\\");
    EXPECT_EQ(os::posix::to_windows("/usr//bin/./"), "Z:\\usr\\bin");
    EXPECT_TRUE(os::is_dir("Z:\\tmp"));
    EXPECT_TRUE(os::drive_exists('Z'));
    // The test program lives in the build folder, outside the machine.
    EXPECT_TRUE(os::exe_path().starts_with("Z:\\")) << os::exe_path();
}

TEST_F(PosixMachine, HostPathsInsideTheMachineAreNamedOnItsDrives) {
    const std::string r = root();
    machine().mkdir("D:\\MT5-1");
    ASSERT_EQ(::mkdir((r + "/dd").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir((r + "/D").c_str(), 0777), 0);
    struct Case {
        std::string native;
        std::string windows;
    };
    const Case cases[] = {
        {r + "/d", "D:\\"},
        {r + "/d/", "D:\\"},
        {r + "/c", "C:\\"},
        {r + "/d/MT5-1/terminal64.exe", "D:\\MT5-1\\terminal64.exe"},
        {r + "/d/../c/x", "C:\\x"},
        {r, "Z:" + winpath::normalize(r)},
        {r + "/dd", "Z:" + winpath::normalize(r + "/dd")},    // a two-letter folder is no drive
        {r + "/e/x", "Z:" + winpath::normalize(r + "/e/x")},  // no drive E: on this machine
        {r + "/D/x", "Z:" + winpath::normalize(r + "/D/x")},  // drives are lower-case folders
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.native);
        EXPECT_EQ(os::posix::to_windows(c.native), c.windows);
    }
    for (const std::string path : {"D:\\MT5-1", "C:\\KorvelMT5多开管理器", "D:\\"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(os::posix::to_windows(machine().native_path(path)), path);
    }
}

TEST_F(PosixMachine, ARootReachedThroughALinkStillNamesItsDrives) {
    const std::string link = root() + "-link";
    ASSERT_EQ(::symlink(root().c_str(), link.c_str()), 0);
    const std::string real = root();
    os::set_env("KRV_MACHINE_ROOT", link);
    EXPECT_EQ(os::posix::to_windows(link + "/d/x.log"), "D:\\x.log");
    EXPECT_EQ(os::posix::to_windows(real + "/d/x.log"), "D:\\x.log");
    os::set_env("KRV_MACHINE_ROOT", real);
    ::unlink(link.c_str());
}

TEST_F(PosixMachine, NamesResolveLikeNtfs) {
    const std::string d = root() + "/d";
    // A case-sensitive host can hold names that Windows would take for one.
    ASSERT_EQ(::mkdir((d + "/foo").c_str(), 0777), 0);
    ASSERT_EQ(::mkdir((d + "/Foo").c_str(), 0777), 0);
    struct Case {
        const char* windows;
        std::string native;
    };
    const Case cases[] = {
        {"D:\\foo", d + "/foo"},  // the exact name first
        {"D:\\Foo", d + "/Foo"},
        {"D:\\FOO", d + "/Foo"},                          // else the first match in byte order
        {"D:\\FOO\\New\\Deeper", d + "/Foo/New/Deeper"},  // new names keep their case
        {"d:/foo/x.txt", d + "/foo/x.txt"},
        {"D:\\foo\\.\\..\\Foo", d + "/Foo"},
        {"D:\\..\\..\\foo", d + "/foo"},  // never above the drive
        {"D:", d},
        {"d:\\", d},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.windows);
        EXPECT_EQ(os::posix::to_native(c.windows), c.native);
    }
}

TEST_F(PosixMachine, PathsWindowsCannotOpenNameNothing) {
    // No such drive, a network share, and names with characters Windows forbids (a path
    // joined twice, a wildcard) must not reach a host file of that name.
    for (const char* path : {"", "Q:\\x", "\\\\server\\share\\x", "1:\\x", "D:\\MT5-1\\C:\\x",
                             "D:\\what?.txt", "D:\\a|b", "D:\\tab\tname"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(os::posix::to_native(path).has_value());
        EXPECT_FALSE(os::exists(path));
        EXPECT_EQ(os::write_file(path, "x").err, Err::not_found);
        EXPECT_EQ(os::host_path(path), "");
    }
    EXPECT_EQ(os::host_path("d:\\x.png"), machine().native_path("D:\\x.png"));
}

TEST_F(PosixMachine, ADriveRootIsNeverRemoved) {
    machine().write("D:\\MT5-1\\terminal64.exe", "x");
    for (const char* root : {"D:\\", "d:", "D:\\MT5-1\\.."}) {
        SCOPED_TRACE(root);
        EXPECT_EQ(os::remove_tree(root).err, Err::access_denied);
        EXPECT_TRUE(os::is_file("D:\\MT5-1\\terminal64.exe"));
    }
}

TEST_F(PosixMachine, RelativePathsFollowTheCurrentFolder) {
    machine().mkdir("D:\\Work\\Sub");
    std::array<char, PATH_MAX> before{};
    ASSERT_NE(::getcwd(before.data(), before.size()), nullptr);
    ASSERT_EQ(::chdir(machine().native_path("D:\\Work").c_str()), 0);
    const auto relative = os::posix::to_native("sub\\f.txt");
    const auto rooted = os::posix::to_native("\\top.txt");
    ASSERT_EQ(::chdir(before.data()), 0);
    EXPECT_EQ(relative, root() + "/d/Work/Sub/f.txt");
    EXPECT_EQ(rooted, root() + "/d/top.txt");
}

TEST_F(PosixMachine, EachMachineHasItsOwnRoot) {
    machine().write("D:\\first.txt", "1");
    const auto outer_root = os::get_env("KRV_MACHINE_ROOT");
    {
        TestMachine inner;
        EXPECT_NE(os::get_env("KRV_MACHINE_ROOT"), outer_root);
        EXPECT_FALSE(os::exists("D:\\first.txt"));
        inner.write("D:\\second.txt", "2");
        EXPECT_TRUE(os::exists("D:\\second.txt"));
    }
    EXPECT_EQ(os::get_env("KRV_MACHINE_ROOT"), outer_root);
    EXPECT_EQ(os::read_file("D:\\first.txt"), "1");
    EXPECT_FALSE(os::exists("D:\\second.txt"));
}

TEST_F(PosixMachine, TheMachineRootDefaultsToTheUsersDataFolder) {
    os::set_env("KRV_MACHINE_ROOT", std::nullopt);
    EXPECT_EQ(os::posix::machine_root(), os::posix::home_dir() + "/.local/share/krv-machine");
    os::set_env("KRV_MACHINE_ROOT", "/srv/machine///");
    EXPECT_EQ(os::posix::machine_root(), "/srv/machine");
}

TEST_F(PosixMachine, TheUsersFoldersDefaultToTheirWindowsPlaces) {
    const std::string profile = "C:\\Users\\" + os::posix::user_name();
    EXPECT_EQ(os::get_env("USERPROFILE"), profile);
    EXPECT_EQ(os::get_env("APPDATA"), profile + "\\AppData\\Roaming");
    EXPECT_EQ(os::get_env("PROGRAMFILES"), "C:\\Program Files");
    EXPECT_EQ(os::get_env("PROGRAMFILES(X86)"), "C:\\Program Files (x86)");
    EXPECT_EQ(os::temp_dir(), profile + "\\AppData\\Local\\Temp");
    EXPECT_FALSE(os::get_env("LOCALAPPDATA").has_value());

    // The real environment wins.
    os::set_env("APPDATA", "E:\\Roaming");
    EXPECT_EQ(os::get_env("APPDATA"), "E:\\Roaming");
    struct Case {
        const char* temp;
        const char* tmp;
        const char* dir;
    };
    const Case temps[] = {
        {"D:\\Temp\\", nullptr, "D:\\Temp"},
        {nullptr, "/var/tmp/", "Z:\\var\\tmp"},  // a host path by its Windows name
        {"D:\\A", "D:\\B", "D:\\A"},
    };
    for (const Case& c : temps) {
        SCOPED_TRACE(c.dir);
        os::set_env("TEMP", c.temp ? std::optional<std::string>(c.temp) : std::nullopt);
        os::set_env("TMP", c.tmp ? std::optional<std::string>(c.tmp) : std::nullopt);
        EXPECT_EQ(os::temp_dir(), c.dir);
    }
}

TEST_F(PosixMachine, TheReportedVersionCanBeChosen) {
    struct Case {
        std::optional<std::string> setting;
        std::uint32_t major, minor, build;
    };
    const Case cases[] = {
        {std::nullopt, 10, 0, 22631},   {"10.0.19045", 10, 0, 19045}, {"6.1.7601", 6, 1, 7601},
        {"10.0", 10, 0, 22631},         {"a.b.c", 10, 0, 22631},      {"10.0.-5", 10, 0, 22631},
        {"10.0.22000.1", 10, 0, 22631}, {"", 10, 0, 22631},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting.value_or("unset"));
        os::set_env("KRV_STANDIN_WINVER", c.setting);
        const os::WindowsVersion v = os::windows_version();
        EXPECT_EQ(v.major, c.major);
        EXPECT_EQ(v.minor, c.minor);
        EXPECT_EQ(v.build, c.build);
    }
    os::set_env("KRV_STANDIN_WINVER", std::nullopt);
}

// The tests run as root in CI, where the host ignores permission bits.
TEST_F(PosixMachine, ReadOnlyIsRefusedEvenToRoot) {
    machine().write("D:\\ro\\f.txt", "keep");
    machine().write("D:\\src.txt", "src");
    machine().mkdir("D:\\rodir");
    ASSERT_TRUE(os::set_readonly("D:\\ro\\f.txt", true));
    ASSERT_TRUE(os::set_readonly("D:\\rodir", true));

    struct Case {
        const char* what;
        os::Status status;
    };
    const Case cases[] = {
        {"write", os::write_file("D:\\ro\\f.txt", "x")},
        {"append", os::append_file("D:\\ro\\f.txt", "x")},
        {"remove", os::remove_file("D:\\ro\\f.txt")},
        {"new file in a read-only folder", os::write_file("D:\\rodir\\new.txt", "x")},
        {"new folder in a read-only folder", os::make_dirs("D:\\rodir\\sub\\deeper")},
        {"copy into a read-only folder", os::copy_file("D:\\src.txt", "D:\\rodir\\src.txt")},
        {"move into a read-only folder", os::rename_path("D:\\src.txt", "D:\\rodir\\src.txt", false)},
        {"atomic write in a read-only folder", os::write_file_atomic("D:\\rodir\\a.txt", "x")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.status.err, Err::access_denied) << c.status.message;
    }
    EXPECT_EQ(os::hold_file("D:\\ro\\f.txt"), nullptr);
    EXPECT_EQ(os::read_file("D:\\ro\\f.txt"), "keep");
    EXPECT_EQ(os::list_dir("D:\\rodir")->size(), 0u);
    EXPECT_TRUE(os::is_file("D:\\src.txt"));
}

TEST_F(PosixMachine, ALockHeldByAnotherProcessShows) {
    const std::string log = "D:\\MT5-1\\MQL5\\logs\\20240102.log";
    machine().write(log, "");
    std::array<int, 2> ready{};
    ASSERT_EQ(::pipe(ready.data()), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The terminal's part: hold the log, say so, and run until ended.
        auto held = os::hold_file(log);
        const char ok = held ? '1' : '0';
        if (::write(ready[1], &ok, 1) != 1)
            ::_exit(1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ::close(ready[0]);

    EXPECT_EQ(ok, '1');
    EXPECT_TRUE(os::file_locked(log));
    EXPECT_EQ(os::write_file(log, "x").err, Err::sharing_violation);
    EXPECT_EQ(os::hold_file(log), nullptr);

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    EXPECT_FALSE(os::file_locked(log));
    EXPECT_TRUE(os::write_file(log, "x"));
}

TEST_F(PosixMachine, HostPathArgumentsAreListedByTheirWindowsNames) {
    machine().mkdir("D:\\MT5-1");
    const std::string sleeper = winpath::join(winpath::parent(os::exe_path()), "krv_test_sleeper");
    const auto pid =
        os::start_process(sleeper, {"/usr/bin", "/portable", root() + "/d/MT5-1"}, os::SHOW_NORMAL);
    ASSERT_TRUE(pid.has_value());
    std::string line;
    EXPECT_TRUE(test::wait_until([&] {
        for (const os::ProcessInfo& p : os::list_processes().value_or(std::vector<os::ProcessInfo>{})) {
            if (p.pid == *pid)
                line = p.command_line;
        }
        return !line.empty();
    })) << "the helper is listed with its command line";
    EXPECT_EQ(line, os::quote_command_line(sleeper, {"Z:\\usr\\bin", "/portable", "D:\\MT5-1"}));
    EXPECT_TRUE(os::end_process(*pid));
}

TEST_F(PosixMachine, TheShowFlagComesFromTheEnvironment) {
    const auto saved = os::get_env("KRV_SHOW_WINDOW");
    const std::pair<std::optional<std::string>, int> cases[] = {
        {std::nullopt, os::SHOW_NORMAL}, {"6", os::SHOW_MINIMIZED}, {"0", 0},
        {"junk", os::SHOW_NORMAL},       {"", os::SHOW_NORMAL},     {"6x", os::SHOW_NORMAL},
    };
    for (const auto& [setting, flag] : cases) {
        SCOPED_TRACE(setting.value_or("unset"));
        os::set_env("KRV_SHOW_WINDOW", setting);
        EXPECT_EQ(os::startup_show_window(), flag);
    }
    os::set_env("KRV_SHOW_WINDOW", saved);
}

}  // namespace
}  // namespace krv
