// The Recycle Bin check that a folder really arrived there, the clearing of read-only
// attributes before a retry, and the folders of the other terminals that a removal or a
// conversion must leave alone.

#include "krv_core/provisioning/recycle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "krv_core/base/terminal_files.h"
#include "krv_core/base/winpath.h"
#include "krv_core/discovery/scan.h"
#include "krv_core/os/files.h"
#include "krv_core/os/walk.h"
#include "krv_core/provisioning/other_terminals.h"
#include "krv_core/records/registry.h"
#include "standin/machine_builder.h"
#include "tests/core/folder_links.h"
#include "tests/core/provision_fixture.h"

namespace krv {
namespace {

using test::MAIN_PROGRAM_DIR;
using test::ProvisionTest;

constexpr const char* DRIVE_D = "D:\\";

// Every entry below the folder (files and folders), as paths relative to it.
std::vector<std::string> entries_below(const std::string& dir) {
    std::vector<std::string> found;
    os::walk_folders(dir, [&](os::WalkedFolder& folder) {
        for (const os::DirEntry& e : folder.entries)
            found.push_back(folder.relative.empty() ? e.name : folder.relative + "\\" + e.name);
        return os::WalkNext::go_on;
    });
    std::sort(found.begin(), found.end());
    return found;
}

class RecycleTest : public ProvisionTest {
protected:
    // A terminal folder as a removal meets it: files at several depths.
    void make_terminal(const std::string& dir) {
        machine().write(winpath::join(dir, TERM_EXE), "exe");
        machine().write(winpath::join(dir, LOGS_DIR, "20240102.log"), "log\r\n");
        machine().write(winpath::join(dir, COMMON_INI), "[Common]\r\n");
    }

    static std::int64_t bin_count() { return recycle_bin_count(DRIVE_D); }
};

TEST_F(RecycleTest, AFolderGoesToTheBinAndTheBinGrowsByOne) {
    // The path as the ledger or a user may spell it: the check normalises it first.
    const struct {
        const char* made;
        const char* given;
    } cases[] = {
        {"D:\\MT5-7", "D:\\MT5-7"},
        {"D:\\MT5-8", "d:/mt5-8/"},
        {"D:\\Терминалы\\MT5-9", "D:\\Терминалы\\old\\..\\MT5-9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        make_terminal(c.made);
        const std::int64_t before = bin_count();
        ASSERT_GE(before, 0) << "the bin of D: cannot be read";
        testing::internal::CaptureStdout();
        EXPECT_TRUE(recycle_path(c.given));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_FALSE(os::exists(c.made));
        EXPECT_EQ(bin_count(), before + 1);
    }
}

TEST_F(RecycleTest, AMissingPathIsFalseAndTouchesNothing) {
    make_terminal("D:\\MT5-7");
    const std::int64_t before = bin_count();
    for (const char* path : {"D:\\MT5-8", "D:\\no\\such\\folder", ""}) {
        SCOPED_TRACE(path);
        testing::internal::CaptureStdout();
        EXPECT_FALSE(recycle_path(path));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
    EXPECT_EQ(bin_count(), before);
    EXPECT_TRUE(os::is_dir("D:\\MT5-7"));
}

TEST_F(RecycleTest, AFolderThatVanishesWithoutTheBinGrowingIsNotConfirmed) {
#ifdef _WIN32
    GTEST_SKIP() << "Wine keeps one trash for every drive and it cannot be switched off; "
                    "without its folder the count cannot be read and the move is not judged";
#endif
    // A bin that is switched off deletes for good and says nothing, as Windows does.
    machine().write("D:\\$Recycle.Bin\\.disabled", "");
    make_terminal("D:\\MT5-4");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(recycle_path("d:\\mt5-4\\"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[!] d:\\mt5-4 已消失但未进入回收站（回收站可能被关闭或容量超限）\n");
    EXPECT_FALSE(os::exists("D:\\MT5-4"));
    EXPECT_EQ(bin_count(), 0);
}

TEST_F(RecycleTest, AFolderWithAHeldFileStaysWhole) {
    make_terminal("D:\\MT5-9");
    const std::string log = winpath::join("D:\\MT5-9", LOGS_DIR, "20240102.log");
    const std::vector<std::string> before_entries = entries_below("D:\\MT5-9");
    const std::int64_t before = bin_count();
    auto held = os::hold_file(log);
    ASSERT_NE(held, nullptr);

    testing::internal::CaptureStdout();
    const bool binned = recycle_path("D:\\MT5-9");
    const std::string printed = testing::internal::GetCapturedStdout();
#ifdef _WIN32
    if (binned)
        GTEST_SKIP() << "Wine's shell moves a folder that holds a held file to the trash all the same";
#endif
    EXPECT_FALSE(binned);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(entries_below("D:\\MT5-9"), before_entries);
    EXPECT_EQ(machine().read(log), "log\r\n");
    EXPECT_EQ(bin_count(), before);

    // Once the terminal lets go, the same folder goes.
    held.reset();
    EXPECT_TRUE(recycle_path("D:\\MT5-9"));
    EXPECT_FALSE(os::exists("D:\\MT5-9"));
}

TEST_F(RecycleTest, TheCountOfADriveWithoutABinIsUnknown) {
#ifdef _WIN32
    GTEST_SKIP() << "the drives of the Wine prefix are fixed, and Wine answers for any letter "
                    "from its one trash";
#endif
    EXPECT_EQ(recycle_bin_count("Q:\\"), -1);
    EXPECT_EQ(recycle_bin_count("D:\\"), 0);
}

// make_writable: read-only entries at every depth, the folder itself left alone.
class MakeWritableTest : public RecycleTest {
protected:
    void SetUp() override {
        RecycleTest::SetUp();
        make_terminal(top_);
        for (const std::string& f : files_)
            machine().write(winpath::join(top_, f), f);
        machine().write(winpath::join(top_, "MQL5\\Files\\writable.txt"), "stays writable");
    }

    void TearDown() override {
        static_cast<void>(os::set_readonly(top_, false));
        RecycleTest::TearDown();
    }

    // Every entry below the folder is writable now and none went missing.
    void expect_all_writable(const std::vector<std::string>& before) {
        EXPECT_EQ(entries_below(top_), before);
        for (const std::string& entry : before)
            EXPECT_EQ(os::is_readonly(winpath::join(top_, entry)), std::optional<bool>(false)) << entry;
        for (const std::string& f : files_)
            EXPECT_EQ(machine().read(winpath::join(top_, f)), f);
    }

    const std::string top_ = "D:\\MT5-7";
    const std::vector<std::string> files_ = {
        "terminal64.exe",
        "Config\\common.ini",
        "MQL5\\Experts\\Deep\\Deeper\\grid.ex5",
        "MQL5\\Files\\krv_status.txt",
    };
};

TEST_F(MakeWritableTest, ClearsAndCountsReadOnlyFilesAtEveryDepthAndDeletesNothing) {
    for (const std::string& f : files_)
        ASSERT_TRUE(os::set_readonly(winpath::join(top_, f), true)) << f;
    const std::vector<std::string> before = entries_below(top_);

    // Entries that were writable already do not count.
    EXPECT_EQ(make_writable(top_), static_cast<int>(files_.size()));

    expect_all_writable(before);
    // Nothing left to clear: a second run changes nothing and counts nothing.
    EXPECT_EQ(make_writable(top_), 0);
}

TEST_F(MakeWritableTest, ClearsReadOnlyFoldersBelowButNotTheFolderItself) {
    const std::vector<std::string> folders = {"Config", "MQL5\\Experts\\Deep", "MQL5\\Experts\\Deep\\Deeper"};
    ASSERT_TRUE(os::set_readonly(top_, true));
    if (!os::is_readonly(top_).value_or(false))
        GTEST_SKIP() << "this leg keeps no read-only mark on folders (Wine drops it)";
    for (const std::string& d : folders)
        ASSERT_TRUE(os::set_readonly(winpath::join(top_, d), true)) << d;
    ASSERT_TRUE(os::set_readonly(winpath::join(top_, files_[2]), true));
    const std::vector<std::string> before = entries_below(top_);

    EXPECT_EQ(make_writable(top_), static_cast<int>(folders.size()) + 1);

    expect_all_writable(before);
    EXPECT_EQ(os::is_readonly(top_), std::optional<bool>(true)) << "the folder itself is left as it was";
}

TEST_F(MakeWritableTest, AMissingFolderCountsNothing) {
    EXPECT_EQ(make_writable("D:\\MT5-404"), 0);
}

TEST_F(MakeWritableTest, DoesNotReachThroughALinkToAFolderOutside) {
    const test::FolderLinks links;
    if (!links.available())
        GTEST_SKIP() << "this leg cannot make links to folders";
    const std::string outside = "D:\\Elsewhere\\settings.ini";
    machine().write(outside, "not the terminal's");
    ASSERT_TRUE(os::set_readonly(outside, true));
    links.make(winpath::join(top_, "linked"), "D:\\Elsewhere");

    static_cast<void>(make_writable(top_));

    EXPECT_EQ(os::is_readonly(outside), std::optional<bool>(true));
    static_cast<void>(os::set_readonly(outside, false));
}

// The other terminals of a removal or conversion.
class OtherTerminalsTest : public ProvisionTest {};

TEST_F(OtherTerminalsTest, EveryLedgerRowButTheOneAskedAbout) {
    const std::string main_exe = std::string(MAIN_PROGRAM_DIR) + "\\terminal64.exe";
    add_row(1, "C:\\Users\\u\\AppData\\Roaming\\MetaQuotes\\Terminal\\MAIN", main_exe, false);
    add_row(3, "D:\\MT5-3", "D:\\MT5-3\\terminal64.exe", true);
    add_row(7, "", "", true);  // D:\MT5-7, the one asked about
    add_row(9, "", "", true);  // D:\MT5-9 by default

    const OtherTerminals others = other_terminals(cfg_, 7);

    const struct {
        const char* exe;
        bool used;
    } programs[] = {
        {"C:/Program Files/MetaTrader 5/TERMINAL64.EXE", true},
        {"d:\\mt5-3\\terminal64.exe", true},
        {"D:\\MT5-9\\terminal64.exe", true},
        {"D:\\MT5-7\\terminal64.exe", false},
        {"D:\\MT5-30\\terminal64.exe", false},
    };
    for (const auto& p : programs)
        EXPECT_EQ(others.uses_program_file(p.exe), p.used) << p.exe;
    EXPECT_TRUE(others.uses_program_dir("c:\\program files\\metatrader 5\\"));
    EXPECT_TRUE(others.uses_program_dir("D:\\MT5-3"));
    EXPECT_FALSE(others.uses_program_dir("D:\\MT5-7"));
    EXPECT_FALSE(others.uses_program_dir("C:\\Program Files"));

    // Asked about 3 instead, 7 is one of the others.
    EXPECT_TRUE(other_terminals(cfg_, 7).uses_program_file("D:\\MT5-3\\terminal64.exe"));
    EXPECT_TRUE(other_terminals(cfg_, 3).uses_program_file("D:\\MT5-7\\terminal64.exe"));
    EXPECT_FALSE(other_terminals(cfg_, 3).uses_program_file("D:\\MT5-3\\terminal64.exe"));
}

TEST_F(OtherTerminalsTest, InsideTellsAFolderThatHoldsAnotherTerminal) {
    add_row(3, "D:\\MT5-3", "D:\\MT5-3\\terminal64.exe", true);
    // An installed terminal whose program folder lies apart from its data folder.
    add_row(5, "C:\\Users\\u\\AppData\\Roaming\\MetaQuotes\\Terminal\\ABC", "E:\\Apps\\MT5\\terminal64.exe",
            false);
    const OtherTerminals others = other_terminals(cfg_, 7);

    const struct {
        const char* dir;
        bool holds;
    } cases[] = {
        {"D:\\", true},
        {"D:\\MT5-3", true},  // the folder itself
        {"d:/mt5-3/", true},
        {"D:\\MT5-30", false},
        {"D:\\MT5", false},
        {"D:\\MT5-3\\MQL5", false},  // below it, not holding it
        {"E:\\Apps", true},          // holds the program folder
        {"E:\\Apps\\MT5\\bin", false},
        {"C:\\Users\\u", true},
        {"C:\\Users\\v", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(others.inside(c.dir), c.holds) << c.dir;
}

TEST_F(OtherTerminalsTest, TerminalsOnDiskCountButTheOneAskedAboutDoesNot) {
    make_portable("D:\\MT5-7");
    make_portable("D:\\Copies\\Old MT5");  // not in the ledger
    add_row(7, "D:\\MT5-7", "D:\\MT5-7\\terminal64.exe", true);

    const OtherTerminals others = other_terminals(cfg_, 7);
    EXPECT_TRUE(others.uses_program_file("D:\\Copies\\Old MT5\\terminal64.exe"));
    EXPECT_TRUE(others.inside("D:\\Copies"));
    EXPECT_FALSE(others.uses_program_file("D:\\MT5-7\\terminal64.exe"));
    EXPECT_FALSE(others.inside("D:\\MT5-7"));
}

TEST_F(OtherTerminalsTest, ARunningInstalledTerminalCountsThoughTheScanLeavesItOut) {
    install_main();
    const std::string two_program = "C:\\Program Files\\MT5 Two";
    const standin::InstalledTerminal two = standin::install_terminal(two_program, placeholder_spec());
    const standin::InstalledTerminal three =
        standin::install_terminal("C:\\Program Files\\MT5 Three", placeholder_spec());
    standin::mark_disabled(three.data_dir);
    // A running terminal holds its current log.
    auto held = os::hold_file(winpath::join(two.data_dir, LOGS_DIR, "20240301.log"));
    ASSERT_NE(held, nullptr);
    const auto scanned = scan_terminals(&cfg_);
    ASSERT_TRUE(std::none_of(scanned.begin(), scanned.end(), [&](const ScannedTerminal& t) {
        return norm_key(t.dir) == norm_key(two.data_dir);
    })) << "the scan lists running installed terminals other than the main one after all";

    const OtherTerminals others = other_terminals(cfg_, 7);
    EXPECT_TRUE(others.uses_program_file(two.exe));
    EXPECT_TRUE(others.uses_program_dir(two_program));
    EXPECT_TRUE(others.uses_program_dir(std::string(MAIN_PROGRAM_DIR)));
    // A terminal taken out of discovery is nobody's any more.
    EXPECT_FALSE(others.uses_program_file(three.exe));

    // Asked about terminal two itself, its own folder is not another's.
    add_row(2, two.data_dir, two.exe, false);
    EXPECT_FALSE(other_terminals(cfg_, 2).uses_program_file(two.exe));
}

TEST(IsDriveRoot, RootsAndFolders) {
    const struct {
        const char* dir;
        bool root;
    } cases[] = {
        {"D:\\", true},       {"d:/", true},           {"D:", true},
        {"", true},           {"D:\\MT5-7\\..", true}, {"\\\\server\\share", true},
        {"D:\\MT5-7", false}, {"D:\\MT5-7\\", false},  {"MT5-7", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(is_drive_root(c.dir), c.root) << c.dir;
}

}  // namespace
}  // namespace krv
