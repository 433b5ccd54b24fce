// The Recycle Bin through the OS layer: on the stand-in its per-drive bin folder, under
// Wine the desktop trash that the Windows test run sets up.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "krv_core/base/winpath.h"
#include "krv_core/os/files.h"
#include "krv_core/os/recycle_bin.h"
#include "krv_core/os/recycle_bin_testing.h"
#include "tests/support/test_machine.h"

namespace krv {
namespace {

using os::Err;
using test::MachineTest;

constexpr const char* DRIVE_ROOT = "D:\\";

std::int64_t bin_count() {
    const auto count = os::recycle_bin_count(DRIVE_ROOT);
    EXPECT_TRUE(count) << count.status().message;
    return count.value_or(-1);
}

class OsRecycleBin : public MachineTest {
protected:
    // A terminal folder with files at two levels, as a removal meets it.
    void make_terminal(const std::string& dir) {
        machine().write(dir + "\\terminal64.exe", "exe");
        machine().write(dir + "\\MQL5\\Logs\\20240102.log", "log\r\n");
        machine().write(dir + "\\config\\common.ini", "[Common]\r\n");
    }
};

TEST_F(OsRecycleBin, MovedItemsLeaveTheirPlaceAndTheBinGrowsByOne) {
    struct Case {
        const char* path;
        bool folder;
    };
    const Case cases[] = {
        {"D:\\MT5-7", true},
        {"D:\\Терминалы\\MT5-8", true},
        {"D:\\old\\common.ini", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        if (c.folder)
            make_terminal(c.path);
        else
            machine().write(c.path, "[Common]\r\n");
        const std::int64_t before = bin_count();
        const os::Status st = os::recycle_path(c.path);
        ASSERT_TRUE(st) << st.message;
        EXPECT_FALSE(os::exists(c.path));
        EXPECT_EQ(bin_count(), before + 1);
    }
}

// A terminal folder whose log a running terminal holds open.
class OsRecycleHeld : public OsRecycleBin {
protected:
    const std::string dir_ = "D:\\MT5-9";
    const std::string log_ = dir_ + "\\MQL5\\Logs\\20240102.log";
    std::unique_ptr<os::HeldFile> held_;

    void SetUp() override {
        OsRecycleBin::SetUp();
        make_terminal(dir_);
        held_ = os::hold_file(log_);
        ASSERT_NE(held_, nullptr);
    }
    void TearDown() override {
        held_.reset();
        OsRecycleBin::TearDown();
    }

    // The refusal left every file in place and the bin as it was; once the terminal
    // lets go, the same move goes through.
    void expect_refused_then_moved(const std::string& target, const os::Status& st, std::int64_t before) {
        EXPECT_FALSE(st);
        EXPECT_EQ(st.err, Err::sharing_violation) << st.message;
        EXPECT_FALSE(st.message.empty());
        EXPECT_TRUE(os::is_file(dir_ + "\\terminal64.exe"));
        EXPECT_TRUE(os::is_file(dir_ + "\\config\\common.ini"));
        EXPECT_EQ(machine().read(log_), "log\r\n");
        EXPECT_EQ(bin_count(), before);

        held_.reset();
        const os::Status again = os::recycle_path(target);
        ASSERT_TRUE(again) << again.message;
        EXPECT_FALSE(os::exists(target));
        EXPECT_EQ(bin_count(), before + 1);
    }
};

TEST_F(OsRecycleHeld, TheHeldFileItselfRefusesTheMove) {
    const std::int64_t before = bin_count();
    const os::Status st = os::recycle_path(log_);
    expect_refused_then_moved(log_, st, before);
}

TEST_F(OsRecycleHeld, AHeldFileAnywhereInsideRefusesTheMoveOfItsFolder) {
    const std::int64_t before = bin_count();
    const os::Status st = os::recycle_path(dir_);
#ifdef _WIN32
    if (st.ok())
        GTEST_SKIP() << "Wine's shell refuses a held file but moves a folder that holds one "
                        "to the trash all the same";
#endif
    expect_refused_then_moved(dir_, st, before);
}

TEST_F(OsRecycleBin, AMissingPathIsNotFound) {
    const std::int64_t before = bin_count();
    for (const char* path : {"D:\\no-such-folder", "D:\\no\\such\\folder"}) {
        SCOPED_TRACE(path);
        const os::Status st = os::recycle_path(path);
        EXPECT_FALSE(st);
        EXPECT_EQ(st.err, Err::not_found);
        EXPECT_FALSE(st.message.empty());
    }
    EXPECT_EQ(bin_count(), before);
}

TEST_F(OsRecycleBin, NeitherADriveRootNorTheBinItselfGoesIntoTheBin) {
    make_terminal("D:\\MT5-6");
    ASSERT_TRUE(os::recycle_path("D:\\MT5-6"));
    // The stand-in's bin is there now; Windows keeps its own elsewhere under Wine.
    machine().mkdir("D:\\$Recycle.Bin\\S-1-5-21\\$R1");
    const std::int64_t before = bin_count();
    for (const char* path : {"D:\\", "d:\\.", "D:/", "D:\\$Recycle.Bin", "d:\\$RECYCLE.BIN\\",
                             "D:\\$Recycle.Bin\\S-1-5-21", "D:\\$Recycle.Bin\\S-1-5-21\\$R1"}) {
        SCOPED_TRACE(path);
        const os::Status st = os::recycle_path(path);
        EXPECT_FALSE(st);
        EXPECT_EQ(st.err, Err::access_denied) << st.message;
        EXPECT_TRUE(os::is_dir(path));
    }
    EXPECT_TRUE(os::is_dir("D:\\$Recycle.Bin\\S-1-5-21\\$R1"));
    EXPECT_EQ(bin_count(), before);
}

// A terminal folder past the classic path length, as a deep terminal root gives it:
// everything the removal does to it reaches it (the Win32 side through the "\\?\"
// form).
TEST_F(OsRecycleBin, ADeepTerminalFolderIsReachedAndMovedWhole) {
    std::string dir = "D:\\交易";
    while (dir.size() < 250)
        dir += "\\a-rather-long-folder-name-for-the-terminals";
    dir += "\\MT5-7";
    ASSERT_GE(dir.size(), 260u);
    make_terminal(dir);
    const std::string log = dir + "\\MQL5\\Logs\\20240102.log";
    EXPECT_EQ(machine().read(log), "log\r\n");
    const auto entries = os::list_dir(dir);
    ASSERT_TRUE(entries) << entries.status().message;
    EXPECT_EQ(entries->size(), 3u);
    ASSERT_TRUE(os::set_readonly(log, true));
    EXPECT_EQ(os::is_readonly(log), std::optional<bool>(true));
    ASSERT_TRUE(os::set_readonly(log, false));
    EXPECT_FALSE(os::file_locked(log));

    const std::int64_t before = bin_count();
    const os::Status st = os::recycle_path(dir);
    ASSERT_TRUE(st) << st.message;
    EXPECT_FALSE(os::exists(dir));
    EXPECT_TRUE(os::is_dir(winpath::parent(dir)));
    EXPECT_EQ(bin_count(), before + 1);
}

#ifndef _WIN32

// What the stand-in's bin holds: item names and the records beside them.
std::vector<std::string> bin_names(char drive) {
    std::vector<std::string> names;
    const std::string bin = std::string(1, drive) + ":\\$Recycle.Bin";
    for (const os::DirEntry& e : os::list_dir(bin).value_or(std::vector<os::DirEntry>{}))
        names.push_back(e.name);
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(OsRecycleBin, EveryItemKeepsItsContentAndARecordOfItsOriginalPlace) {
    // Two folders of one name in quick succession must not meet in the bin.
    make_terminal("D:\\a\\MT5-3");
    make_terminal("D:\\b\\mt5-3");
    ASSERT_TRUE(os::recycle_path("d:\\A\\mt5-3"));
    ASSERT_TRUE(os::recycle_path("D:\\b\\mt5-3"));
    EXPECT_EQ(bin_count(), 2);

    std::vector<std::string> records;
    std::vector<std::string> items;
    for (const std::string& name : bin_names('D'))
        (name.rfind("$I", 0) == 0 ? records : items).push_back(name);
    ASSERT_EQ(items.size(), 2u);
    ASSERT_EQ(records.size(), 2u);

    std::vector<std::string> originals;
    for (std::size_t i = 0; i < 2; ++i) {
        // Item and record share the name after their prefix.
        EXPECT_EQ(items[i].substr(2), records[i].substr(2));
        const std::string record = machine().read("D:\\$Recycle.Bin\\" + records[i]);
        originals.push_back(record.substr(0, record.find('\n')));
        EXPECT_EQ(machine().read("D:\\$Recycle.Bin\\" + items[i] + "\\MQL5\\Logs\\20240102.log"), "log\r\n");
    }
    std::sort(originals.begin(), originals.end());
    // The stored names, not the case the caller typed.
    EXPECT_EQ(originals, (std::vector<std::string>{"D:\\a\\MT5-3", "D:\\b\\mt5-3"}));
}

// Other terminals of the machine run while one folder goes to the bin: their held logs
// match no file of the folder by device and inode, so the check for held files opens
// none of its files; a held file inside is found and refuses the move.
TEST_F(OsRecycleBin, OnlyFilesThatMatchALockAreTestedOneByOne) {
    make_terminal("D:\\MT5-8");
    const auto elsewhere = os::hold_file("D:\\MT5-8\\MQL5\\Logs\\20240102.log");
    ASSERT_NE(elsewhere, nullptr);
    make_terminal("D:\\MT5-7");
    for (int i = 0; i < 50; ++i)
        machine().write(
            "D:\\MT5-7\\MQL5\\Files\\f" + std::to_string(i % 5) + "\\" + std::to_string(i) + ".csv", "x");
    {
        const os::HeldCheckProbe probe;
        const os::Status st = os::recycle_path("D:\\MT5-7");
        ASSERT_TRUE(st) << st.message;
        EXPECT_FALSE(os::exists("D:\\MT5-7"));
        EXPECT_EQ(probe.files_tested(), 0u);
    }
    {
        const os::HeldCheckProbe probe;
        const os::Status st = os::recycle_path("D:\\MT5-8");
        EXPECT_EQ(st.err, Err::sharing_violation) << st.message;
        EXPECT_TRUE(os::is_file("D:\\MT5-8\\terminal64.exe"));
        EXPECT_EQ(probe.files_tested(), 1u);
    }
}

TEST_F(OsRecycleBin, AFileKeepsItsExtensionInTheBin) {
    machine().write("D:\\old\\common.ini", "x");
    ASSERT_TRUE(os::recycle_path("D:\\old\\common.ini"));
    const auto names = bin_names('D');
    ASSERT_EQ(names.size(), 2u);
    for (const std::string& name : names)
        EXPECT_EQ(name.substr(name.size() - 4), ".ini") << name;
}

TEST_F(OsRecycleBin, ASwitchedOffBinDeletesForGoodAndDoesNotGrow) {
    machine().write("D:\\$Recycle.Bin\\.disabled", "");
    make_terminal("D:\\MT5-4");
    const os::Status st = os::recycle_path("D:\\MT5-4");
    EXPECT_TRUE(st) << st.message;  // the system reports success here too
    EXPECT_FALSE(os::exists("D:\\MT5-4"));
    EXPECT_EQ(bin_count(), 0);
    EXPECT_EQ(bin_names('D'), std::vector<std::string>{".disabled"});
}

TEST_F(OsRecycleBin, EachDriveHasItsOwnBin) {
    machine().add_drive('E');
    make_terminal("E:\\MT5-5");
    ASSERT_TRUE(os::recycle_path("E:\\MT5-5"));
    EXPECT_EQ(os::recycle_bin_count("E:\\"), std::int64_t{1});
    EXPECT_EQ(bin_count(), 0);
    EXPECT_EQ(bin_names('D'), std::vector<std::string>{});

    // A drive the machine lacks has no bin to read.
    const auto missing = os::recycle_bin_count("Q:\\");
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.status().err, Err::not_found);
}

#endif

}  // namespace
}  // namespace krv
