// Opening a folder for the user: the folder reaches the desktop's opener as one argument,
// and a folder or an opener that is not there is a failure with its reason.

#include <gtest/gtest.h>

#include "krv_core/base/winpath.h"
#include "krv_core/os/files.h"
#include "krv_core/os/shell.h"
#include "tests/support/test_machine.h"
#include "tests/support/wait.h"

#ifndef _WIN32
#include <sys/stat.h>

#include "krv_core/os/shell_testing.h"
#endif

namespace krv {
namespace {

using OsShellTest = test::MachineTest;

TEST_F(OsShellTest, MissingFolderIsNotFound) {
    const os::Status opened = os::open_folder("D:\\Nowhere\\MT5-9");
    EXPECT_EQ(opened.err, os::Err::not_found);
    EXPECT_NE(opened.message.find("D:\\Nowhere\\MT5-9"), std::string::npos) << opened.message;
}

#ifndef _WIN32
// A name with spaces, a quote, a dollar and a semicolon reaches the opener whole: no shell reads it.
TEST_F(OsShellTest, FolderReachesTheOpenerAsOneArgument) {
    const std::string folder = "D:\\MT5-3\\MQL5\\Experts; echo $HOME 'y'";
    ASSERT_TRUE(os::make_dirs(folder).ok());
    const std::string record = machine().native_path("D:\\opened.txt");
    machine().write("D:\\opener.sh", "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" + record + "'\n");
    ASSERT_EQ(::chmod(machine().native_path("D:\\opener.sh").c_str(), 0755), 0);

    os::testing::set_folder_opener(machine().native_path("D:\\opener.sh"));
    const os::Status opened = os::open_folder(folder);
    os::testing::set_folder_opener(std::nullopt);
    ASSERT_TRUE(opened.ok()) << opened.message;
    KRV_EXPECT_EVENTUALLY(os::exists("D:\\opened.txt") && !machine().read("D:\\opened.txt").empty());
    EXPECT_EQ(machine().read("D:\\opened.txt"), "1|" + machine().native_path(folder));
}

TEST_F(OsShellTest, MachineWithoutAnOpenerSaysSo) {
    ASSERT_TRUE(os::make_dirs("D:\\MT5-3").ok());
    for (const char* opener : {"", "/nonexistent/xdg-open"}) {
        os::testing::set_folder_opener(std::string(opener));
        const os::Status opened = os::open_folder("D:\\MT5-3");
        EXPECT_EQ(opened.err, os::Err::not_found) << opener;
        EXPECT_FALSE(opened.message.empty());
    }
    os::testing::set_folder_opener(std::nullopt);
}
#endif

}  // namespace
}  // namespace krv
