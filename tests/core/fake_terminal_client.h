#pragma once
// A scripted client interface for the logic over it: what the terminal answers is set
// by the test, and every call is recorded. A ClientReadings made with
// fake_client_factory talks to nothing else.

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "krv_core/expert/client_reading.h"
#include "krv_core/expert/terminal_client.h"

namespace krv::test {

// The terminal behind every client the factory makes, and the record of the calls.
struct FakeTerminal {
    // Answers.
    bool attach_ok = true;
    std::optional<AccountInfo> account = AccountInfo{1001, 10000.0, 10050.0, 50.0};
    std::optional<std::vector<std::string>> symbols = std::vector<std::string>{};
    std::map<std::string, Tick> ticks;
    std::optional<std::vector<Deal>> deals = std::vector<Deal>{};
    std::optional<std::vector<Position>> positions = std::vector<Position>{};
    // The answer to a trade request; by default TRADE_RETCODE_DONE.
    std::function<std::optional<TradeResult>(const TradeRequest&)> answer;
    // The operation ("account_info", "symbols", "last_tick", "deals", "positions",
    // "send") that throws, as a broken connection would.
    std::string throw_in;
    // What a failed attach says of the interface as a whole (no Python, no module).
    std::optional<std::string> unavailable;

    // Record.
    int made = 0;
    int detaches = 0;
    int live = 0;                                        // attachments not yet detached, over all clients
    int max_live = 0;                                    // the most that were ever open at once
    std::vector<std::pair<std::string, bool>> attaches;  // program file, portable
    std::vector<std::string> tick_queries;
    std::vector<std::pair<std::int64_t, std::int64_t>> deal_spans;
    std::vector<TradeRequest> sent;
};

class FakeClient final : public TerminalClient {
public:
    explicit FakeClient(FakeTerminal& terminal) : t_(terminal) {}

    bool attach(const std::string& exe_path, bool portable) override {
        t_.attaches.emplace_back(exe_path, portable);
        if (!t_.attach_ok)
            return false;
        attached_ = true;
        t_.max_live = std::max(t_.max_live, ++t_.live);
        return true;
    }
    std::optional<AccountInfo> account_info() override {
        maybe_throw("account_info");
        return t_.account;
    }
    std::optional<std::vector<std::string>> symbols() override {
        maybe_throw("symbols");
        return t_.symbols;
    }
    std::optional<Tick> last_tick(const std::string& symbol) override {
        t_.tick_queries.push_back(symbol);
        maybe_throw("last_tick");
        const auto it = t_.ticks.find(symbol);
        return it == t_.ticks.end() ? std::nullopt : std::optional<Tick>(it->second);
    }
    std::optional<std::vector<Deal>> deals(std::int64_t from, std::int64_t to) override {
        t_.deal_spans.emplace_back(from, to);
        maybe_throw("deals");
        return t_.deals;
    }
    std::optional<std::vector<Position>> positions() override {
        maybe_throw("positions");
        return t_.positions;
    }
    std::optional<TradeResult> send(const TradeRequest& request) override {
        t_.sent.push_back(request);
        maybe_throw("send");
        return t_.answer ? t_.answer(request) : std::optional<TradeResult>(TradeResult{TRADE_RETCODE_DONE});
    }
    std::optional<std::string> unavailable_reason() const override { return t_.unavailable; }
    void detach() override {
        ++t_.detaches;
        if (attached_)
            --t_.live;
        attached_ = false;
    }

private:
    void maybe_throw(const char* op) {
        if (t_.throw_in == op)
            throw std::runtime_error(std::string("connection lost in ") + op);
    }

    FakeTerminal& t_;
    bool attached_ = false;
};

// A client factory whose every client talks to the fake terminal; the terminal counts
// the clients made.
inline ClientReadings::ClientFactory fake_client_factory(FakeTerminal& terminal) {
    return [&terminal] {
        ++terminal.made;
        return std::unique_ptr<TerminalClient>(std::make_unique<FakeClient>(terminal));
    };
}

}  // namespace krv::test
