// Synchronisation: the ledger follows a fresh scan of the machine, every terminal folder
// keeps its fixed number, the shipped expert is placed into every terminal found, and a
// save that did not reach the disk is told.

#include <gtest/gtest.h>

#include "krv_core/console/save_report.h"
#include "krv_core/console/sync.h"
#include "krv_core/expert/placement.h"
#include "krv_core/records/registry.h"
#include "tests/core/console_fixture.h"

namespace krv::test {
namespace {

using ConsoleSyncTest = ConsoleModelTest;

TEST_F(ConsoleSyncTest, LedgerFollowsTheScanSortedByNumber) {
    add_terminal("D:\\Farm\\MT5-3", 3003, "Alpha-Live");
    add_terminal("D:\\Farm\\MT5-1", 1001);
    add_terminal("D:\\Traders\\Acc\\MT5");
    ConsoleModel& m = open();
    const SyncReport report = m.sync_terminals();
    EXPECT_TRUE(report.registry_saved) << report.registry_saved.message;
    EXPECT_TRUE(report.ledger_saved) << report.ledger_saved.message;
    EXPECT_TRUE(report.expert_refused.empty());

    const Config& cfg = m.config();
    ASSERT_EQ(numbers(cfg), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(cfg.accounts[0].term_dir, "D:\\Farm\\MT5-1");
    EXPECT_EQ(cfg.accounts[1].term_dir, "D:\\Traders\\Acc\\MT5");
    EXPECT_EQ(cfg.accounts[2].login, "3003");
    EXPECT_EQ(cfg.accounts[2].server, "Alpha-Live");
    EXPECT_EQ(cfg.accounts[0].server, DEFAULT_SERVER) << "no Server line: the default";
    EXPECT_TRUE(cfg.accounts[0].portable);
    EXPECT_EQ(cfg.accounts[0].term_exe, "D:\\Farm\\MT5-1\\terminal64.exe");

    // Both files were saved: the ledger and the numbers.
    EXPECT_EQ(Config().accounts, cfg.accounts);
    const TermIndexMap map = load_term_indexes();
    EXPECT_EQ(map.size(), 3u);
    ASSERT_NE(map.find(norm_key("D:\\Traders\\Acc\\MT5")), nullptr);
    EXPECT_EQ(*map.find(norm_key("D:\\Traders\\Acc\\MT5")), 2);
}

TEST_F(ConsoleSyncTest, NumbersStayWithTheirFoldersAcrossReloads) {
    add_terminal("D:\\Farm\\MT5-9");
    add_terminal("D:\\Farm\\MT5-2", 2002);
    ConsoleModel& m = open_synced();
    ASSERT_EQ(numbers(m.config()), (std::vector<int>{2, 9}));
    Account* two = m.acct(2);
    ASSERT_NE(two, nullptr);
    two->name = "Main account";
    two->password = "secret";
    two->symbol = "EURUSD";

    // MT5-2 goes away and a new folder turns up: 9 keeps its number, the newcomer
    // does not take the number 2 that the registry still holds.
    ASSERT_TRUE(os::remove_tree("D:\\Farm\\MT5-2"));
    add_terminal("D:\\Extra\\MT5");
    ASSERT_TRUE(m.sync_terminals().ledger_saved);
    ASSERT_EQ(numbers(m.config()), (std::vector<int>{1, 9}));
    EXPECT_EQ(m.config().accounts[0].term_dir, "D:\\Extra\\MT5");

    // Back again: its old number, but what only the ledger held is gone with the row.
    add_terminal("D:\\Farm\\MT5-2", 2002);
    ASSERT_TRUE(m.sync_terminals().ledger_saved);
    ASSERT_EQ(numbers(m.config()), (std::vector<int>{1, 2, 9}));
    const Account* back = m.acct(2);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->name, "");
    EXPECT_EQ(back->password, "");
    EXPECT_EQ(back->symbol, DEFAULT_SYMBOL);
}

TEST_F(ConsoleSyncTest, OldRowKeepsWhatTheScanCannotSee) {
    add_terminal("D:\\Farm\\MT5-1", std::nullopt, "Beta-Demo");
    add_terminal("D:\\Farm\\MT5-2", 2002);
    ConsoleModel& m = open_synced();
    for (Account& a : m.config().accounts) {
        a.login = "9999";
        a.name = "kept";
        a.server = "Changed-Server";
        a.enabled = false;
    }
    ASSERT_TRUE(m.sync_terminals().ledger_saved);

    const Account* one = m.acct(1);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->login, "9999") << "no Login line: the old login stays";
    EXPECT_EQ(one->name, "kept");
    EXPECT_EQ(one->server, "Beta-Demo") << "the scanned server wins";
    EXPECT_TRUE(one->enabled) << "other fields take their defaults again";
    const Account* two = m.acct(2);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->login, "2002") << "a scanned login wins";
    EXPECT_EQ(two->server, DEFAULT_SERVER);
}

TEST_F(ConsoleSyncTest, ShippedExpertGoesIntoEveryTerminal) {
    machine().write(winpath::join(machine().app_dir(), std::string(RESOURCE_DIR), std::string(EX5_NAME)),
                    "shipped expert");
    add_terminal("D:\\Farm\\MT5-1");
    add_terminal("D:\\Desk\\MT5");
    open_synced();
    for (const char* dir : {"D:\\Farm\\MT5-1", "D:\\Desk\\MT5"})
        EXPECT_EQ(machine().read(winpath::join(dir, "MQL5", "Experts", std::string(EX5_NAME))),
                  "shipped expert")
            << dir;
}

// A terminal whose expert folder cannot take the file is still synchronised and managed.
TEST_F(ConsoleSyncTest, TerminalThatRefusesTheExpertIsStillManaged) {
    machine().write(winpath::join(machine().app_dir(), std::string(RESOURCE_DIR), std::string(EX5_NAME)),
                    "shipped expert");
    add_terminal("D:\\Farm\\MT5-1");
    add_terminal("D:\\Farm\\MT5-2");
    // A folder in the expert file's place: the write fails for every user, root included.
    machine().mkdir(winpath::join("D:\\Farm\\MT5-2", "MQL5", "Experts", std::string(EX5_NAME), "inside"));

    ConsoleModel& m = open();
    const SyncReport report = m.sync_terminals();
    EXPECT_EQ(report.expert_refused, (std::vector<std::string>{"D:\\Farm\\MT5-2"}));
    EXPECT_EQ(numbers(m.config()), (std::vector<int>{1, 2}));
    EXPECT_TRUE(report.ledger_saved);
}

TEST_F(ConsoleSyncTest, SavesThatDidNotReachTheDiskAreTold) {
    add_terminal("D:\\Farm\\MT5-1");
    ConsoleModel& m = open_synced();
    ASSERT_TRUE(os::set_readonly(index_file(), true));
    ASSERT_TRUE(os::set_readonly(config_path(), true));
    add_terminal("D:\\Farm\\MT5-2");

    const SyncReport report = m.sync_terminals();
    EXPECT_EQ(report.registry_saved.err, os::Err::access_denied);
    EXPECT_EQ(report.ledger_saved.err, os::Err::access_denied);
    const std::optional<std::string> told = sync_save_message(report);
    ASSERT_TRUE(told);
    EXPECT_EQ(told->rfind("终端编号保存失败: ", 0), 0u) << *told;
    EXPECT_EQ(told->find("配置"), std::string::npos) << "a read-only ledger is the user's choice: " << *told;
    EXPECT_EQ(numbers(m.config()), (std::vector<int>{1, 2})) << "the ledger in memory follows all the same";

    ASSERT_TRUE(os::set_readonly(index_file(), false));
    ASSERT_TRUE(os::set_readonly(config_path(), false));
}

TEST_F(ConsoleSyncTest, NumbersHoldWhenTerminalsIniCannotBeRead) {
    add_terminal("D:\\Farm\\MT5-9");
    add_terminal("D:\\Farm\\Other");
    ConsoleModel& m = open_synced();
    ASSERT_EQ(numbers(m.config()), (std::vector<int>{1, 9}));
    ASSERT_TRUE(os::remove_file(index_file()));
    machine().mkdir(index_file());  // a folder where the file should be
    add_terminal("D:\\Farm\\New");

    const SyncReport report = m.sync_terminals();
    EXPECT_FALSE(report.registry_saved);
    const std::optional<std::string> told = sync_save_message(report);
    ASSERT_TRUE(told);
    EXPECT_EQ(told->rfind("终端编号保存失败: 无法读取 terminals.ini", 0), 0u) << *told;
    // The rows keep their numbers and the newcomer takes a free one.
    ASSERT_EQ(numbers(m.config()), (std::vector<int>{1, 2, 9}));
    EXPECT_EQ(m.acct(9)->term_dir, "D:\\Farm\\MT5-9");
    EXPECT_EQ(m.acct(1)->term_dir, "D:\\Farm\\Other");
    EXPECT_TRUE(os::is_dir(index_file())) << "left as it was";
}

TEST(ConsoleSaveReport, WhatIsToldOfEachFailure) {
    struct Case {
        const char* what;
        os::Status saved;
        std::optional<std::string> ledger;
        std::optional<std::string> registry;
    };
    const Case cases[] = {
        {"saved", os::Status::success(), std::nullopt, std::nullopt},
        {"refused", os::Status::failure(os::Err::access_denied, "Permission denied"), std::nullopt,
         "终端编号保存失败: Permission denied"},
        {"disk full", os::Status::failure(os::Err::no_space, "No space left on device"),
         "配置保存失败: No space left on device", "终端编号保存失败: No space left on device"},
        {"no reason given", os::Status::failure(os::Err::other, ""), "配置保存失败", "终端编号保存失败"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ledger_save_message(c.saved), c.ledger) << c.what;
        EXPECT_EQ(registry_save_message(c.saved), c.registry) << c.what;
    }

    // A synchronisation tells of both files in one line, and of neither when both saved.
    const os::Status full = os::Status::failure(os::Err::no_space, "full");
    EXPECT_EQ(sync_save_message({full, full, {}}), "终端编号保存失败: full；配置保存失败: full");
    EXPECT_EQ(sync_save_message({os::Status::success(), full, {}}), "配置保存失败: full");
    EXPECT_EQ(sync_save_message({os::Status::success(), os::Status::success(), {}}), std::nullopt);
}

}  // namespace
}  // namespace krv::test
