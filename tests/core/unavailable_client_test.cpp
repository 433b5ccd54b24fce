// The client interface of a build without a bridge to real terminals: attaching fails
// with its reason, nothing is read or traded through it, and no terminal is started or
// talked to, whether or not the terminal runs.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "krv_client_unavailable/unavailable_client.h"
#include "krv_core/expert/terminal_client.h"
#include "krv_core/os/process.h"
#include "krv_core/text/case.h"
#include "standin/machine_builder.h"
#include "tests/support/test_machine.h"

namespace krv {
namespace {

using standin::RunningTerminal;

class UnavailableClientTest : public test::MachineTest {};

// The processes whose command line names the folder, in any letter case.
int processes_in(const std::string& dir) {
    int n = 0;
    const auto all = os::list_processes();
    EXPECT_TRUE(all) << all.status().message;
    for (const os::ProcessInfo& p : all.value_or(std::vector<os::ProcessInfo>{})) {
        if (text::to_lower(p.command_line).find(text::to_lower(dir)) != std::string::npos)
            ++n;
    }
    return n;
}

TEST_F(UnavailableClientTest, AttachFailsWithItsReasonAndNothingIsReadOrSent) {
    standin::TerminalSpec wanted;
    wanted.login = 5001;
    const std::string exe = standin::make_portable_terminal("D:\\MT5-1", wanted);

    for (const bool running : {false, true}) {
        SCOPED_TRACE(running ? "terminal running" : "terminal not running");
        std::optional<RunningTerminal> terminal;
        if (running)
            terminal.emplace(exe, true);
        const int before = processes_in("D:\\MT5-1");

        auto client = make_unavailable_client();
        EXPECT_TRUE(client->last_error().empty());
        EXPECT_FALSE(client->attach(exe, true));
        EXPECT_NE(client->last_error().find(exe), std::string::npos) << client->last_error();
        EXPECT_NE(client->last_error().find(CLIENT_INTERFACE_UNAVAILABLE), std::string::npos)
            << client->last_error();
        EXPECT_EQ(processes_in("D:\\MT5-1"), before) << "attaching starts no terminal";

        EXPECT_FALSE(client->account_info());
        EXPECT_FALSE(client->symbols());
        EXPECT_FALSE(client->last_tick("EURUSD"));
        EXPECT_FALSE(client->deals(0, 2'000'000'000));
        EXPECT_FALSE(client->positions());
        TradeRequest close_one;
        close_one.symbol = "EURUSD";
        close_one.volume = 0.01;
        close_one.type = ORDER_TYPE_SELL;
        close_one.position = 1001;
        EXPECT_FALSE(client->send(close_one));
        client->detach();

        if (running) {
            // The terminal served its interface all along: the stand-in transport, which
            // this program also links, reaches the very same terminal.
            auto standin_client = make_terminal_client();
            ASSERT_TRUE(standin_client->attach(exe, true));
            const auto positions = standin_client->positions();
            ASSERT_TRUE(positions);
            // The generated account of login 5001 has 2 + 5001 % 3 positions.
            EXPECT_EQ(positions->size(), 2u) << "no trade came through the unavailable client";
            standin_client->detach();
        }
    }
}

}  // namespace
}  // namespace krv
