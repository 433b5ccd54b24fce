// Environment, program location, version, clocks and the secret store through the OS
// layer; the same tests run against the stand-in and against the Win32 side.

#include <gtest/gtest.h>

#include <string>

#include "krv_core/base/winpath.h"
#include "krv_core/os/files.h"
#include "krv_core/os/system.h"
#include "krv_core/os/system_testing.h"
#include "krv_core/text/case.h"
#include "tests/support/test_machine.h"

namespace krv {
namespace {

using test::MachineTest;

class OsSystem : public MachineTest {};

TEST_F(OsSystem, EnvironmentVariablesSetAndUnset) {
    const std::string name = "KRV_TEST_VARIABLE";
    EXPECT_FALSE(os::get_env(name).has_value());
    os::set_env(name, "D:\\MT5-1 多开");
    EXPECT_EQ(os::get_env(name), "D:\\MT5-1 多开");
    os::set_env(name, "second");
    EXPECT_EQ(os::get_env(name), "second");
    os::set_env(name, std::nullopt);
    EXPECT_FALSE(os::get_env(name).has_value());
}

TEST_F(OsSystem, TheUsersFoldersExistOnTheMachine) {
    const auto profile = os::get_env("USERPROFILE");
    const auto appdata = os::get_env("APPDATA");
    ASSERT_TRUE(profile && appdata);
    EXPECT_TRUE(os::is_dir(*profile)) << *profile;
    EXPECT_TRUE(os::is_dir(*appdata)) << *appdata;
    EXPECT_TRUE(text::starts_with_icase(*appdata, *profile + "\\")) << *appdata;
    for (const char* name : {"PROGRAMFILES", "PROGRAMFILES(X86)"}) {
        const auto folder = os::get_env(name);
        ASSERT_TRUE(folder.has_value()) << name;
        EXPECT_TRUE(winpath::has_drive(*folder)) << *folder;
        EXPECT_TRUE(os::is_dir(*folder)) << *folder;
    }
}

TEST_F(OsSystem, TheTemporaryFolderIsAWritableFolder) {
    const std::string temp = os::temp_dir();
    ASSERT_TRUE(winpath::has_drive(temp)) << temp;
    EXPECT_FALSE(winpath::is_sep(temp.back())) << temp;
    ASSERT_TRUE(os::is_dir(temp)) << temp;
    const std::string probe = winpath::join(temp, "krv_manager_probe.png");
    ASSERT_TRUE(os::write_file(probe, "png"));
    EXPECT_EQ(os::read_file(probe), "png");
    EXPECT_TRUE(os::remove_file(probe));
}

TEST_F(OsSystem, TheProgramKnowsItsOwnFile) {
    const std::string exe = os::exe_path();
    ASSERT_TRUE(winpath::has_drive(exe)) << exe;
    EXPECT_TRUE(os::is_file(exe)) << exe;
    EXPECT_TRUE(text::starts_with_icase(winpath::file_name(exe), "krv_core_tests")) << exe;
}

TEST_F(OsSystem, AppDirIsTheOverrideOrTheProgramsFolder) {
    EXPECT_EQ(os::app_dir(), machine().app_dir());
    EXPECT_TRUE(os::is_dir(os::app_dir()));

    os::set_app_dir_override("");
    EXPECT_TRUE(text::iequals(os::app_dir(), winpath::parent(os::exe_path()))) << os::app_dir();
    EXPECT_TRUE(os::is_dir(os::app_dir()));

    os::set_app_dir_override(machine().app_dir());
    EXPECT_EQ(os::app_dir(), machine().app_dir());
}

TEST_F(OsSystem, TheMachineRunsWindows11) {
    const os::WindowsVersion v = os::windows_version();
    EXPECT_EQ(v.major, 10u);
    EXPECT_EQ(v.minor, 0u);
    EXPECT_GE(v.build, 22000u);
}

TEST_F(OsSystem, ClocksRunForward) {
    const double wall = os::now();
    EXPECT_GT(wall, 1.6e9);  // after 2020: seconds since 1970, not milliseconds or ticks
    EXPECT_LT(wall, 4.1e9);
    const double a = os::monotonic();
    const double b = os::monotonic();
    EXPECT_LE(a, b);
}

// The password store. Protected texts carry the prefix that tells them from a plain
// password, and only this user's untouched texts come back.
class OsSecret : public MachineTest {};

TEST_F(OsSecret, ProtectedSecretsComeBack) {
    const std::string plains[] = {"", "hunter2", "密码 with blanks\tand tabs", std::string(1000, 'x'),
                                  std::string("nul\0inside", 10)};
    for (const std::string& plain : plains) {
        SCOPED_TRACE(plain.size());
        const auto stored = os::protect_secret(plain);
        ASSERT_TRUE(stored.has_value());
        EXPECT_TRUE(stored->starts_with(os::SECRET_PREFIX)) << *stored;
        if (!plain.empty()) {
            EXPECT_EQ(stored->find(plain), std::string::npos);
        }
        for (char c : *stored)
            EXPECT_TRUE(c >= 0x21 && c <= 0x7e) << "not printable: " << static_cast<int>(c);
        EXPECT_EQ(os::unprotect_secret(*stored), plain);
    }
}

TEST_F(OsSecret, TheSameSecretIsStoredDifferentlyEachTime) {
    const auto first = os::protect_secret("same");
    const auto second = os::protect_secret("same");
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(os::unprotect_secret(*first), "same");
    EXPECT_EQ(os::unprotect_secret(*second), "same");
}

TEST_F(OsSecret, TamperedOrForeignTextsDoNotComeBack) {
    const auto stored = os::protect_secret("the real password");
    ASSERT_TRUE(stored.has_value());
    const std::string prefix(os::SECRET_PREFIX);

    std::string flipped = *stored;
    char& mid = flipped[prefix.size() + (flipped.size() - prefix.size()) / 2];
    mid = mid == 'A' ? 'B' : 'A';

    const std::string cases[] = {
        flipped,
        stored->substr(0, stored->size() - 4),
        *stored + "AAAA",
        prefix,
        prefix + "not base64 at all!",
        "the real password",
        stored->substr(prefix.size()),
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(os::unprotect_secret(text).has_value());
    }
}

}  // namespace
}  // namespace krv
