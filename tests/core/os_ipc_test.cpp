#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "krv_core/os/ipc.h"
#include "tests/support/test_machine.h"

namespace krv {
namespace {

using os::IpcRead;

// Endpoints are per machine on the stand-in; under Wine pipe names are global, so each
// test uses a name of its own and lets go of it at its end.
class IpcTest : public test::MachineTest {};

struct Pair {
    std::unique_ptr<os::IpcListener> listener;
    std::unique_ptr<os::IpcStream> client;
    std::unique_ptr<os::IpcStream> server;
};

Pair connect_pair(const std::string& name) {
    Pair p;
    p.listener = os::ipc_listen(name);
    if (!p.listener)
        return p;
    p.client = os::ipc_connect(name, 2000);
    if (p.client)
        p.server = p.listener->accept(2000);
    return p;
}

TEST_F(IpcTest, LinesTravelBothWaysInOrder) {
    Pair p = connect_pair("test-lines");
    ASSERT_TRUE(p.server) << "no connection";
    ASSERT_TRUE(p.client->write_line("first").ok());
    ASSERT_TRUE(p.client->write_line("").ok());
    ASSERT_TRUE(p.client->write_line("第三 line").ok());
    for (const char* expected : {"first", "", "第三 line"}) {
        IpcRead r = p.server->read_line(2000);
        ASSERT_EQ(r.kind, IpcRead::Kind::line);
        EXPECT_EQ(r.line, expected);
    }
    ASSERT_TRUE(p.server->write_line("answer").ok());
    IpcRead r = p.client->read_line(2000);
    ASSERT_EQ(r.kind, IpcRead::Kind::line);
    EXPECT_EQ(r.line, "answer");
}

TEST_F(IpcTest, SilenceTimesOutAndAGonePeerCloses) {
    Pair p = connect_pair("test-close");
    ASSERT_TRUE(p.server);
    EXPECT_EQ(p.server->read_line(100).kind, IpcRead::Kind::timeout);
    ASSERT_TRUE(p.client->write_line("last words").ok());
    p.client.reset();
    IpcRead r = p.server->read_line(2000);
    ASSERT_EQ(r.kind, IpcRead::Kind::line) << "a line sent before closing is still delivered";
    EXPECT_EQ(r.line, "last words");
    EXPECT_EQ(p.server->read_line(2000).kind, IpcRead::Kind::closed);
}

TEST_F(IpcTest, LongLineArrivesWhole) {
    Pair p = connect_pair("test-long");
    ASSERT_TRUE(p.server);
    std::string big(300000, 'x');
    for (std::size_t i = 0; i < big.size(); i += 997)
        big[i] = static_cast<char>('a' + i % 26);
    // Written from another thread: a line longer than the stream's buffer blocks the
    // writer until the reader takes it.
    std::thread writer([&] { EXPECT_TRUE(p.client->write_line(big).ok()); });
    IpcRead r = p.server->read_line(10000);
    writer.join();
    ASSERT_EQ(r.kind, IpcRead::Kind::line);
    EXPECT_EQ(r.line, big);
}

TEST_F(IpcTest, FirstServerKeepsTheNameUntilItGoes) {
    auto first = os::ipc_listen("test-first");
    ASSERT_TRUE(first);
    EXPECT_FALSE(os::ipc_listen("test-first")) << "a second server must not take the name";
    first.reset();
    auto again = os::ipc_listen("test-first");
    ASSERT_TRUE(again) << "the name is free once its server is gone";
    auto client = os::ipc_connect("test-first", 2000);
    ASSERT_TRUE(client);
    EXPECT_TRUE(again->accept(2000));
}

TEST_F(IpcTest, NobodyServing) {
    EXPECT_FALSE(os::ipc_connect("test-nobody", 200));
    auto listener = os::ipc_listen("test-quiet");
    ASSERT_TRUE(listener);
    EXPECT_FALSE(listener->accept(50)) << "no client came";
}

}  // namespace
}  // namespace krv
