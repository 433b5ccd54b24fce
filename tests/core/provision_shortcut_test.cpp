// The desktop shortcuts of the terminals: where they go, what they start, and when
// making one fails. Each shortcut is read back by lnkinfo on both legs.

#include <gtest/gtest.h>

#include <string>

#include "krv_core/base/winpath.h"
#include "krv_core/os/files.h"
#include "krv_core/os/shortcut.h"
#include "krv_core/os/system.h"
#include "krv_core/provisioning/shortcut.h"
#include "krv_core/records/ledger.h"
#include "tests/core/provision_fixture.h"
#include "tests/core/shortcut_reading.h"

namespace krv {
namespace {

using os::LinkShow;
using test::expect_shortcut_reads;
using test::ProvisionTest;

class ProvisionShortcut : public ProvisionTest {
protected:
    // What the shortcut of terminal n in the folder must hold.
    static os::ShellLink wanted(int n, const std::string& dir, LinkShow show) {
        return {dir + "\\terminal64.exe", "/portable", dir, "Korvel终端 MT5-" + std::to_string(n), show};
    }
};

TEST_F(ProvisionShortcut, ShortcutsLiveInTheirFolderOnTheDesktop) {
    const std::string folder = profile_dir("Desktop\\KorvelMT5多开");
    EXPECT_EQ(desktop_folder(), folder);
    EXPECT_EQ(shortcut_path(1), folder + "\\MT5-1.lnk");
    EXPECT_EQ(shortcut_path(27), folder + "\\MT5-27.lnk");
}

TEST_F(ProvisionShortcut, ShortcutStartsTheTerminalPortableFromItsFolder) {
    // Number 5 has its own folder in the ledger; the others lie under the terminal root.
    add_row(5, "D:\\交易终端\\账户甲", "D:\\交易终端\\账户甲\\terminal64.exe", true);
    struct Case {
        int n;
        bool minimized;
        const char* dir;
        LinkShow show;
    };
    // The window is the caller's choice, whatever the number.
    const Case cases[] = {
        {1, false, "D:\\MT5-1", LinkShow::normal},
        {2, true, "D:\\MT5-2", LinkShow::minimized},
        {5, true, "D:\\交易终端\\账户甲", LinkShow::minimized},
        {1, true, "D:\\MT5-1", LinkShow::minimized},
        {3, false, "D:\\MT5-3", LinkShow::normal},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("MT5-" + std::to_string(c.n) + (c.minimized ? " minimised" : " normal"));
        machine().write(winpath::join(c.dir, "terminal64.exe"), "program");
        ASSERT_TRUE(make_shortcut(cfg_, c.n, c.minimized));
        expect_shortcut_reads(shortcut_path(c.n), wanted(c.n, c.dir, c.show));
    }
}

TEST_F(ProvisionShortcut, ByDefaultTheWindowIsNormal) {
    ASSERT_TRUE(make_shortcut(cfg_, 4));
    expect_shortcut_reads(shortcut_path(4), wanted(4, "D:\\MT5-4", LinkShow::normal));
}

TEST_F(ProvisionShortcut, MissingFoldersAreMade) {
    // The desktop itself too, as on a profile that never had one.
    const std::string folder = desktop_folder();
    const os::Status removed = os::remove_dir(profile_dir("Desktop"));
    ASSERT_TRUE(removed) << removed.message;
    ASSERT_TRUE(make_shortcut(cfg_, 2, true));
    EXPECT_TRUE(os::is_dir(folder));
    EXPECT_TRUE(os::is_file(shortcut_path(2)));
}

TEST_F(ProvisionShortcut, AShortcutThatIsThereIsReplaced) {
    // The number once named a terminal elsewhere.
    add_row(6, "D:\\old\\MT5-6", "D:\\old\\MT5-6\\terminal64.exe", true);
    ASSERT_TRUE(make_shortcut(cfg_, 6, false));
    cfg_.accounts.clear();
    ASSERT_TRUE(make_shortcut(cfg_, 6, true));
    expect_shortcut_reads(shortcut_path(6), wanted(6, "D:\\MT5-6", LinkShow::minimized));

    // A damaged file under the shortcut's name.
    machine().write(shortcut_path(7), "not a shortcut");
    ASSERT_TRUE(make_shortcut(cfg_, 7, true));
    expect_shortcut_reads(shortcut_path(7), wanted(7, "D:\\MT5-7", LinkShow::minimized));
}

TEST_F(ProvisionShortcut, AFileInPlaceOfTheFolderFailsAndStays) {
    machine().write(desktop_folder(), "a file");
    EXPECT_FALSE(make_shortcut(cfg_, 2, true));
    EXPECT_EQ(machine().read(desktop_folder()), "a file");
}

TEST_F(ProvisionShortcut, WithoutAProfileFolderThereIsNoDesktopAndNoShortcut) {
    for (const char* profile : {"", "Users\\trader"}) {
        SCOPED_TRACE(profile);
        os::set_env("USERPROFILE", profile);
        EXPECT_EQ(desktop_folder(), "");
        EXPECT_EQ(shortcut_path(2), "");
        EXPECT_FALSE(make_shortcut(cfg_, 2, true));
    }
    EXPECT_FALSE(os::exists("Users\\trader"));
}

}  // namespace
}  // namespace krv
