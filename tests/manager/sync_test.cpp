// Synchronisation: the ledger follows a fresh scan of the machine, every terminal folder
// keeps its fixed number, and the shipped expert is placed into every terminal found.

#include <QTreeWidget>

#include "krv_core/expert/placement.h"
#include "krv_core/os/files.h"
#include "krv_core/records/registry.h"
#include "krv_core/base/winpath.h"
#include "krv_manager/prompt.h"
#include "tests/manager/console_fixture.h"

namespace krv::test {
namespace {

using SyncTest = ConsoleTest;

std::vector<int> numbers(const Config& cfg) {
    std::vector<int> n;
    for (const Account& a : cfg.accounts)
        n.push_back(a.term_index);
    return n;
}

TEST_F(SyncTest, LedgerFollowsTheScanSortedByNumber) {
    add_terminal("D:\\Farm\\MT5-3", "3003", "Alpha-Live");
    add_terminal("D:\\Farm\\MT5-1", "1001");
    add_terminal("D:\\Traders\\Acc\\MT5");
    MainWindow& w = open();

    ASSERT_EQ(numbers(w.cfg), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(w.cfg.accounts[0].term_dir, "D:\\Farm\\MT5-1");
    EXPECT_EQ(w.cfg.accounts[1].term_dir, "D:\\Traders\\Acc\\MT5");
    EXPECT_EQ(w.cfg.accounts[2].login, "3003");
    EXPECT_EQ(w.cfg.accounts[2].server, "Alpha-Live");
    EXPECT_EQ(w.cfg.accounts[0].server, DEFAULT_SERVER) << "no Server line: the default";
    EXPECT_TRUE(w.cfg.accounts[0].portable);
    EXPECT_EQ(w.cfg.accounts[0].term_exe, "D:\\Farm\\MT5-1\\terminal64.exe");

    // Both files were saved: the ledger and the numbers.
    EXPECT_EQ(Config().accounts, w.cfg.accounts);
    const TermIndexMap map = load_term_indexes();
    EXPECT_EQ(map.size(), 3u);
    ASSERT_NE(map.find(norm_key("D:\\Traders\\Acc\\MT5")), nullptr);
    EXPECT_EQ(*map.find(norm_key("D:\\Traders\\Acc\\MT5")), 2);
}

TEST_F(SyncTest, NumbersStayWithTheirFoldersAcrossReloads) {
    add_terminal("D:\\Farm\\MT5-9");
    add_terminal("D:\\Farm\\MT5-2", "2002");
    MainWindow& w = open();
    ASSERT_EQ(numbers(w.cfg), (std::vector<int>{2, 9}));
    Account* two = w._acct(2);
    two->name = "Main account";
    two->password = "secret";
    two->symbol = "EURUSD";

    // MT5-2 goes away and a new folder turns up: 9 keeps its number, the newcomer
    // does not take the number 2 that the registry still holds.
    ASSERT_TRUE(os::remove_tree("D:\\Farm\\MT5-2").ok());
    add_terminal("D:\\Extra\\MT5");
    w.load_terminals();
    ASSERT_EQ(numbers(w.cfg), (std::vector<int>{1, 9}));
    EXPECT_EQ(w.cfg.accounts[0].term_dir, "D:\\Extra\\MT5");

    // Back again: its old number, but what only the ledger held is gone with the row.
    add_terminal("D:\\Farm\\MT5-2", "2002");
    w.load_terminals();
    ASSERT_EQ(numbers(w.cfg), (std::vector<int>{1, 2, 9}));
    const Account* back = w._acct(2);
    EXPECT_EQ(back->name, "");
    EXPECT_EQ(back->password, "");
    EXPECT_EQ(back->symbol, DEFAULT_SYMBOL);
}

TEST_F(SyncTest, OldRowKeepsWhatTheScanCannotSee) {
    add_terminal("D:\\Farm\\MT5-1", std::nullopt, "Beta-Demo");
    add_terminal("D:\\Farm\\MT5-2", "2002");
    MainWindow& w = open();
    for (Account& a : w.cfg.accounts) {
        a.login = "9999";
        a.name = "kept";
        a.server = "Changed-Server";
        a.enabled = false;
    }
    w.load_terminals();

    const Account* one = w._acct(1);
    EXPECT_EQ(one->login, "9999") << "no Login line: the old login stays";
    EXPECT_EQ(one->name, "kept");
    EXPECT_EQ(one->server, "Beta-Demo") << "the scanned server wins";
    EXPECT_TRUE(one->enabled) << "other fields take their defaults again";
    const Account* two = w._acct(2);
    EXPECT_EQ(two->login, "2002") << "a scanned login wins";
    EXPECT_EQ(two->server, DEFAULT_SERVER);
}

TEST_F(SyncTest, ShippedExpertGoesIntoEveryTerminal) {
    ship_expert();
    add_terminal("D:\\Farm\\MT5-1");
    add_terminal("D:\\Desk\\MT5");
    open();
    for (const char* dir : {"D:\\Farm\\MT5-1", "D:\\Desk\\MT5"})
        EXPECT_EQ(machine().read(winpath::join(dir, "MQL5", "Experts", std::string(EX5_NAME))),
                  "shipped expert")
            << dir;
}

TEST_F(SyncTest, ReloadTellsHowManyTerminalsThereAre) {
    add_terminal("D:\\Farm\\MT5-1");
    MainWindow& w = open();
    add_terminal("D:\\Farm\\MT5-2");
    Prompt::instance().clear();
    w.load_terminals();

    ASSERT_EQ(Prompt::instance().shown().size(), 1u);
    const Prompt::Shown box = Prompt::instance().last();
    EXPECT_EQ(box.icon, QMessageBox::Information);
    EXPECT_EQ(box.title, QStringLiteral("加载终端"));
    EXPECT_EQ(box.text, QStringLiteral("已重新扫描本机所有 MT5 终端\n当前共 2 个，在线状态已刷新"));
    EXPECT_EQ(w.tree->topLevelItemCount(), 2) << "the views were refreshed before the box";
}

}  // namespace
}  // namespace krv::test
