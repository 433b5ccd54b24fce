/*
 * Exercises the choice of the main terminal among installed copies and the search for its data
 * folder. One test gives bare paths to installed_rank; the others lay out program folders, data
 * folders bound by origin.txt and the saved index map on the test machine, then ask the discovery
 * functions. Program folders are expected in canonical form, lower case with backslashes and no
 * trailing one. Several tests change the machine step by step, so an expectation rests on the
 * folders and files left by the steps above it.
 */
#include <gtest/gtest.h>

#include "krv_core/discovery/installed.h"
#include "krv_core/discovery/installed_testing.h"
#include "krv_core/os/files.h"
#include "krv_core/records/registry.h"
#include "krv_core/text/encoding.h"
#include "tests/core/discovery_fixture.h"

namespace krv {
namespace {

using test::DiscoveryTest;
using text::Encoding;

std::string utf16le(std::string_view s) {
    return text::encode(s, Encoding::utf16le);
}

TEST(InstalledRank, PlainPrefixTestsOnTheCanonicalPath) {
    struct Case {
        const char* dir;
        int rank;
    };
    // A lower rank is better. "c:\program files" is also a prefix of "c:\program files (x86)", so
    // on C: the longer prefix must be tested first or the second kind would get 0 instead of 1. On
    // D: both kinds share rank 2. The prefix is anchored at the drive, which is why
    // E:\Apps\Program Files and the network share fall to 9.
    const Case cases[] = {
        {"C:\\Program Files\\MetaTrader 5", 0},
        {"c:/program files/mt5/", 0},
        {"C:\\Program Files (x86)\\MT5", 1},
        {"C:\\Program FilesX\\MT5", 0},  // a plain prefix test
        {"D:\\Program Files\\MT5", 2},
        {"D:\\Program Files (x86)\\MT5", 2},
        {"E:\\Program Files\\MT5", 4},
        {"E:\\Program Files Custom\\MT5", 4},
        {"E:\\Apps\\Program Files\\MT5", 9},
        {"C:\\Programs\\MT5", 9},
        {"E:\\Apps\\MT5", 9},
        {"\\\\server\\share\\Program Files\\MT5", 9},
    };
    for (const auto& c : cases)
        EXPECT_EQ(installed_rank(c.dir), c.rank) << c.dir;
}

TEST_F(DiscoveryTest, ReadOriginStripsWhatTheTerminalWritesAroundThePath) {
    const std::string want = "c:\\program files\\metatrader 5";
    struct Case {
        const char* what;
        std::string bytes;
        std::string binding;
    };
    // The second row appends a line break to text that already has its mark; substr(2) cuts the
    // two-byte mark off that piece, so just one stands at the front. The NULs need the constructor
    // with a length, since a plain C string would end at the first of them.
    const Case cases[] = {
        {"plain UTF-8", "C:\\Program Files\\MetaTrader 5", want},
        {"UTF-16LE with mark, NULs and a line break",
         utf16le("C:\\Program Files\\MetaTrader 5") + std::string("\0\0\0\0", 4) + utf16le("\r\n").substr(2),
         want},
        {"UTF-16LE, line break then NULs",
         utf16le("  C:\\Program Files\\MetaTrader 5\r\n") + std::string("\0\0", 2), want},
        {"UTF-8 with mark",
         "\xEF\xBB\xBF"
         "C:/Program Files/MetaTrader 5/\r\n",
         want},
        {"undecodable bytes dropped", "C:\\Program Files\\Meta\xFFTrader 5", want},
        {"whitespace only", " \r\n\t ", ""},
        {"UTF-16LE whitespace and NULs only", utf16le(" \r\n") + std::string("\0\0", 2), ""},
        {"empty", "", ""},
    };
    const std::string dir = "D:\\data";
    for (const auto& c : cases) {
        machine().write(winpath::join(dir, ORIGIN_FILE), c.bytes);
        EXPECT_EQ(read_origin(dir), c.binding) << c.what;
    }
    // A missing folder gives the same empty text as a blank origin.txt, so a caller sees both as
    // "not bound".
    EXPECT_EQ(read_origin("D:\\no such folder"), "");
}

TEST_F(DiscoveryTest, PickBestInstalledByRankThenDooThenPath) {
    struct Case {
        std::vector<std::string> cands;
        std::string best;
    };
    // The third row has three folders of rank 9, and "doo" puts Doo Prime ahead of Alpha, which
    // sorts first. In the fifth row the same word does not help, because rank 9 loses to rank 1
    // before it is looked at. The sixth row names one folder in two spellings and the lower path
    // still wins.
    const Case cases[] = {
        {{"D:\\Program Files\\B", "C:\\Program Files\\A"}, "c:\\program files\\a"},
        {{"C:\\Program Files (x86)\\X", "C:\\Program Files\\Y"}, "c:\\program files\\y"},
        {{"E:\\Apps\\Zeta MT5", "E:\\Apps\\Doo Prime MT5", "E:\\Apps\\Alpha"}, "e:\\apps\\doo prime mt5"},
        {{"E:\\Apps\\Zeta", "E:\\Apps\\Beta"}, "e:\\apps\\beta"},
        {{"E:\\Apps\\Doo\\B", "C:\\Program Files (x86)\\X"},
         "c:\\program files (x86)\\x"},  // rank before "doo"
        {{"D:\\MT5-2", "d:/mt5-2/", "D:\\MT5-1"}, "d:\\mt5-1"},
        {{}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pick_best_installed(c.cands), c.best) << ::testing::PrintToString(c.cands);
}

TEST_F(DiscoveryTest, TheTerminalHoldingTheExpertSourceWinsOverBetterRanks) {
    const std::string dev = "E:\\Apps\\MT5";
    std::string dev_data = make_data_dir("DEV", dev);
    make_data_dir("OTHER", "C:\\Program Files\\MetaTrader 5");
    // The source lies in the data folder, not in the program folder, so has_krv_source has to get
    // from the program path to the folder whose origin.txt names it. The holder has rank 9 and
    // still beats the other copy with rank 0.
    machine().write(winpath::join(dev_data, EXPERTS_DIR, KRV_SOURCE_FILE), "//");

    EXPECT_TRUE(has_krv_source("e:/apps/mt5/"));
    EXPECT_FALSE(has_krv_source("C:\\Program Files\\MetaTrader 5"));
    EXPECT_EQ(pick_best_installed({"C:\\Program Files\\MetaTrader 5", dev}), "e:\\apps\\mt5");

    // Two holders: the first candidate wins.
    std::string other_data = make_data_dir("DEV2", "F:\\Dev2");
    machine().write(winpath::join(other_data, EXPERTS_DIR, KRV_SOURCE_FILE), "//");
    // By path e:\apps\mt5 would come before f:\dev2, so this result can come from the order of the
    // list but not from sorting.
    EXPECT_EQ(pick_best_installed({"F:\\Dev2", dev}), "f:\\dev2");
}

TEST_F(DiscoveryTest, RegistryPinChoosesTheMainTerminalBeforeTheSourceHolder) {
    ensure_drive('E');
    ensure_drive('F');
    make_installed("C:\\Program Files\\MetaTrader 5", "AAA");
    std::string dev_data = make_installed("E:\\Apps\\MT5", "DEV");
    machine().write(winpath::join(dev_data, EXPERTS_DIR, KRV_SOURCE_FILE), "//");
    std::string pin_data = make_installed("F:\\Broker MT5", "PIN");

    TermIndexMap map;
    // The number belongs to the data folder, and the program folder is reached through its
    // origin.txt. F:\Broker MT5 has rank 9 and no source file, while its rivals have rank 0 and
    // the source, so nothing but the pin can choose it.
    map.set(norm_key(pin_data), 1);
    ASSERT_TRUE(save_term_indexes(map));
    EXPECT_EQ(find_installed_dir(), "f:\\broker mt5");
    EXPECT_EQ(find_installed_data_dir(), pin_data);

    // A pinned binding whose folder holds MQL5 keeps its data there: no pin.
    machine().mkdir("F:\\Broker MT5\\MQL5");
    EXPECT_EQ(find_installed_dir(), "e:\\apps\\mt5");

    // Number 1 on a portable folder: it has no origin.txt, so nothing is pinned.
    make_portable("D:\\MT5-1");
    map = TermIndexMap();
    map.set(norm_key("D:\\MT5-1"), 1);
    ASSERT_TRUE(save_term_indexes(map));
    EXPECT_EQ(find_installed_dir(), "e:\\apps\\mt5");
    EXPECT_EQ(find_installed_data_dir(), dev_data);

    // With neither a pin nor a source holder left, the rank decides and the copy of rank 0 wins.
    ASSERT_TRUE(os::remove_file(winpath::join(dev_data, EXPERTS_DIR, KRV_SOURCE_FILE)));
    EXPECT_EQ(find_installed_dir(), "c:\\program files\\metatrader 5");
}

TEST_F(DiscoveryTest, CopiesWithoutDataFoldersAreFoundInProgramFoldersAndDriveRoots) {
    // A portable folder directly under a drive root is a candidate of last resort, and
    // keeps its data beside its program.
    make_portable("D:\\MT5-2");
    make_portable("D:\\MT5-1");
    machine().mkdir("D:\\MT5-1\\MQL5");
    make_portable("D:\\Deeper\\MT5-0");  // not directly under the root
    EXPECT_EQ(find_installed_dir(), "d:\\mt5-1");
    EXPECT_EQ(find_installed_data_dir(), "d:\\mt5-1");

    // A base named by the environment is searched too.
    make_program_dir("D:\\Apps\\Broker");
    os::set_env("PROGRAMFILES", "D:\\Apps");
    EXPECT_EQ(find_installed_dir(), "d:\\apps\\broker");

    // The earlier copies stay in place, so each new one must beat them: rank 2 here against 9 for
    // d:\apps\broker, then rank 1 for the folder on C:. This copy is found although PROGRAMFILES
    // now points to D:\Apps, so the variable adds a base and does not replace this one.
    make_program_dir("D:\\Program Files\\Y");
    EXPECT_EQ(find_installed_dir(), "d:\\program files\\y");
    make_program_dir("C:\\Program Files (x86)\\X");
    EXPECT_EQ(find_installed_dir(), "c:\\program files (x86)\\x");
    // No data folder, no Config beside the program: no data folder at all.
    EXPECT_EQ(find_installed_data_dir(), "");
    machine().mkdir("C:\\Program Files (x86)\\X\\Config");
    machine().mkdir("C:\\Program Files (x86)\\X\\MQL5");
    EXPECT_EQ(find_installed_data_dir(), "c:\\program files (x86)\\x");
}

TEST_F(DiscoveryTest, DataFolderOfTheMainTerminalNeedsItsBindingAndConfig) {
    const std::string prog = "C:\\Program Files\\MetaTrader 5";
    make_program_dir(prog);
    // Bound, but without Config: passed over.
    machine().write(winpath::join(terminal_data_root(), "A1", ORIGIN_FILE), utf16le(prog));
    // Bound to another copy.
    make_installed("C:\\Program Files (x86)\\Other", "B0");
    // The binding is written with other slashes, lower case and a trailing slash, so it matches
    // the program folder only when both are compared in canonical form.
    std::string data = make_data_dir("C2", "c:/program files/metatrader 5/");
    EXPECT_EQ(find_installed_dir(), "c:\\program files\\metatrader 5");
    EXPECT_EQ(find_installed_data_dir(), data);
}

TEST_F(DiscoveryTest, NothingInstalledGivesNoMainTerminal) {
    // The program is missing but the data folder has its Config, so the binding alone must not
    // make a candidate. Both searches report this with an empty text.
    make_data_dir("LOST", "C:\\Program Files\\Gone");  // bound to a folder without the program
    EXPECT_EQ(find_installed_dir(), "");
    EXPECT_EQ(find_installed_data_dir(), "");
}

TEST_F(DiscoveryTest, DataFolderRunsWhileAnyOfItsLogsIsLocked) {
    const std::string data = make_data_dir("RUN", "C:\\Program Files\\MetaTrader 5");
    const std::string logs = winpath::join(data, LOGS_DIR);
    EXPECT_FALSE(data_dir_running(data));  // an empty logs folder
    ASSERT_TRUE(os::remove_tree(logs));
    EXPECT_FALSE(data_dir_running(data));  // no logs folder

    machine().write(winpath::join(logs, "20240101.log"), "old");
    machine().write(winpath::join(logs, "20240102.log"), "new");
    EXPECT_FALSE(data_dir_running(data));

    struct Case {
        const char* name;
        bool expected;
    };
    const Case cases[] = {
        {"20231231.LOG", true},  // any log, not only the newest; any letter case
        {"trace.txt", false},
        {"20240103.log.bak", false},
    };
    for (const auto& c : cases) {
        // The lock lasts as long as held, which ends with each pass, so a row that expects false
        // is not disturbed by the lock of the row before. The check after the loop confirms that
        // nothing stays locked.
        auto held = os::hold_file(winpath::join(logs, c.name));
        ASSERT_TRUE(held) << c.name;
        EXPECT_EQ(data_dir_running(data), c.expected) << c.name;
    }
    EXPECT_FALSE(data_dir_running(data));

    // A read-only log cannot be opened for writing either.
    ASSERT_TRUE(os::set_readonly(winpath::join(logs, "20240101.log"), true));
    // The test for a lock is whether the file can be opened for writing, so a read-only log makes
    // the folder count as running although no program holds it.
    EXPECT_TRUE(file_locked(winpath::join(logs, "20240101.log")));
    EXPECT_TRUE(data_dir_running(data));
    ASSERT_TRUE(os::set_readonly(winpath::join(logs, "20240101.log"), false));
}

}  // namespace
}  // namespace krv
