// The client interface's answers come from another process: whatever a line holds, a
// reading is either exact or absent, and nothing is thrown.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "krv_client_standin/standin_answers.h"
#include "krv_client_standin/standin_protocol.h"
#include "krv_core/expert/terminal_client.h"
#include "krv_core/os/ipc.h"
#include "tests/support/test_machine.h"

namespace krv {
namespace {

using nlohmann::json;
using standin_protocol::read_answer;

// The result is pasted in as text and not built as a JSON value, so a test can send a number
// exactly as typed, even one that fits no integer type.
std::string answer_line(const std::string& result) {
    return R"({"ok": true, "result": )" + result + "}";
}

// A login is read only from a JSON integer that fits 64 bits. The JSON library's own conversion
// casts between kinds of numbers, so 18446744073709551615 would come out as -1 and 5001234.0 as a
// plausible login; both must be refused. The amounts are wider: equity may arrive as the integer
// 1001, but text, a boolean or a list is no amount.
TEST(ClientAnswers, AccountInfoIsExactOrAbsent) {
    struct Case {
        const char* result;
        // Tells whether a reading is expected at all. The login beside it is compared only then,
        // and is written as 0 in the refused cases.
        bool read;
        std::int64_t login;  // when read
    };
    const Case cases[] = {
        {R"({"login": 5001234, "balance": 1000.5, "equity": 1001, "profit": 0.5})", true, 5001234},
        {R"({"balance": 7})", true, 0},  // a missing member is the field's default
        {R"({"login": 9223372036854775807})", true, 9223372036854775807},
        {R"({"login": -9223372036854775808})", true, INT64_MIN},
        {R"({"login": 9223372036854775808})", false, 0},
        {R"({"login": 18446744073709551615})", false, 0},
        {R"({"login": 1e300})", false, 0},
        {R"({"login": -9223372036854775809})", false, 0},  // rounded into range as a float
        {R"({"login": 5001234.0})", false, 0},
        {R"({"login": "5001234"})", false, 0},
        {R"({"login": true})", false, 0},
        {R"({"login": null})", false, 0},
        {R"({"balance": "1000"})", false, 0},
        {R"({"balance": false})", false, 0},
        {R"({"equity": [1]})", false, 0},
        {R"([5001234])", false, 0},
        {R"(null)", false, 0},  // nothing to give: before login
    };
    for (const auto& c : cases) {
        // Declared outside the macro because ASSERT_NO_THROW puts its statement in a block of its
        // own, where a variable would be gone before the checks.
        std::optional<AccountInfo> info;
        ASSERT_NO_THROW(info = read_answer<AccountInfo>(answer_line(c.result))) << c.result;
        ASSERT_EQ(info.has_value(), c.read) << c.result;
        // Refused answers end here: reading through an empty optional would be undefined.
        if (info) {
            EXPECT_EQ(info->login, c.login) << c.result;
        }
    }
}

// "ok" must be the boolean true; 1 and "true" do not accept, and a result that comes with "ok":
// false is ignored. The other lines fail earlier: an array in place of the object, a missing
// closing brace, an empty line, and bytes that are not UTF-8.
TEST(ClientAnswers, OnlyAnAcceptingAnswerGivesAReading) {
    const char* lines[] = {
        R"({"ok": 1, "result": {"login": 1}})",
        R"({"ok": "true", "result": {"login": 1}})",
        R"({"ok": false, "result": {"login": 1}})",
        R"({"ok": false, "error": "no"})",
        R"({"ok": true})",
        R"({"result": {"login": 1}})",
        R"([true, {"login": 1}])",
        R"({"ok": true, "result": {"login": 1})",
        "",
        "\xff\xfe{}",
    };
    for (const char* line : lines) {
        EXPECT_FALSE(standin_protocol::accepted(line)) << line;
        std::optional<AccountInfo> info;
        ASSERT_NO_THROW(info = read_answer<AccountInfo>(line)) << line;
        EXPECT_FALSE(info) << line;
    }
    // Accepting and giving a reading are separate. This answer is accepted, yet a null result read
    // as AccountInfo gives nothing.
    EXPECT_TRUE(standin_protocol::accepted(R"({"ok": true, "result": null})"));
}

// A list with the bad element left out would look complete to the caller, and a sum over it would
// be wrong without any sign. So one unreadable element makes the whole list absent, even when a
// good one stands before it.
TEST(ClientAnswers, OneBadElementSpoilsTheWholeList) {
    const std::string good = R"({"ticket": 1, "time": 1709604000, "type": 1, "entry": 1, "profit": -2.5})";
    struct Case {
        std::string bad;
        const char* why;
    };
    const Case cases[] = {
        {R"({"entry": 6.7e43})", "an entry far beyond int"},
        {R"({"type": 2147483648})", "a type just beyond int"},
        {R"({"type": -2147483649})", "a type just below int"},
        {R"({"time": 1.5})", "a time with a fraction"},
        {R"({"profit": "1"})", "a profit as text"},
        {R"(7)", "an element that is no record"},
    };
    // The good deal is read alone first. That way the refusals below can be put down to the second
    // element and not to the first.
    const auto deals = read_answer<std::vector<Deal>>(answer_line("[" + good + "]"));
    ASSERT_TRUE(deals);
    ASSERT_EQ(deals->size(), 1u);
    EXPECT_EQ((*deals)[0].entry, DEAL_ENTRY_OUT);
    EXPECT_EQ((*deals)[0].profit, -2.5);
    for (const auto& c : cases)
        EXPECT_FALSE(read_answer<std::vector<Deal>>(answer_line("[" + good + ", " + c.bad + "]"))) << c.why;

    // The same holds for lists of plain text, where a single number spoils the list, and for an
    // object sent where a list is due.
    EXPECT_TRUE(read_answer<std::vector<std::string>>(answer_line(R"(["XAUUSD.c", "黄金"])")));
    EXPECT_FALSE(read_answer<std::vector<std::string>>(answer_line(R"(["XAUUSD.c", 1])")));
    EXPECT_FALSE(read_answer<std::vector<Position>>(answer_line(R"([{"symbol": 5}])")));
    EXPECT_FALSE(read_answer<std::vector<Position>>(answer_line(R"({"symbol": "x"})")));
}

// Every member of every record meets numbers at and beyond the edges of its field and
// values of every other type. What is read must be exactly what was sent: a value that
// wrapped or was cut shows up as a difference. Deals and positions come in lists.
template <typename T>
std::optional<T> read_one(const json& record) {
    if constexpr (std::is_same_v<T, Deal> || std::is_same_v<T, Position>) {
        const auto list = read_answer<std::vector<T>>(answer_line("[" + record.dump() + "]"));
        // A list of any other length counts as absent, which also keeps front() from being called
        // on an empty list.
        return list && list->size() == 1 ? std::optional<T>(list->front()) : std::nullopt;
    } else {
        return read_answer<T>(answer_line(record.dump()));
    }
}

// The base record supplies valid values for all members, and one member at a time is replaced. A
// refusal is accepted without complaint; the failures looked for are an exception and a reading
// that differs from what was sent.
template <typename T>
void sweep_members(const json& base) {
    // Several values are chosen to look harmless once cut to 32 bits: 4294967297 is 2^32 + 1 and
    // would wrap to 1, and 2147483648 would become -2147483648.
    const char* hostile[] = {
        "0",
        "-1",
        "2147483647",
        "2147483648",
        "-2147483648",
        "-2147483649",
        "4294967297",
        "9223372036854775807",
        "9223372036854775808",
        "-9223372036854775808",
        "1e300",
        "-1e300",
        "6.7e43",
        "18446744073709551615",
        "0.5",
        "1.0",
        "true",
        "null",
        "\"7\"",
        "[]",
        "{}",
        "1.7976931348623157e308",
    };
    for (const auto& [member, unused] : base.items()) {
        for (const char* text : hostile) {
            json sent = base;
            // Parsing the text gives the value the kind it would have on arrival: "1.0" becomes a
            // floating-point number, which an integer field must not take for 1.
            sent[member] = json::parse(text);
            std::optional<T> got;
            ASSERT_NO_THROW(got = read_one<T>(sent)) << member << ": " << text;
            if (!got)
                continue;
            // The reading is turned back into JSON for the comparison. Numbers compare by value
            // across kinds, so a balance sent as the integer 0 equals the 0.0 read back, while a
            // wrapped 4294967297 would return as 1 and fail.
            const json back = *got;
            EXPECT_EQ(back[member], sent[member]) << member << ": " << text;
        }
    }
}

// The members come from each record's own conversion to JSON, so a new member is swept as soon as
// that conversion writes it. One that the conversion leaves out would not be tested here.
TEST(ClientAnswers, EveryMemberIsReadExactlyOrNotAtAll) {
    sweep_members<AccountInfo>(AccountInfo{5001234, 1000, 1001, 1});
    sweep_members<Tick>(Tick{1709604000, 2001.5, 2001.7});
    sweep_members<Deal>(Deal{9, 1709604000, DEAL_TYPE_SELL, DEAL_ENTRY_OUT, 5, -0.5, -1});
    sweep_members<Position>(Position{9, "XAUUSD.c", 0.1, POSITION_TYPE_SELL});
    sweep_members<TradeResult>(TradeResult{TRADE_RETCODE_DONE});
}

// This is the opposite direction, a request read by the terminal's side. Here a bad value throws
// and is not turned into an absent reading: 4294967297 is out of range for the field, and 1.0 is
// the wrong type although its value is whole.
TEST(ClientAnswers, RequestsOfTheStandinTerminalAreCheckedAlike) {
    TradeRequest request;
    request.symbol = "XAUUSD.c";
    request.volume = 0.1;
    request.position = 77;
    json sent = request;
    EXPECT_EQ(sent.get<TradeRequest>().position, 77);
    sent["type_filling"] = 4294967297LL;
    EXPECT_THROW(static_cast<void>(sent.get<TradeRequest>()), json::out_of_range);
    sent["type_filling"] = 1.0;
    EXPECT_THROW(static_cast<void>(sent.get<TradeRequest>()), json::type_error);
}

// A terminal that answers each operation with a line of the test's choosing.
class ScriptedTerminal {
public:
    // The endpoint name is derived from the program's path, so a client that attaches to the same
    // path reaches this object. The thread starts in the body, when all the members it uses have
    // been built, and only if listening succeeded.
    ScriptedTerminal(const std::string& exe, std::map<std::string, std::string> answers)
        : listener_(os::ipc_listen(standin_protocol::endpoint_name(exe))), answers_(std::move(answers)) {
        if (listener_)
            server_ = std::thread([this] { serve(); });
    }
    // serve() uses the other members, so it must have ended before they are destroyed. It looks at
    // stop_ between waits of limited length, which lets the join return; destroying a thread that
    // is still joinable would end the program.
    ~ScriptedTerminal() {
        stop_ = true;
        if (server_.joinable())
            server_.join();
    }
    bool serving() const { return listener_ != nullptr; }

private:
    // Serves a single client: it waits for one connection, then answers line by line until the
    // stream closes, a write fails or stop_ is set.
    void serve() {
        std::unique_ptr<os::IpcStream> stream;
        while (!stop_ && !stream)
            stream = listener_->accept(100);
        while (!stop_ && stream) {
            const os::IpcRead r = stream->read_line(100);
            if (r.kind == os::IpcRead::Kind::closed)
                return;
            // A wait that ran out brings no line; going round again is what gives stop_ its
            // chance.
            if (r.kind != os::IpcRead::Kind::line)
                continue;
            const json request = json::parse(r.line);
            const auto it = answers_.find(request.at("op").get<std::string>());
            // An operation without a scripted line is accepted with a null result, so a test lists
            // only the answers it cares about.
            const std::string reply = it != answers_.end() ? it->second : R"({"ok": true, "result": null})";
            if (!stream->write_line(reply).ok())
                return;
        }
    }

    std::unique_ptr<os::IpcListener> listener_;
    std::map<std::string, std::string> answers_;
    // Written by the test's thread and read by the serving one, hence atomic.
    std::atomic<bool> stop_{false};
    std::thread server_;
};

class ClientAnswersTest : public test::MachineTest {};

// Each scripted answer but the last is bad in its own way: "ok" as a number, an entry beyond int,
// a time of 1e300, text in place of a list, a return code of 1e10. The client has to report each
// as absent and stay attached.
TEST_F(ClientAnswersTest, MalformedAnswersAreAbsentReadingsAndTheClientGoesOn) {
    const std::string exe = "D:\\AnswersTest\\terminal64.exe";
    // The file only has to exist at the path; its content is plain text and no process is started
    // from it. What answers is the endpoint served below.
    machine().write(exe, "not started: the scripted terminal serves its name");
    ScriptedTerminal terminal(exe,
                              {
                                  {"account_info", R"({"ok": 1, "result": {"login": 5001234}})"},
                                  {"deals", R"({"ok": true, "result": [{"ticket": 1, "entry": 6.7e43}]})"},
                                  {"last_tick", R"({"ok": true, "result": {"time": 1e300}})"},
                                  {"symbols", R"({"ok": true, "result": "XAUUSD.c"})"},
                                  {"send", R"({"ok": true, "result": {"retcode": 1e10}})"},
                                  {"positions", R"({"ok": true, "result": [{"ticket": 3, "volume": 0.2}]})"},
                              });
    // Without the endpoint, the failures further down would say nothing about malformed answers.
    ASSERT_TRUE(terminal.serving());

    auto client = make_terminal_client();
    ASSERT_TRUE(client->attach(exe, true));
    EXPECT_FALSE(client->account_info());
    EXPECT_FALSE(client->deals(0, 2000000000));
    EXPECT_FALSE(client->last_tick("XAUUSD.c"));
    EXPECT_FALSE(client->symbols());
    EXPECT_FALSE(client->send(TradeRequest{}));
    // A malformed answer is no broken stream: the next reading still comes.
    const auto positions = client->positions();
    ASSERT_TRUE(positions);
    ASSERT_EQ(positions->size(), 1u);
    EXPECT_EQ((*positions)[0].ticket, 3);
    EXPECT_EQ((*positions)[0].volume, 0.2);
    client->detach();
}

}  // namespace
}  // namespace krv
