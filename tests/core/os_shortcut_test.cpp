// Shortcut files through the OS layer, read back by lnkinfo: on the native leg the
// stand-in's own Shell Link writer, under Wine the shell's shortcut object.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "krv_core/base/winpath.h"
#include "krv_core/os/files.h"
#include "krv_core/os/shortcut.h"
#include "tests/core/shortcut_reading.h"
#include "tests/support/test_machine.h"

namespace krv {
namespace {

using os::LinkShow;
using os::ShellLink;
using test::expect_shortcut_reads;
using test::MachineTest;

class OsShortcut : public MachineTest {};

TEST_F(OsShortcut, ReaderFindsEveryPropertyThatWasSaved) {
    struct Case {
        const char* lnk;
        ShellLink link;
        bool target_exists;
    };
    const Case cases[] = {
        {"D:\\links\\MT5-3.lnk",
         {"D:\\MT5-3\\terminal64.exe", "/portable", "D:\\MT5-3", "Korvel终端 MT5-3", LinkShow::minimized},
         true},
        // Chinese in every text and in the shortcut's own name.
        {"D:\\快捷方式\\终端-12.lnk",
         {"D:\\交易终端\\账户甲\\terminal64.exe", "/portable", "D:\\交易终端\\账户甲", "Korvel终端 MT5-12",
          LinkShow::normal},
         true},
        // Blanks in the paths, more than one argument.
        {"D:\\links\\copy.lnk",
         {"D:\\Program Files\\MT5 Copy\\terminal64.exe", "/portable /skipupdate",
          "D:\\Program Files\\MT5 Copy", "a copy", LinkShow::normal},
         true},
        // A shortcut made before its program is in place.
        {"D:\\links\\later.lnk",
         {"D:\\MT5-9\\terminal64.exe", "/portable", "D:\\MT5-9", "Korvel终端 MT5-9", LinkShow::minimized},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lnk);
        if (c.target_exists)
            machine().write(c.link.target_path, "program");
        machine().mkdir(winpath::parent(c.lnk));
        const os::Status saved = os::save_shortcut(c.lnk, c.link);
        ASSERT_TRUE(saved) << saved.message;
        expect_shortcut_reads(c.lnk, c.link);
    }
}

TEST_F(OsShortcut, SavingAgainReplacesTheShortcutWhole) {
    const std::string lnk = "D:\\links\\MT5-4.lnk";
    machine().mkdir("D:\\links");
    const ShellLink first{"D:\\old place\\MT5-4\\terminal64.exe", "/portable /skipupdate",
                          "D:\\old place\\MT5-4", "an older and much longer description of the terminal",
                          LinkShow::normal};
    const ShellLink second{"D:\\MT5-4\\terminal64.exe", "/portable", "D:\\MT5-4", "Korvel终端 MT5-4",
                           LinkShow::minimized};
    ASSERT_TRUE(os::save_shortcut(lnk, first));
    const os::Status replaced = os::save_shortcut(lnk, second);
    ASSERT_TRUE(replaced) << replaced.message;

    expect_shortcut_reads(lnk, second);
    // One file, no temporary left beside it.
    const auto entries = os::list_dir("D:\\links");
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ((*entries)[0].name, "MT5-4.lnk");
}

TEST_F(OsShortcut, AFolderThatIsMissingIsNotMadeAndTheSaveFails) {
    const ShellLink link{"D:\\MT5-5\\terminal64.exe", "/portable", "D:\\MT5-5", "Korvel终端 MT5-5",
                         LinkShow::normal};
    const os::Status saved = os::save_shortcut("D:\\no such folder\\MT5-5.lnk", link);
    EXPECT_FALSE(saved);
    EXPECT_FALSE(saved.message.empty());
    EXPECT_FALSE(os::exists("D:\\no such folder"));
}

TEST_F(OsShortcut, StandInRefusesATargetItCannotDescribe) {
#ifdef _WIN32
    GTEST_SKIP() << "the shell resolves relative and network targets itself";
#endif
    machine().mkdir("D:\\links");
    for (const char* target : {"MT5-6\\terminal64.exe", "\\\\server\\share\\terminal64.exe", ""}) {
        SCOPED_TRACE(target);
        const ShellLink link{target, "/portable", "D:\\MT5-6", "Korvel终端 MT5-6", LinkShow::normal};
        const os::Status saved = os::save_shortcut("D:\\links\\MT5-6.lnk", link);
        EXPECT_FALSE(saved);
        EXPECT_NE(saved.message.find(target), std::string::npos) << saved.message;
        EXPECT_FALSE(os::exists("D:\\links\\MT5-6.lnk"));
    }
}

}  // namespace
}  // namespace krv
