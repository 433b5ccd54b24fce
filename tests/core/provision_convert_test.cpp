// Turning an installed terminal into a portable one: what the new folder holds, what
// happens to the old folders, the ledger row and terminals.ini, and what a failure or a
// stop leaves behind.

#include "krv_core/provisioning/conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "krv_core/base/terminal_files.h"
#include "krv_core/base/winpath.h"
#include "krv_core/discovery/installed.h"
#include "krv_core/discovery/scan.h"
#include "krv_core/expert/placement.h"
#include "krv_core/os/files.h"
#include "krv_core/provisioning/copy_tree.h"
#include "krv_core/provisioning/launch.h"
#include "krv_core/provisioning/progress.h"
#include "krv_core/records/registry.h"
#include "krv_core/text/case.h"
#include "krv_core/text/encoding.h"
#include "standin/machine_builder.h"
#include "tests/core/provision_fixture.h"
#include "tests/core/result_compare.h"
#include "tests/support/wait.h"

namespace krv {
namespace {

using test::ProvisionTest;
using test::StepRecorder;
using test::tree_of;

constexpr const char* FOUR_PROGRAM_DIR = "C:\\Program Files\\MetaTrader 5 Four";
constexpr const char* TARGET = "D:\\MT5-4";
constexpr const char* SHIPPED_EX5 = "EX5 shipped Korvel expert";
constexpr const char* MOVED_NAME = "terminal64.exe.krv_moved";
// The old terminal's allow-list: https://korvel.example as the terminal stores it.
constexpr const char* OLD_URL = "68747470733A2F2F6B6F7276656C2E6578616D706C65";

std::string utf16(std::string_view text) {
    return text::encode(text, text::Encoding::utf16le);
}

std::string decoded(const std::string& path) {
    const auto bytes = os::read_file(path);
    return bytes ? text::decode_lenient(*bytes).text : std::string();
}

class ConvertTest : public ProvisionTest {
protected:
    void SetUp() override {
        ProvisionTest::SetUp();
        machine().write(winpath::join(machine().app_dir(), RESOURCE_DIR, EX5_NAME), SHIPPED_EX5);
    }

    // Installed terminal number 4, not the main one, with what a terminal in use holds:
    // the user's experts and chart profiles, history, logs, a remembered login, an
    // allow-list, the experts' runtime files and the files that belong to this machine's
    // accounts. Its program is a placeholder: conversion never starts it.
    standin::InstalledTerminal install_four() {
        standin::TerminalSpec wanted = placeholder_spec();
        wanted.login = 5004;
        const standin::InstalledTerminal four = standin::install_terminal(FOUR_PROGRAM_DIR, wanted);
        const std::string& d = four.data_dir;
        standin::add_chart(d, "MyGrid", "XAUUSD", "chart01.chr", "MyProfile");
        machine().write(winpath::join(d, EXPERTS_DIR, "MyGrid.mq5"), "// the user's own source");
        machine().write(winpath::join(d, "bases\\Korvel-Demo\\history\\XAUUSD\\2024.hcc"), "history");
        machine().write(winpath::join(d, LOGS_DIR, "20240101.log"), utf16("old journal"));
        machine().write(winpath::join(d, "logs\\20240101.log"), utf16("old terminal journal"));
        machine().write(winpath::join(d, COMMON_INI),
                        utf16("[Common]\r\nLogin=5004\r\nServer=Korvel-Demo\r\nProxyEnable=0\r\n\r\n"
                              "[Experts]\r\nAllowDllImport=0\r\nWebRequest=1\r\nWebRequestUrl=" +
                              std::string(OLD_URL) + "\r\n"));
        // The account files of this machine, at several depths and as a folder too.
        for (const char* name : {"Config\\accounts.dat", "Config\\servers.dat", "Config\\observe_login.ini",
                                 "community.ini", "MQL5\\Experts\\experts.dat",
                                 "MQL5\\Files\\Sub\\ORIGIN.TXT", "MQL5\\Profiles\\Servers.dat\\inside.txt"})
            machine().write(winpath::join(d, name), "machine bound");
        // The experts' channel and settings files of the old terminal, and files that stay.
        for (const char* name : {"krv_status.txt", "krv_cmd.txt", "control_command.json", "mt_status.json",
                                 "old.chr", "Grid_Ini.dat", "trades.csv", "notes_ini.dat", "Sub\\deep.chr"})
            machine().write(winpath::join(d, FILES_DIR, name), name);
        return four;
    }

    Account& add_four_row(const standin::InstalledTerminal& four) {
        Account& row = add_row(4, four.data_dir, four.exe, false);
        row.name = "four";
        row.login = "5004";
        row.server = "Korvel-Demo";
        return row;
    }

    // terminals.ini as the synchronisation leaves it: the main data folder 1, the
    // installed data folder 4.
    void register_numbers(const std::string& main_data, const std::string& four_data) {
        TermIndexMap map;
        map.set(norm_key(main_data), 1);
        map.set(norm_key(four_data), 4);
        ASSERT_TRUE(save_term_indexes(map));
    }

    static std::optional<int> number_of(const std::string& dir) {
        const TermIndexMap map = load_term_indexes();
        const int* n = map.find(norm_key(dir));
        return n ? std::optional<int>(*n) : std::nullopt;
    }
};

TEST_F(ConvertTest, NewFolderKeepsTheTerminalsOwnFilesCleaned) {
    const auto four = install_four();
    const std::string program = machine().read(four.exe);
    Account& row = add_four_row(four);
    // The files the copy takes: all but those of the machine's accounts.
    std::uint64_t copied = 0;
    for (const std::string& entry : tree_of(four.data_dir)) {
        const std::string name = text::to_lower(winpath::file_name(entry));
        const bool excluded =
            std::find(FULL_COPY_EXCLUDE.begin(), FULL_COPY_EXCLUDE.end(), name) != FULL_COPY_EXCLUDE.end() ||
            entry.find("Servers.dat\\") != std::string::npos;
        if (!excluded && os::is_file(winpath::join(four.data_dir, entry)))
            ++copied;
    }
    StepRecorder sink;

    EXPECT_EQ(convert_installed_to_portable(cfg_, 4, &sink), (Result{true, "已转便携"}));

    // The user's experts, profiles, history and logs came along, with the shipped expert.
    for (const char* kept :
         {"MQL5\\Experts\\MyGrid.ex5", "MQL5\\Experts\\MyGrid.mq5",
          "MQL5\\Profiles\\Charts\\MyProfile\\chart01.chr", "bases\\Korvel-Demo\\history\\XAUUSD\\2024.hcc",
          "MQL5\\logs\\20240101.log", "logs\\20240101.log", "Config\\terminal.ini"})
        EXPECT_EQ(machine().read(winpath::join(TARGET, kept)),
                  machine().read(winpath::join(four.data_dir, kept)))
            << kept;
    EXPECT_EQ(machine().read(winpath::join(TARGET, EXPERTS_DIR, EX5_NAME)), SHIPPED_EX5);
    EXPECT_EQ(machine().read(winpath::join(TARGET, TERM_EXE)), program);

    for (const std::string& entry : tree_of(TARGET)) {
        const std::string name = text::to_lower(winpath::file_name(entry));
        for (std::string_view excluded : FULL_COPY_EXCLUDE)
            EXPECT_NE(name, excluded) << entry;
    }

    // No remembered login; the old allow-list, not the built-in one.
    const std::string ini = decoded(winpath::join(TARGET, COMMON_INI));
    const std::string lower = text::to_lower(ini);
    EXPECT_EQ(lower.find("login="), std::string::npos) << ini;
    EXPECT_EQ(lower.find("server="), std::string::npos) << ini;
    EXPECT_NE(ini.find("ProxyEnable=0"), std::string::npos) << ini;
    const auto pairs = read_ini_pairs(winpath::join(TARGET, COMMON_INI), {WEBREQUEST_URL_KEY});
    EXPECT_EQ(pairs, (std::map<std::string, std::string>{{std::string(WEBREQUEST_URL_KEY), OLD_URL}})) << ini;

    // The experts' runtime files of the old terminal went; the rest of MQL5\Files stayed.
    for (const char* gone : {"krv_status.txt", "krv_cmd.txt", "control_command.json", "mt_status.json",
                             "old.chr", "Grid_Ini.dat"})
        EXPECT_FALSE(os::exists(winpath::join(TARGET, FILES_DIR, gone))) << gone;
    for (const char* stays : {"trades.csv", "notes_ini.dat", "Sub\\deep.chr"})
        EXPECT_EQ(machine().read(winpath::join(TARGET, FILES_DIR, stays)), stays);

    // The user heard of every step, with the files of the copy counted.
    EXPECT_EQ(sink.step_texts(),
              (std::vector<std::string>{"复制数据目录", "清理登录信息和残留文件", "写入网页白名单",
                                        "放入Korvel EA", "复制终端主程序", "标记旧目录", "登记终端编号"}));
    EXPECT_EQ(sink.count_of("复制数据目录").entries, copied);
    EXPECT_EQ(sink.count_of("复制终端主程序").entries, 1u);

    EXPECT_EQ(row.name, "four") << "only the folder, program and kind change";
    EXPECT_EQ(row.login, "5004");
}

TEST_F(ConvertTest, OldFoldersAreRetiredAndTheNumberMovesWithTheTerminal) {
    const auto main = install_main();
    const auto four = install_four();
    const std::string program = machine().read(four.exe);
    add_row(1, main.data_dir, main.exe, false);
    add_four_row(four);
    register_numbers(main.data_dir, four.data_dir);

    EXPECT_EQ(convert_installed_to_portable(cfg_, 4), (Result{true, "已转便携"}));

    const Account& row = *acct_by_index(cfg_, 4);
    EXPECT_EQ(row.term_dir, TARGET);
    EXPECT_EQ(row.term_exe, winpath::join(TARGET, TERM_EXE));
    EXPECT_TRUE(row.portable);

    EXPECT_TRUE(is_disabled(four.data_dir));
    EXPECT_TRUE(is_disabled(four.program_dir));
    EXPECT_FALSE(os::exists(four.exe));
    EXPECT_EQ(machine().read(winpath::join(four.program_dir, MOVED_NAME)), program);
    EXPECT_FALSE(is_disabled(main.data_dir));
    EXPECT_FALSE(is_disabled(main.program_dir));

    EXPECT_EQ(number_of(TARGET), 4);
    EXPECT_EQ(number_of(four.data_dir), std::nullopt);
    EXPECT_EQ(number_of(main.data_dir), 1);
    EXPECT_EQ(load_term_indexes().size(), 2u);

    // The next scan finds the terminal in its new folder only, where its number waits.
    std::vector<std::string> found;
    for (const ScannedTerminal& t : scan_terminals(&cfg_))
        found.push_back(norm_key(t.dir));
    EXPECT_EQ(found, (std::vector<std::string>{norm_key(main.data_dir), norm_key(TARGET)}));
}

TEST_F(ConvertTest, TargetHoldingTheProgramIsAdoptedAsItStands) {
    const auto four = install_four();
    add_four_row(four);
    machine().write(winpath::join(TARGET, TERM_EXE), "MZ earlier copy");
    // A number held twice by hand: every entry of 4 goes.
    TermIndexMap map;
    map.set(norm_key(four.data_dir), 4);
    map.set(norm_key("D:\\Old\\Four"), 4);
    ASSERT_TRUE(save_term_indexes(map));

    EXPECT_EQ(convert_installed_to_portable(cfg_, 4), (Result{true, "已是便携"}));

    EXPECT_EQ(acct_by_index(cfg_, 4)->term_dir, TARGET);
    EXPECT_EQ(acct_by_index(cfg_, 4)->term_exe, winpath::join(TARGET, TERM_EXE));
    EXPECT_TRUE(acct_by_index(cfg_, 4)->portable);
    EXPECT_EQ(number_of(TARGET), 4);
    EXPECT_EQ(load_term_indexes().size(), 1u);

    EXPECT_EQ(tree_of(TARGET), std::vector<std::string>{std::string(TERM_EXE)}) << "nothing is copied";
    EXPECT_EQ(machine().read(winpath::join(TARGET, TERM_EXE)), "MZ earlier copy");
    EXPECT_FALSE(is_disabled(four.data_dir));
    EXPECT_FALSE(is_disabled(four.program_dir));
    EXPECT_TRUE(os::is_file(four.exe));
}

// MT5-4 belongs to another terminal (a hand-made folder numbered 3 in the scan's order):
// the conversion neither takes it over nor fills it, goes to a folder of its own, keeps
// number 4 and says which folder it took. Each way of knowing the other terminal counts.
enum Known { by_ledger = 1, by_index = 2, inside = 4 };
struct HeldTarget {
    const char* what;
    int known;
    bool whole;  // the folder holds terminal64.exe
};
const HeldTarget HELD_TARGETS[] = {
    {"numbered 3 in the ledger and in terminals.ini", by_ledger | by_index, true},
    {"numbered 3 in terminals.ini only", by_index, true},
    {"a row of terminal 3 only", by_ledger, true},
    {"numbered 3, not a whole terminal yet", by_index, false},
    {"a terminal the scan finds inside it", inside, false},
};

class ConvertHeldTargetTest : public ConvertTest, public testing::WithParamInterface<HeldTarget> {};

TEST_P(ConvertHeldTargetTest, AFolderOfAnotherTerminalIsNeverTakenOver) {
    const HeldTarget& c = GetParam();
    const auto four = install_four();
    add_four_row(four);
    if (c.whole)
        static_cast<void>(standin::make_portable_terminal(TARGET, placeholder_spec()));
    if (c.known & inside)
        static_cast<void>(
            standin::make_portable_terminal(std::string(TARGET) + "\\Copy", placeholder_spec()));
    machine().write(winpath::join(TARGET, "Config", "common.ini"), "[Common]\r\nLogin=51000003\r\n");
    if (c.known & by_ledger)
        add_row(3, TARGET, winpath::join(TARGET, TERM_EXE), true);
    TermIndexMap map;
    map.set(norm_key(four.data_dir), 4);
    if (c.known & by_index)
        map.set(norm_key(TARGET), 3);
    ASSERT_TRUE(save_term_indexes(map));

    const std::string own = std::string(TARGET) + "-2";
    const Result r = convert_installed_to_portable(cfg_, 4);
    EXPECT_EQ(r, (Result{true, "已转便携\n⚠ " + std::string(TARGET) + " 已属于其他终端，本终端改用 " + own}));

    EXPECT_EQ(acct_by_index(cfg_, 4)->term_dir, own);
    EXPECT_TRUE(os::is_file(winpath::join(own, TERM_EXE)));
    EXPECT_TRUE(os::is_file(winpath::join(own, EXPERTS_DIR, "MyGrid.mq5"))) << "the terminal's own files";
    EXPECT_EQ(machine().read(winpath::join(TARGET, "Config", "common.ini")), "[Common]\r\nLogin=51000003\r\n")
        << "untouched";
    EXPECT_FALSE(os::exists(winpath::join(TARGET, EXPERTS_DIR, "MyGrid.mq5")));
    EXPECT_EQ(number_of(own), 4);
    EXPECT_EQ(number_of(TARGET), (c.known & by_index) ? std::optional<int>(3) : std::nullopt);
    if (c.known & by_ledger) {
        EXPECT_EQ(acct_by_index(cfg_, 3)->term_dir, TARGET);
    }
}

INSTANTIATE_TEST_SUITE_P(Holders, ConvertHeldTargetTest, testing::ValuesIn(HELD_TARGETS),
                         [](const testing::TestParamInfo<HeldTarget>& param) {
                             return "case" + std::to_string(param.index);
                         });

// A second folder of its own goes past alternatives that are taken too.
TEST_F(ConvertTest, TheFirstFreeAlternativeIsTaken) {
    const auto four = install_four();
    add_four_row(four);
    TermIndexMap map;
    map.set(norm_key(four.data_dir), 4);
    map.set(norm_key(TARGET), 3);
    map.set(norm_key(std::string(TARGET) + "-2"), 5);
    ASSERT_TRUE(save_term_indexes(map));
    // Nobody's, but a whole terminal: not filled either.
    machine().write(winpath::join(std::string(TARGET) + "-3", TERM_EXE), "MZ");

    const Result r = convert_installed_to_portable(cfg_, 4);

    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(acct_by_index(cfg_, 4)->term_dir, std::string(TARGET) + "-4");
    EXPECT_EQ(number_of(std::string(TARGET) + "-2"), 5);
}

TEST_F(ConvertTest, TargetWithoutTheProgramIsFilledInPlace) {
    const auto four = install_four();
    add_four_row(four);
    machine().write(winpath::join(TARGET, EXPERTS_DIR, "MyGrid.ex5"), "stale copy");
    machine().write(winpath::join(TARGET, "notes.txt"), "the user's notes");

    EXPECT_EQ(convert_installed_to_portable(cfg_, 4), (Result{true, "已转便携"}));

    EXPECT_EQ(machine().read(winpath::join(TARGET, EXPERTS_DIR, "MyGrid.ex5")),
              machine().read(winpath::join(four.data_dir, EXPERTS_DIR, "MyGrid.ex5")));
    EXPECT_EQ(machine().read(winpath::join(TARGET, "notes.txt")), "the user's notes");
    EXPECT_TRUE(os::is_file(winpath::join(TARGET, TERM_EXE)));
}

TEST_F(ConvertTest, MissingPiecesAreRefusedBeforeAnythingChanges) {
    const auto four = install_four();
    struct Case {
        const char* what;
        std::string dir;
        std::string exe;
        const char* message;
    };
    const Case cases[] = {
        {"empty data folder", "", four.exe, "找不到该安装版的数据目录"},
        {"data folder gone", "C:\\Users\\Gone\\Terminal\\ABC", four.exe, "找不到该安装版的数据目录"},
        {"data folder is a file", four.exe, four.exe, "找不到该安装版的数据目录"},
        {"empty program", four.data_dir, "", "找不到该安装版的主程序"},
        {"program gone", four.data_dir, "C:\\Program Files\\Gone\\terminal64.exe", "找不到该安装版的主程序"},
        {"program is a folder", four.data_dir, four.program_dir, "找不到该安装版的主程序"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cfg_.accounts.clear();
        const Account before = add_row(4, c.dir, c.exe, false);
        EXPECT_EQ(convert_installed_to_portable(cfg_, 4), (Result{false, c.message}));
        EXPECT_EQ(*acct_by_index(cfg_, 4), before);
        EXPECT_FALSE(os::exists(TARGET));
    }
    cfg_.accounts.clear();
    EXPECT_EQ(convert_installed_to_portable(cfg_, 4), (Result{false, "找不到该终端台账"}));
    EXPECT_FALSE(is_disabled(four.data_dir));
    EXPECT_TRUE(os::is_file(four.exe));
}

TEST_F(ConvertTest, FailureWhileBuildingLeavesTheTerminalInstalled) {
    const auto four = install_four();
    const Account before = add_four_row(four);
    register_numbers("C:\\Main", four.data_dir);
    const std::string numbers = machine().read(index_file());

    // The target's place is taken by a file: the folder cannot be made.
    machine().write(TARGET, "a file");
    Result r = convert_installed_to_portable(cfg_, 4);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find(TARGET), std::string::npos) << r.message;
    ASSERT_TRUE(os::remove_file(TARGET));

    // The shipped expert cannot be placed: a folder of its name came with the copy.
    machine().write(winpath::join(four.data_dir, EXPERTS_DIR, EX5_NAME, "inside.txt"), "in the way");
    r = convert_installed_to_portable(cfg_, 4);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.message.find(EX5_NAME), std::string::npos) << r.message;
    EXPECT_NE(r.message.find(": "), std::string::npos) << "the system's reason follows: " << r.message;

    // The data was copied, but without the program the folder is no finished terminal.
    EXPECT_TRUE(os::is_file(winpath::join(TARGET, EXPERTS_DIR, "MyGrid.ex5")));
    EXPECT_FALSE(os::exists(winpath::join(TARGET, TERM_EXE)));
    EXPECT_EQ(*acct_by_index(cfg_, 4), before);
    EXPECT_EQ(machine().read(index_file()), numbers);
    EXPECT_FALSE(is_disabled(four.data_dir));
    EXPECT_FALSE(is_disabled(four.program_dir));
    EXPECT_TRUE(os::is_file(four.exe));

    // So the next attempt converts afresh instead of adopting half a terminal.
    ASSERT_TRUE(os::remove_tree(winpath::join(four.data_dir, EXPERTS_DIR, EX5_NAME)));
    ASSERT_TRUE(os::remove_tree(winpath::join(TARGET, EXPERTS_DIR, EX5_NAME)));
    EXPECT_EQ(convert_installed_to_portable(cfg_, 4), (Result{true, "已转便携"}));
    EXPECT_EQ(machine().read(winpath::join(TARGET, EXPERTS_DIR, EX5_NAME)), SHIPPED_EX5);
}

TEST_F(ConvertTest, StopBetweenFilesLeavesNoProgramAndTheOldTerminalAsItWas) {
    const auto four = install_four();
    const std::string program = machine().read(four.exe);
    const Account before = add_four_row(four);
    register_numbers("C:\\Main", four.data_dir);
    const std::string numbers = machine().read(index_file());
    // A program file at the top of the data folder is not the terminal's program.
    machine().write(winpath::join(four.data_dir, TERM_EXE), "MZ stray");

    StepRecorder stopping(3);
    EXPECT_EQ(convert_installed_to_portable(cfg_, 4, &stopping), (Result{false, std::string(STOPPED_TEXT)}));
    EXPECT_EQ(stopping.step_texts(), std::vector<std::string>{"复制数据目录"});
    EXPECT_EQ(stopping.count_of("复制数据目录").entries, 3u);
    EXPECT_FALSE(tree_of(TARGET).empty()) << "the partial copy stays";
    EXPECT_FALSE(os::exists(winpath::join(TARGET, TERM_EXE)));
    EXPECT_EQ(*acct_by_index(cfg_, 4), before);
    EXPECT_EQ(machine().read(index_file()), numbers);
    EXPECT_FALSE(is_disabled(four.data_dir));
    EXPECT_FALSE(is_disabled(four.program_dir));
    EXPECT_EQ(machine().read(four.exe), program);

    // The next attempt finishes the job, with the program from the program folder.
    EXPECT_EQ(convert_installed_to_portable(cfg_, 4), (Result{true, "已转便携"}));
    EXPECT_EQ(machine().read(winpath::join(TARGET, TERM_EXE)), program);
}

TEST_F(ConvertTest, UnsavedNumberIsReportedBesideTheSuccess) {
    const auto four = install_four();
    add_four_row(four);
    register_numbers("C:\\Main", four.data_dir);
    ASSERT_TRUE(os::set_readonly(index_file(), true));
    const std::string numbers = machine().read(index_file());

    for (const char* done : {"已转便携", "已是便携"}) {
        SCOPED_TRACE(done);
        const Result r = convert_installed_to_portable(cfg_, 4);
        EXPECT_TRUE(r.ok);
        EXPECT_TRUE(r.message.starts_with(std::string(done) + "\n⚠ ")) << r.message;
        EXPECT_NE(r.message.find("terminals.ini"), std::string::npos) << r.message;
        EXPECT_EQ(acct_by_index(cfg_, 4)->term_dir, TARGET) << "the terminal is converted all the same";
        EXPECT_EQ(machine().read(index_file()), numbers);
        // Again from the installed row: the target now holds the program and is adopted.
        Account& row = *acct_by_index(cfg_, 4);
        row = Account{};
        row.term_index = 4;
        row.term_dir = four.data_dir;
        row.term_exe = winpath::join(four.program_dir, MOVED_NAME);
        row.portable = false;
    }
    ASSERT_TRUE(os::set_readonly(index_file(), false));
}

// A second data folder bound to the main program folder is a terminal of its own;
// converting it must leave the main terminal's program where the main terminal starts it.
TEST_F(ConvertTest, SharedProgramFolderStaysForTheMainTerminal) {
    standin::TerminalSpec wanted;  // the real stand-in: the main terminal starts below
    const auto main = install_main(wanted);
    const std::string second =
        standin::add_data_dir(main.program_dir, "5ECOND0000000000000000000000000A", placeholder_spec());
    add_row(1, main.data_dir, main.exe, false);
    add_row(2, second, main.exe, false);

    EXPECT_EQ(convert_installed_to_portable(cfg_, 2), (Result{true, "已转便携"}));

    EXPECT_TRUE(is_disabled(second));
    EXPECT_FALSE(is_disabled(main.program_dir));
    EXPECT_TRUE(os::is_file(main.exe));
    EXPECT_FALSE(os::exists(winpath::join(main.program_dir, MOVED_NAME)));
    EXPECT_EQ(machine().read(winpath::join("D:\\MT5-2", TERM_EXE)), machine().read(main.exe));
    EXPECT_EQ(norm_key(find_installed_dir()), norm_key(main.program_dir));

    EXPECT_EQ(launch_terminal(cfg_, 1), (Result{true, "已启动"}));
    KRV_ASSERT_EVENTUALLY(standin::ready_pid(main.data_dir).has_value());
    standin::RunningTerminal started(*standin::ready_pid(main.data_dir), main.data_dir);
    EXPECT_TRUE(os::process_alive(started.pid()));
}

TEST_F(ConvertTest, SharedProgramFolderKnownOnlyToTheScanStaysToo) {
    const auto main = install_main();
    const std::string second =
        standin::add_data_dir(main.program_dir, "5ECOND0000000000000000000000000A", placeholder_spec());
    add_row(2, second, main.exe, false);

    EXPECT_EQ(convert_installed_to_portable(cfg_, 2), (Result{true, "已转便携"}));

    EXPECT_TRUE(is_disabled(second));
    EXPECT_FALSE(is_disabled(main.program_dir));
    EXPECT_TRUE(os::is_file(main.exe));
}

}  // namespace
}  // namespace krv
