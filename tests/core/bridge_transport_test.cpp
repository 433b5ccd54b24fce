// The bridge's transport against a stand-in for its helper (krv_fake_bridge_helper) that
// speaks the helper's wire or breaks it in one way: greeting, attach, calls and their
// time limits, the ending of a helper that is silent, ends or garbles, and the verdict
// on a machine without Python or the module. The same tests run natively and under
// Wine, where the helper is started with Win32 pipes.

#include "krv_client_bridge/bridge_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "krv_core/os/files.h"
#include "krv_core/os/process.h"
#include "krv_core/os/system.h"
#include "tests/support/fake_bridge_helper_path.h"
#include "tests/support/test_machine.h"

namespace krv {
namespace {

// Short limits, so that every silent helper is given up on quickly.
BridgeLimits test_limits() {
    BridgeLimits limits;
    limits.greeting_ms = 3000;
    limits.module_timeout_ms = 500;
    limits.attach_margin_ms = 1500;
    limits.call_ms = 400;
    limits.detach_ms = 1000;
    limits.verdict_hold_sec = 0.5;
    return limits;
}

const std::string EXE = "D:\\MT5-1\\terminal64.exe";

class BridgeTransportTest : public test::MachineTest {
protected:
    // A transport whose helper is the fake in this mode; each start is counted in the
    // machine's count file.
    std::unique_ptr<BridgeTransport> transport(const std::string& mode, BridgeLimits limits = test_limits()) {
        HelperChoice choice;
        choice.command = {test::fake_bridge_helper_path(), {mode, "--count", count_file()}};
        return std::make_unique<BridgeTransport>([choice] { return choice; }, limits);
    }

    // The process ids of the helpers started so far.
    std::vector<std::uint32_t> started() {
        std::vector<std::uint32_t> pids;
        const auto text = os::read_file(count_file());
        if (!text)
            return pids;
        std::istringstream in(*text);
        std::uint32_t pid = 0;
        while (in >> pid)
            pids.push_back(pid);
        return pids;
    }

    bool any_running() {
        for (const std::uint32_t pid : started()) {
            if (os::process_alive(pid))
                return true;
        }
        return false;
    }

    std::string count_file() {
        return os::temp_dir() + "\\krv-bridge-starts-" + std::to_string(own_id_) + ".txt";
    }

    void SetUp() override {
        MachineTest::SetUp();
        static int next = 0;
        own_id_ = ++next;
        static_cast<void>(os::remove_file(count_file()));
    }
    void TearDown() override {
        static_cast<void>(os::remove_file(count_file()));
        MachineTest::TearDown();
    }

private:
    int own_id_ = 0;
};

TEST_F(BridgeTransportTest, AServingHelperAnswersEveryOperationAndEndsAtTheDetach) {
    const auto bridge = transport("serve");
    auto client = bridge->make_client();
    ASSERT_TRUE(client->attach(EXE, true));
    const auto account = client->account_info();
    ASSERT_TRUE(account);
    EXPECT_EQ(account->login, 42);
    EXPECT_DOUBLE_EQ(account->equity, 110.25);
    EXPECT_EQ(client->symbols(), (std::vector<std::string>{"EURUSD", "XAUUSD"}));
    const auto tick = client->last_tick("EURUSD");
    ASSERT_TRUE(tick);
    EXPECT_EQ(tick->time, 1709611200);
    const auto deals = client->deals(0, 10);
    ASSERT_TRUE(deals);
    EXPECT_TRUE(deals->empty());
    const auto positions = client->positions();
    ASSERT_TRUE(positions);
    ASSERT_EQ(positions->size(), 1u);
    EXPECT_EQ((*positions)[0].symbol, "EURUSD");
    const auto sent = client->send(TradeRequest{});
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->retcode, TRADE_RETCODE_DONE);
    client->detach();
    ASSERT_EQ(started().size(), 1u);
    EXPECT_FALSE(any_running());
    EXPECT_EQ(client->unavailable_reason(), std::nullopt);
}

TEST_F(BridgeTransportTest, AHelperThatDoesNotGreetProperlyIsEndedAndTriedAgainAtTheNextAttach) {
    for (const char* mode : {"silent", "garbage"}) {
        const auto bridge = transport(mode);
        auto client = bridge->make_client();
        EXPECT_FALSE(client->attach(EXE, true)) << mode;
        EXPECT_FALSE(any_running()) << mode;
        // Nothing says Python or the module is missing: the next attach starts anew.
        EXPECT_EQ(client->unavailable_reason(), std::nullopt) << mode;
        EXPECT_FALSE(bridge->make_client()->attach(EXE, true)) << mode;
        EXPECT_EQ(started().size(), 2u) << mode;
        EXPECT_FALSE(any_running()) << mode;
        static_cast<void>(os::remove_file(count_file()));
    }
}

TEST_F(BridgeTransportTest, NoPythonOrNoModuleIsAVerdictThatStandsForAWhileForEveryClient) {
    const struct {
        const char* mode;
        std::string_view reason;
    } cases[] = {
        {"exit", NO_PYTHON},  // the py launcher without any Python ends at once
        {"no_module", NO_MODULE},
    };
    for (const auto& c : cases) {
        BridgeLimits limits = test_limits();
        limits.verdict_hold_sec = 1.0;
        const auto bridge = transport(c.mode, limits);
        auto first = bridge->make_client();
        EXPECT_FALSE(first->attach(EXE, true)) << c.mode;
        EXPECT_EQ(first->unavailable_reason(), std::string(c.reason)) << c.mode;
        // Another client of the same program starts nothing while the verdict stands.
        auto second = bridge->make_client();
        EXPECT_FALSE(second->attach(EXE, true)) << c.mode;
        EXPECT_EQ(second->unavailable_reason(), std::string(c.reason)) << c.mode;
        EXPECT_EQ(started().size(), 1u) << c.mode;
        // Once it has run out, the helper is tried again.
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        EXPECT_FALSE(bridge->make_client()->attach(EXE, true)) << c.mode;
        EXPECT_EQ(started().size(), 2u) << c.mode;
        EXPECT_FALSE(any_running()) << c.mode;
        static_cast<void>(os::remove_file(count_file()));
    }
}

TEST_F(BridgeTransportTest, AnInterpreterThatCannotStartOrAMissingScriptIsAVerdict) {
    HelperChoice absent;
    absent.command = {"D:\\Python\\pythonw.exe", {"-B", "krv_bridge.py"}};
    HelperChoice no_script;
    no_script.unavailable = std::string(NO_SCRIPT);
    for (const HelperChoice& choice : {absent, no_script}) {
        BridgeTransport bridge([choice] { return choice; }, test_limits());
        auto client = bridge.make_client();
        EXPECT_FALSE(client->attach(EXE, true));
        EXPECT_EQ(client->unavailable_reason(),
                  choice.ok() ? std::string(NO_PYTHON) : std::string(NO_SCRIPT));
        EXPECT_EQ(client->account_info(), std::nullopt) << "nothing is attached";
    }
}

TEST_F(BridgeTransportTest, ARefusedAttachIsTheTerminalsOwnFailure) {
    const auto bridge = transport("refuse_attach");
    auto client = bridge->make_client();
    EXPECT_FALSE(client->attach(EXE, true));
    EXPECT_EQ(client->unavailable_reason(), std::nullopt);
    EXPECT_FALSE(any_running());
    EXPECT_EQ(client->positions(), std::nullopt);
}

TEST_F(BridgeTransportTest, ACallThatMeetsASilentEndedOrGarbledHelperFailsAndEndsIt) {
    const struct {
        const char* mode;
        std::string_view failure;
    } cases[] = {
        {"silent_call", HELPER_SILENT},
        {"garbage_call", HELPER_GARBLED},
        {"wrong_id", HELPER_GARBLED},
        {"bad_record", HELPER_GARBLED},
    };
    for (const auto& c : cases) {
        const auto bridge = transport(c.mode);
        auto client = bridge->make_client();
        ASSERT_TRUE(client->attach(EXE, true)) << c.mode;
        try {
            static_cast<void>(client->account_info());
            ADD_FAILURE() << c.mode << ": no failure";
        } catch (const BridgeFailure& e) {
            EXPECT_EQ(e.what(), std::string(c.failure)) << c.mode;
        }
        EXPECT_FALSE(any_running()) << c.mode;
        // Every later call fails the same way until the next attach, which starts a new
        // helper.
        EXPECT_THROW(static_cast<void>(client->positions()), BridgeFailure) << c.mode;
        client->detach();
        EXPECT_TRUE(client->attach(EXE, true)) << c.mode;
        EXPECT_EQ(started().size(), 2u) << c.mode;
        client->detach();
        EXPECT_FALSE(any_running()) << c.mode;
        static_cast<void>(os::remove_file(count_file()));
    }
}

TEST_F(BridgeTransportTest, AHelperThatEndsAtATradeRequestFailsTheRequest) {
    const auto bridge = transport("die_at_send");
    auto client = bridge->make_client();
    ASSERT_TRUE(client->attach(EXE, true));
    ASSERT_TRUE(client->positions());
    try {
        static_cast<void>(client->send(TradeRequest{}));
        ADD_FAILURE() << "no failure";
    } catch (const BridgeFailure& e) {
        EXPECT_EQ(e.what(), std::string(HELPER_ENDED));
    }
    EXPECT_FALSE(any_running());
}

}  // namespace
}  // namespace krv
