// Reloading the accounts from the window: the views follow, the user is told how many
// terminals there are, and a save that did not reach the disk is told in the status bar.

#include <QStatusBar>
#include <QTreeWidget>

#include "krv_core/os/files.h"
#include "krv_core/records/ledger.h"
#include "krv_core/records/registry.h"
#include "krv_manager/prompt.h"
#include "tests/manager/console_fixture.h"

namespace krv::test {
namespace {

using SyncTest = ConsoleTest;

TEST_F(SyncTest, ReloadTellsHowManyTerminalsThereAre) {
    add_terminal("D:\\Farm\\MT5-1");
    MainWindow& w = open();
    add_terminal("D:\\Farm\\MT5-2");
    // Drops whatever opening the window has shown, so the single box counted below can only come
    // from the reload.
    Prompt::instance().clear();
    w.load_terminals();

    ASSERT_EQ(Prompt::instance().shown().size(), 1u);
    const Prompt::Shown box = Prompt::instance().last();
    EXPECT_EQ(box.icon, QMessageBox::Information);
    EXPECT_EQ(box.title, QStringLiteral("加载终端"));
    EXPECT_EQ(box.text, QStringLiteral("已重新扫描本机所有 MT5 终端\n当前共 2 个，在线状态已刷新"));
    EXPECT_EQ(w.views().tree()->topLevelItemCount(), 2) << "the views were refreshed before the box";
    EXPECT_TRUE(w.statusBar()->currentMessage().isEmpty()) << "both files were saved";
}

TEST_F(SyncTest, NumbersThatCannotBeSavedAreToldInTheStatusBar) {
    add_terminal("D:\\Farm\\MT5-1");
    MainWindow& w = open();
    // The new folder brings a terminal number that is not yet in the index file. With the file
    // read-only, the reload finds the terminal but cannot store its number.
    ASSERT_TRUE(os::set_readonly(index_file(), true));
    add_terminal("D:\\Farm\\MT5-2");
    w.load_terminals();
    // Only the fixed beginning is compared, because the reason that follows it comes from the
    // failed save.
    EXPECT_TRUE(w.statusBar()->currentMessage().startsWith(QStringLiteral("终端编号保存失败: ")))
        << w.statusBar()->currentMessage().toStdString();
    EXPECT_EQ(w.views().tree()->topLevelItemCount(), 2) << "the views follow all the same";
    ASSERT_TRUE(os::set_readonly(index_file(), false));
}

// Counterpart of the test above: here the config file is the read-only one, and the status bar
// must stay empty. The number of terminals is left unchanged, so no new number has to be saved in
// the index file either.
TEST_F(SyncTest, ReadOnlyLedgerIsPassedOverWithoutAWord) {
    add_terminal("D:\\Farm\\MT5-1");
    MainWindow& w = open();
    ASSERT_TRUE(os::set_readonly(config_path(), true));
    w.load_terminals();
    EXPECT_TRUE(w.statusBar()->currentMessage().isEmpty()) << w.statusBar()->currentMessage().toStdString();
    ASSERT_TRUE(os::set_readonly(config_path(), false));
}

}  // namespace
}  // namespace krv::test
