// The console model over running stand-in terminals: one with the Korvel expert (status
// file), one with the sibling expert (read through the client interface), one not
// running.

#include <gtest/gtest.h>

#include "krv_core/expert/terminal_client.h"
#include "krv_core/os/clock.h"
#include "tests/core/console_fixture.h"
#include "tests/support/wait.h"

namespace krv::test {
namespace {

using standin::RunningTerminal;

standin::TerminalSpec wanted(std::int64_t login, const std::string& expert,
                             const std::string& server = "Korvel-Demo") {
    standin::TerminalSpec s;
    s.login = login;
    s.expert = expert;
    s.server = server;
    return s;
}

using ConsoleStandinTest = MachineTest;

TEST_F(ConsoleStandinTest, RunningTerminalsFillTheRows) {
    const std::string korvel = standin::make_portable_terminal("D:\\Farm\\MT5-1", wanted(5001, "KorvelPro9"));
    const std::string vantro =
        standin::make_portable_terminal("D:\\Farm\\MT5-2", wanted(5002, "VantroPro7", "Exness-MT5Real"));
    standin::make_portable_terminal("D:\\Farm\\MT5-3", wanted(5003, ""));
    RunningTerminal t1(korvel, true);
    RunningTerminal t2(vantro, true);
    KRV_ASSERT_EVENTUALLY(os::is_file(winpath::join(t1.files_dir(), std::string(STATUS_FILE))));

    // Real terminals write on the host's clock, and the client interface is the real
    // transport.
    ConsoleModel m(os::system_clock(), make_terminal_client);
    ASSERT_TRUE(m.sync_terminals().ledger_saved);
    const RefreshSnapshot snap = m.refresh({});
    ASSERT_EQ(snap.rows.size(), 3u);
    struct Row {
        const char* login;
        const char* expert;
        bool online;
        const char* broker;
    };
    const Row rows[] = {
        {"5001", "KorvelPro7", true, "Korvel"},
        {"5002", "VantroPro7", true, "Exness"},
        {"5003", "未挂载", false, "Korvel"},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        const RefreshRow& row = snap.rows[i];
        EXPECT_EQ(row.acc.login, rows[i].login);
        EXPECT_EQ(row.expert, rows[i].expert) << rows[i].login;
        EXPECT_EQ(row.online, rows[i].online) << rows[i].login;
        EXPECT_EQ(row.broker, rows[i].broker) << rows[i].login;
    }
    // Both running terminals deliver figures, the second through the client interface.
    for (std::size_t i : {0u, 1u}) {
        EXPECT_TRUE(snap.rows[i].st) << "row " << i;
        EXPECT_NE(snap.rows[i].cells[1].text, "—") << "row " << i;
    }
    EXPECT_EQ(snap.rows[2].cells[1].text, "—");
    EXPECT_EQ(snap.count_line, "账户 3 个 | 在线 2 | 选中 0");
}

}  // namespace
}  // namespace krv::test
