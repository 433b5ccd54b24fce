// Files and folders through the OS layer, with Windows semantics: the same tests run
// against the stand-in and against the Win32 side.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "krv_core/os/files.h"
#include "krv_core/os/process.h"
#include "krv_core/os/save_temps.h"
#include "krv_core/os/system.h"
#include "tests/support/sleeper_path.h"
#include "tests/support/test_machine.h"
#include "tests/support/wait.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace krv {
namespace {

using os::Err;
using test::MachineTest;

std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const os::DirEntry& e : os::list_dir(folder).value_or(std::vector<os::DirEntry>{}))
        names.push_back(e.name);
    std::sort(names.begin(), names.end());
    return names;
}

using Names = std::vector<std::string>;

class OsFiles : public MachineTest {};

TEST_F(OsFiles, NamesMatchWithoutRegardToCase) {
    struct Case {
        const char* stored;
        const char* asked;
    };
    const Case cases[] = {
        {"D:\\MT5-1\\Config\\common.ini", "d:\\mt5-1\\CONFIG\\Common.INI"},
        {"D:\\Папка\\Файл.txt", "d:\\ПАПКА\\файл.TXT"},
        {"D:\\Ärger\\Übung.log", "D:\\äRGER\\üBUNG.LOG"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        machine().write(c.stored, "content");
        EXPECT_TRUE(os::exists(c.asked));
        EXPECT_TRUE(os::is_file(c.asked));
        EXPECT_EQ(os::read_file(c.asked), "content");

        // Writing under another case changes the one file, under its first name.
        ASSERT_TRUE(os::write_file(c.asked, "changed"));
        EXPECT_EQ(os::read_file(c.stored), "changed");
        const std::string folder = c.stored;
        const std::string name = folder.substr(folder.rfind('\\') + 1);
        EXPECT_EQ(names_in(folder.substr(0, folder.rfind('\\'))), Names{name});
    }
}

TEST_F(OsFiles, NewNamesKeepTheCaseGivenAndJoinExistingFolders) {
    ASSERT_TRUE(os::make_dirs("D:\\Data\\NewFolder"));
    ASSERT_TRUE(os::make_dirs("d:\\DATA\\newfolder\\Sub"));
    ASSERT_TRUE(os::write_file("d:\\data\\NEWFOLDER\\Sub\\MixedCase.Txt", "x"));

    EXPECT_EQ(names_in("D:\\"), Names{"Data"});
    EXPECT_EQ(names_in("D:\\Data"), Names{"NewFolder"});
    EXPECT_EQ(names_in("D:\\Data\\NewFolder\\Sub"), Names{"MixedCase.Txt"});
    EXPECT_TRUE(os::is_dir("D:\\DATA\\NEWFOLDER\\SUB"));
}

TEST_F(OsFiles, ListDirGivesEntriesWithTheirKind) {
    machine().write("D:\\T\\a.txt", "1");
    machine().write("D:\\T\\终端.log", "2");
    machine().mkdir("D:\\T\\MQL5\\logs");

    const auto entries = os::list_dir("d:\\t");
    ASSERT_TRUE(entries.has_value());
    std::vector<std::pair<std::string, bool>> got;
    for (const os::DirEntry& e : *entries)
        got.emplace_back(e.name, e.is_dir);
    std::sort(got.begin(), got.end());
    const std::vector<std::pair<std::string, bool>> want = {
        {"MQL5", true}, {"a.txt", false}, {"终端.log", false}};
    EXPECT_EQ(got, want);

    const auto empty = os::list_dir("D:\\T\\MQL5\\logs");
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());

    // A listing that fails says why, in the system's own words.
    for (const char* not_a_folder : {"D:\\missing", "D:\\T\\a.txt", "D:\\missing\\below"}) {
        SCOPED_TRACE(not_a_folder);
        const auto failed = os::list_dir(not_a_folder);
        ASSERT_FALSE(failed.has_value());
        EXPECT_EQ(failed.status().err, Err::not_found);
        EXPECT_FALSE(failed.status().message.empty());
    }
}

TEST_F(OsFiles, KindQueriesOnMissingAndExistingEntries) {
    machine().write("D:\\f.txt", "");
    machine().mkdir("D:\\dir");
    EXPECT_TRUE(os::is_file("D:\\f.txt"));
    EXPECT_FALSE(os::is_dir("D:\\f.txt"));
    EXPECT_TRUE(os::is_dir("D:\\dir"));
    EXPECT_FALSE(os::is_file("D:\\dir"));
    EXPECT_TRUE(os::is_dir("D:\\"));
    for (const char* missing : {"D:\\nothing", "D:\\nothing\\below", "D:\\f.txt\\below"}) {
        SCOPED_TRACE(missing);
        EXPECT_FALSE(os::exists(missing));
        EXPECT_FALSE(os::is_file(missing));
        EXPECT_FALSE(os::is_dir(missing));
        const auto read = os::read_file(missing);
        EXPECT_FALSE(read.has_value());
        EXPECT_EQ(read.status().err, Err::not_found) << read.status().message;
        EXPECT_FALSE(os::mtime(missing).has_value());
        EXPECT_FALSE(os::is_readonly(missing).has_value());
    }
    const auto folder_read = os::read_file("D:\\dir");
    EXPECT_FALSE(folder_read.has_value()) << "a folder is not read as a file";
    EXPECT_EQ(folder_read.status().err, Err::access_denied) << folder_read.status().message;
}

TEST_F(OsFiles, WriteTruncatesAppendCreatesAndExtends) {
    const std::string f = "D:\\w\\file.bin";
    machine().mkdir("D:\\w");
    const std::string binary("\xFF\xFE\0a\r\n", 6);
    ASSERT_TRUE(os::write_file(f, "a much longer first content"));
    ASSERT_TRUE(os::write_file(f, binary));
    EXPECT_EQ(os::read_file(f), binary);

    ASSERT_TRUE(os::append_file("D:\\w\\cmd.txt", "one\r\n"));
    ASSERT_TRUE(os::append_file("D:\\W\\CMD.TXT", "two\r\n"));
    EXPECT_EQ(os::read_file("D:\\w\\cmd.txt"), "one\r\ntwo\r\n");

    ASSERT_TRUE(os::write_file(f, ""));
    EXPECT_EQ(os::read_file(f), "");
}

TEST_F(OsFiles, WritesIntoAMissingFolderFailAndCreateNothing) {
    const os::Status w = os::write_file("D:\\no\\such\\file.txt", "x");
    EXPECT_EQ(w.err, Err::not_found) << w.message;
    EXPECT_FALSE(os::write_file_atomic("D:\\no\\file.txt", "x"));
    EXPECT_FALSE(os::append_file("D:\\no\\file.txt", "x"));
    EXPECT_FALSE(os::exists("D:\\no"));
    EXPECT_FALSE(os::make_dirs("Q:\\x"));  // no such drive
}

TEST_F(OsFiles, AtomicWriteReplacesAndLeavesNothingBeside) {
    const std::string f = "D:\\cfg\\config.json";
    machine().write(f, "old");
    ASSERT_TRUE(os::write_file_atomic("d:\\CFG\\Config.json", "new"));
    EXPECT_EQ(os::read_file(f), "new");
    ASSERT_TRUE(os::write_file_atomic("D:\\cfg\\terminals.ini", "fresh"));
    EXPECT_EQ(os::read_file("D:\\cfg\\terminals.ini"), "fresh");
    EXPECT_EQ(names_in("D:\\cfg"), (Names{"config.json", "terminals.ini"}));
}

// A save killed half-way leaves its temporary file beside the target; the next save of
// that target clears those of processes that no longer run, and nothing else.
class OsAtomicTemps : public MachineTest {
protected:
    void TearDown() override {
        if (live_ != 0 && os::process_alive(live_)) {
            EXPECT_TRUE(os::end_process(live_));
        }
        MachineTest::TearDown();
    }

    // A process that runs until the test ends.
    std::uint32_t live_process() {
        const auto pid = os::start_process(test::sleeper_path(), {}, os::SHOW_MINIMIZED);
        EXPECT_TRUE(pid.has_value()) << pid.status().message;
        live_ = pid.value_or(0);
        return live_;
    }

    // The id of a process that has ended.
    static std::uint32_t ended_process() {
        const auto pid = os::start_process(test::sleeper_path(), {"--exit"}, os::SHOW_MINIMIZED);
        EXPECT_TRUE(pid.has_value()) << pid.status().message;
        KRV_EXPECT_EVENTUALLY(!os::process_alive(pid.value_or(0)));
        return pid.value_or(0);
    }

private:
    std::uint32_t live_ = 0;
};

TEST_F(OsAtomicTemps, TheNextSaveRemovesThoseOfEndedProcessesOnly) {
    const std::uint32_t ended = ended_process();
    const std::uint32_t live = live_process();
    const std::string dead = std::to_string(ended);
    // Named as the save itself names them; the letter case of the target's name aside.
    const std::string stale[] = {
        os::save_temps::temp_name("config.json", ended, 0),
        os::save_temps::temp_name("CONFIG.JSON", ended, 3),
    };
    const std::string kept[] = {
        os::save_temps::temp_name("config.json", live, 0),     // a save still under way
        os::save_temps::temp_name("terminals.ini", ended, 0),  // another target's
        ".config.json." + dead + ".0.tmp",                     // not the save's own form
        ".config.json.x" + dead + ".0.0.tmp",
        "config.json." + dead + ".0.0.tmp",
        ".config.json." + dead + ".0.0.tmp.bak",
        ".config.json.99999999999.0.0.tmp",  // no process id at all
    };
    for (const std::string& name : stale)
        machine().write("D:\\cfg\\" + name, "half a save");
    for (const std::string& name : kept)
        machine().write("D:\\cfg\\" + name, "not a leftover");
    const std::string folder = os::save_temps::temp_name("config.json", ended, 9);  // never a file
    machine().mkdir("D:\\cfg\\" + folder);

    ASSERT_TRUE(os::write_file_atomic("D:\\cfg\\config.json", "saved"));
    EXPECT_EQ(os::read_file("D:\\cfg\\config.json"), "saved");
    Names want(std::begin(kept), std::end(kept));
    want.insert(want.end(), {"config.json", folder});
    std::sort(want.begin(), want.end());
    EXPECT_EQ(names_in("D:\\cfg"), want);
}

TEST_F(OsFiles, AtomicWriteRefusesAReadOnlyTargetAndLeavesItWhole) {
    const std::string f = "D:\\cfg\\config.json";
    machine().write(f, "keep me");
    ASSERT_TRUE(os::set_readonly(f, true));

    const os::Status s = os::write_file_atomic(f, "replacement");
    EXPECT_EQ(s.err, Err::access_denied) << s.message;
    EXPECT_EQ(os::read_file(f), "keep me");
    EXPECT_EQ(os::is_readonly(f), true);
    EXPECT_EQ(names_in("D:\\cfg"), Names{"config.json"});
}

TEST_F(OsFiles, MakeDirsCreatesParentsAndAcceptsAnExistingFolder) {
    ASSERT_TRUE(os::make_dirs("D:\\a\\b\\c"));
    EXPECT_TRUE(os::is_dir("D:\\a\\b\\c"));
    EXPECT_TRUE(os::make_dirs("D:\\a\\b\\c"));
    EXPECT_TRUE(os::make_dirs("D:\\"));
    machine().write("D:\\a\\file", "x");
    EXPECT_FALSE(os::make_dirs("D:\\a\\file"));
    EXPECT_FALSE(os::make_dirs("D:\\a\\file\\below"));
    EXPECT_EQ(os::read_file("D:\\a\\file"), "x");
}

TEST_F(OsFiles, RemovingFilesAndFolders) {
    machine().write("D:\\r\\sub\\deep\\x.txt", "x");
    machine().write("D:\\r\\ro.txt", "ro");
    ASSERT_TRUE(os::set_readonly("D:\\r\\ro.txt", true));

    EXPECT_EQ(os::remove_file("D:\\r\\missing.txt").err, Err::not_found);
    EXPECT_FALSE(os::remove_file("D:\\r\\sub"));  // a folder is not a file
    EXPECT_EQ(os::remove_dir("D:\\r\\sub").err, Err::not_empty);
    EXPECT_TRUE(os::is_dir("D:\\r\\sub\\deep"));

    ASSERT_TRUE(os::remove_file("D:\\R\\SUB\\DEEP\\X.TXT"));
    ASSERT_TRUE(os::remove_dir("D:\\r\\sub\\deep"));
    EXPECT_EQ(names_in("D:\\r\\sub"), Names{});

    // The whole tree goes, read-only files included.
    ASSERT_TRUE(os::set_readonly("D:\\r\\sub", true));
    ASSERT_TRUE(os::remove_tree("d:\\R"));
    EXPECT_FALSE(os::exists("D:\\r"));
    EXPECT_TRUE(os::is_dir("D:\\"));
    EXPECT_FALSE(os::remove_tree("D:\\r"));
}

TEST_F(OsFiles, RenameRefusesOrReplacesAnExistingTarget) {
    machine().write("D:\\m\\a.txt", "A");
    machine().write("D:\\m\\b.txt", "B");

    const os::Status refused = os::rename_path("D:\\m\\a.txt", "D:\\m\\B.TXT", false);
    EXPECT_EQ(refused.err, Err::already_exists) << refused.message;
    EXPECT_EQ(os::read_file("D:\\m\\a.txt"), "A");
    EXPECT_EQ(os::read_file("D:\\m\\b.txt"), "B");

    ASSERT_TRUE(os::rename_path("D:\\m\\a.txt", "D:\\m\\b.txt", true));
    EXPECT_FALSE(os::exists("D:\\m\\a.txt"));
    EXPECT_EQ(os::read_file("D:\\m\\b.txt"), "A");

    EXPECT_EQ(os::rename_path("D:\\m\\gone.txt", "D:\\m\\c.txt", false).err, Err::not_found);
}

TEST_F(OsFiles, RenameMovesFoldersAndChangesTheLetterCase) {
    machine().write("D:\\MT5-3\\terminal64.exe", "exe");
    ASSERT_TRUE(os::rename_path("D:\\MT5-3", "D:\\Trash-3", false));
    EXPECT_EQ(os::read_file("D:\\Trash-3\\terminal64.exe"), "exe");
    EXPECT_FALSE(os::exists("D:\\MT5-3"));

    ASSERT_TRUE(os::rename_path("D:\\Trash-3\\terminal64.exe", "D:\\Trash-3\\Terminal64.EXE", false));
    EXPECT_EQ(names_in("D:\\Trash-3"), Names{"Terminal64.EXE"});
    EXPECT_EQ(os::read_file("D:\\Trash-3\\terminal64.exe"), "exe");
}

TEST_F(OsFiles, CopyKeepsContentTimeAndReadOnlyAttribute) {
    const std::string from = "D:\\src\\terminal64.exe";
    const std::string binary("MZ\0\x90\xFF", 5);
    machine().write(from, binary);
    const double stamp = 1700000000.0;  // 2023-11-14, whole seconds: every file system keeps them
    ASSERT_TRUE(os::set_mtime(from, stamp));
    ASSERT_TRUE(os::set_readonly(from, true));
    machine().mkdir("D:\\dst");

    ASSERT_TRUE(os::copy_file(from, "D:\\dst\\terminal64.exe"));
    EXPECT_EQ(os::read_file("D:\\dst\\terminal64.exe"), binary);
    EXPECT_EQ(os::mtime("D:\\dst\\terminal64.exe"), stamp);
    EXPECT_EQ(os::is_readonly("D:\\dst\\terminal64.exe"), true);

    // A writable source makes a writable copy, replacing an existing file.
    machine().write("D:\\src\\b.txt", "new");
    machine().write("D:\\dst\\b.txt", "old and longer");
    ASSERT_TRUE(os::copy_file("D:\\src\\b.txt", "D:\\dst\\b.txt"));
    EXPECT_EQ(os::read_file("D:\\dst\\b.txt"), "new");
    EXPECT_EQ(os::is_readonly("D:\\dst\\b.txt"), false);
}

TEST_F(OsFiles, CopyFailuresLeaveTheTargetWhole) {
    machine().write("D:\\c\\src.txt", "source");
    machine().write("D:\\c\\ro.txt", "read-only target");
    ASSERT_TRUE(os::set_readonly("D:\\c\\ro.txt", true));

    EXPECT_EQ(os::copy_file("D:\\c\\src.txt", "D:\\c\\ro.txt").err, Err::access_denied);
    EXPECT_EQ(os::read_file("D:\\c\\ro.txt"), "read-only target");

    EXPECT_FALSE(os::copy_file("D:\\c\\src.txt", "D:\\C\\SRC.TXT"));  // onto itself
    EXPECT_EQ(os::read_file("D:\\c\\src.txt"), "source");

    EXPECT_FALSE(os::copy_file("D:\\c\\missing.txt", "D:\\c\\new.txt"));
    EXPECT_FALSE(os::exists("D:\\c\\new.txt"));
    EXPECT_FALSE(os::copy_file("D:\\c\\src.txt", "D:\\c\\no\\such\\folder.txt"));
}

TEST_F(OsFiles, CopyGivesTheBytesOfFilesOfEverySize) {
    // Empty, one byte, more than one buffer of the plain way, several of them.
    for (const std::size_t size :
         {std::size_t{0}, std::size_t{1}, std::size_t{300 * 1024 + 7}, std::size_t{3 * 1024 * 1024 + 1}}) {
        SCOPED_TRACE(size);
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>((i * 131) % 251);
        machine().write("D:\\src\\data.bin", bytes);
        const auto copied = os::copy_file_bytes("D:\\src\\data.bin", "D:\\dst\\data.bin");
        if (!os::is_dir("D:\\dst")) {
            EXPECT_FALSE(copied) << "no folder to copy into";
            machine().mkdir("D:\\dst");
            continue;
        }
        ASSERT_TRUE(copied) << copied.status().message;
        EXPECT_EQ(*copied, size);
        EXPECT_EQ(os::read_file("D:\\dst\\data.bin"), bytes);
    }
}

TEST_F(OsFiles, CopyBetweenDrivesOnOtherFileSystems) {
    // Z: is the host's own root on both legs; its /dev/shm lies on a file system of its
    // own, where the kernel cannot copy into the machine's drives itself.
    const std::string shm = "Z:\\dev\\shm";
    if (!os::is_dir(shm))
        GTEST_SKIP() << "this host has no /dev/shm";
    // Named at random: other test runs may share the host.
    const std::string from = shm + "\\krv-copy-" + std::to_string(std::random_device{}()) + ".bin";
    const std::string bytes(700 * 1024, 'k');
    ASSERT_TRUE(os::write_file(from, bytes));
    ASSERT_TRUE(os::set_mtime(from, 1700000000.0));
    machine().mkdir("D:\\dst");
    const auto copied = os::copy_file_bytes(from, "D:\\dst\\k.bin");
    EXPECT_TRUE(os::remove_file(from));
    ASSERT_TRUE(copied) << copied.status().message;
    EXPECT_EQ(*copied, bytes.size());
    EXPECT_EQ(os::read_file("D:\\dst\\k.bin"), bytes);
    EXPECT_EQ(os::mtime("D:\\dst\\k.bin"), 1700000000.0);
}

#ifndef _WIN32
// A host folder can hold a named pipe, which Windows has no file for; a copy that opened
// it to read would wait for a writer for ever.
TEST_F(OsFiles, APipeIsNoFileToCopy) {
    machine().mkdir("D:\\src");
    machine().mkdir("D:\\dst");
    ASSERT_EQ(::mkfifo(machine().native_path("D:\\src\\pipe").c_str(), 0644), 0);
    const os::Status refused = os::copy_file("D:\\src\\pipe", "D:\\dst\\pipe");
    EXPECT_EQ(refused.err, Err::access_denied) << refused.message;
    EXPECT_FALSE(os::exists("D:\\dst\\pipe"));
}
#endif

TEST_F(OsFiles, ModificationTimeFollowsWritesAndCanBeSet) {
    machine().write("D:\\t.txt", "x");
    const auto written = os::mtime("D:\\t.txt");
    ASSERT_TRUE(written.has_value());
    // The file's clock and the wall clock are the same clock in the same unit.
    EXPECT_NEAR(*written, os::now(), 60.0);

    for (double stamp : {0.0, 86400.0 * 365, 1700000000.0, 1700000000.5}) {
        SCOPED_TRACE(stamp);
        ASSERT_TRUE(os::set_mtime("D:\\T.TXT", stamp));
        EXPECT_NEAR(*os::mtime("D:\\t.txt"), stamp, 1e-6);
    }
    EXPECT_FALSE(os::set_mtime("D:\\missing.txt", 1.0));
}

TEST_F(OsFiles, ReadOnlyAttributeRoundTrip) {
    machine().write("D:\\ro.txt", "x");
    EXPECT_EQ(os::is_readonly("D:\\ro.txt"), false);
    ASSERT_TRUE(os::set_readonly("D:\\ro.txt", true));
    EXPECT_EQ(os::is_readonly("d:\\RO.TXT"), true);
    EXPECT_EQ(os::read_file("D:\\ro.txt"), "x");  // still readable
    ASSERT_TRUE(os::set_readonly("D:\\ro.txt", false));
    EXPECT_EQ(os::is_readonly("D:\\ro.txt"), false);
    ASSERT_TRUE(os::write_file("D:\\ro.txt", "y"));
    EXPECT_FALSE(os::set_readonly("D:\\missing.txt", true));
}

TEST_F(OsFiles, DrivesOfTheMachine) {
    EXPECT_TRUE(os::drive_exists('C'));
    EXPECT_TRUE(os::drive_exists('d'));
    EXPECT_FALSE(os::drive_exists('Q'));
    EXPECT_FALSE(os::exists("Q:\\"));
}

TEST_F(OsFiles, DrivesComeAndGo) {
    KRV_REQUIRE_DRIVE_CONTROL();
    EXPECT_FALSE(os::drive_exists('E'));
    machine().add_drive('E');
    EXPECT_TRUE(os::drive_exists('e'));
    machine().write("E:\\MT5-9\\terminal64.exe", "x");
    EXPECT_TRUE(os::is_file("e:\\mt5-9\\TERMINAL64.EXE"));
    machine().remove_drive('E');
    EXPECT_FALSE(os::drive_exists('E'));
    EXPECT_FALSE(os::exists("E:\\MT5-9"));
}

// A running terminal holds its current log so that nobody else can write it.
class OsFileLocks : public MachineTest {
protected:
    const std::string log = "D:\\MT5-1\\MQL5\\logs\\20240102.log";
    void SetUp() override {
        MachineTest::SetUp();
        machine().write(log, "first\r\n");
    }
};

TEST_F(OsFileLocks, AHeldFileIsLockedUntilReleased) {
    EXPECT_FALSE(os::file_locked(log));
    {
        auto held = os::hold_file(log);
        ASSERT_NE(held, nullptr);
        EXPECT_TRUE(os::file_locked(log));
        EXPECT_TRUE(os::file_locked("d:\\mt5-1\\mql5\\LOGS\\20240102.LOG"));
        ASSERT_TRUE(held->append("second\r\n"));
        // Others may still read it.
        EXPECT_EQ(os::read_file(log), "first\r\nsecond\r\n");
        EXPECT_EQ(os::hold_file(log), nullptr);  // one holder at a time
    }
    EXPECT_FALSE(os::file_locked(log));
    EXPECT_EQ(os::read_file(log), "first\r\nsecond\r\n");
}

TEST_F(OsFileLocks, HoldCreatesAMissingFile) {
    const std::string fresh = "D:\\MT5-1\\MQL5\\logs\\20240103.log";
    auto held = os::hold_file(fresh);
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(os::is_file(fresh));
    EXPECT_TRUE(os::file_locked(fresh));
    EXPECT_EQ(os::hold_file("D:\\no\\such\\folder\\x.log"), nullptr);
}

TEST_F(OsFileLocks, AHeldFileRefusesChanges) {
    auto held = os::hold_file(log);
    ASSERT_NE(held, nullptr);
    const std::string other = "D:\\MT5-1\\other.txt";
    machine().write(other, "other");

    // Opening the file itself meets the holder's sharing and says so; replacing it by
    // name may be refused as access denied instead, as Windows does for a file in use.
    struct Case {
        const char* what;
        os::Status status;
        bool opens_the_file;
    };
    const Case cases[] = {
        {"write", os::write_file(log, "x"), true},
        {"append", os::append_file(log, "x"), true},
        {"replace by copy", os::copy_file(other, log), true},
        {"remove", os::remove_file(log), true},
        {"rename away", os::rename_path(log, "D:\\MT5-1\\moved.log", false), true},
        {"atomic write", os::write_file_atomic(log, "x"), false},
        {"replace by rename", os::rename_path(other, log, true), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.opens_the_file)
            EXPECT_EQ(c.status.err, Err::sharing_violation) << c.status.message;
        else
            EXPECT_TRUE(c.status.err == Err::sharing_violation || c.status.err == Err::access_denied)
                << c.status.message;
    }
    EXPECT_FALSE(os::exists("D:\\MT5-1\\moved.log"));
    EXPECT_EQ(os::read_file(log), "first\r\n");
    EXPECT_EQ(os::read_file(other), "other");
}

TEST_F(OsFileLocks, AHeldFileCannotBeCopiedUntilReleased) {
    // A copy reads without sharing writing, which the holder's open does not allow.
    const std::string copy = "D:\\backup\\20240102.log";
    machine().mkdir("D:\\backup");
    {
        auto held = os::hold_file(log);
        ASSERT_NE(held, nullptr);
        const os::Status refused = os::copy_file(log, copy);
        EXPECT_EQ(refused.err, Err::sharing_violation) << refused.message;
        EXPECT_FALSE(refused.message.empty());
        EXPECT_FALSE(os::exists(copy)) << "nothing begun under the target's name";
        EXPECT_EQ(os::copy_file_bytes(log, copy).status().err, Err::sharing_violation);
        EXPECT_EQ(os::read_file(log), "first\r\n") << "reading it is still allowed";
    }
    ASSERT_TRUE(os::copy_file(log, copy));
    EXPECT_EQ(os::read_file(copy), "first\r\n");
}

TEST_F(OsFileLocks, ReadOnlyFilesCountAsLockedMissingOnesDoNot) {
    ASSERT_TRUE(os::set_readonly(log, true));
    EXPECT_TRUE(os::file_locked(log));
    ASSERT_TRUE(os::set_readonly(log, false));
    EXPECT_FALSE(os::file_locked(log));

    EXPECT_FALSE(os::file_locked("D:\\MT5-1\\MQL5\\logs\\missing.log"));
    EXPECT_FALSE(os::file_locked("D:\\MT5-1\\MQL5\\logs"));  // a folder
    EXPECT_FALSE(os::file_locked("Q:\\x.log"));
}

TEST_F(OsFiles, NonAsciiNamesInTheApplicationFolder) {
    const std::string f = machine().app_dir() + "\\resource\\KorvelPro9客户.ex5";
    machine().write(f, "ex5");
    EXPECT_EQ(os::read_file(f), "ex5");
    EXPECT_EQ(names_in(machine().app_dir() + "\\resource"), Names{"KorvelPro9客户.ex5"});
    ASSERT_TRUE(os::copy_file(f, machine().app_dir() + "\\副本.ex5"));
    EXPECT_EQ(os::read_file(machine().app_dir() + "\\副本.ex5"), "ex5");
}

}  // namespace
}  // namespace krv
