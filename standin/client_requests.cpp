/*
 * Turns one request line into one answer line. answer_request() checks the request's shape,
 * settles attach and detach itself, and passes the other operations to result_of(), which reads
 * from or trades on the account. Exceptions thrown while working out a result come back as
 * refusals, so a bad argument costs the client one answer and not its stream.
 */
#include "standin/client_requests.h"

#include <cstdint>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "krv_client_standin/standin_protocol.h"

namespace krv::standin {

namespace {

using nlohmann::json;
namespace protocol = krv::standin_protocol;

// A whole number of seconds as the request gives it; anything else (a fraction, 1e300, a
// text) is refused rather than cast out of range.
std::int64_t whole_seconds(const json& v) {
    // The JSON library counts unsigned values as integers too, hence the second test:
    // 9223372036854775808 is one above INT64_MAX and would turn negative in the cast.
    if (v.is_number_integer() &&
        (!v.is_number_unsigned() || v.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT64_MAX)))
        return v.get<std::int64_t>();
    throw std::invalid_argument("not a whole number of seconds: " + v.dump());
}

json position_json(const OpenPosition& p) {
    return Position{p.ticket, p.symbol, p.volume, p.type};
}

json result_of(const std::string& op, const json& req, Account& account) {
    if (op == "account_info")
        return account.info();
    if (op == "symbols")
        return account.symbol_names();
    if (op == "last_tick") {
        auto tick = account.last_tick(req.at("symbol").get<std::string>());
        return tick ? json(*tick) : json(nullptr);
    }
    if (op == "deals")
        return account.deals(whole_seconds(req.at("from")), whole_seconds(req.at("to")));
    if (op == "positions") {
        json list = json::array();
        for (const auto& p : account.positions())
            list.push_back(position_json(p));
        return list;
    }
    if (op == "send")
        return account.send(req.at("request").get<TradeRequest>());
    return nullptr;
}

bool is_known_op(const std::string& op) {
    // Keep this list in step with result_of(): an operation missing here is refused before it gets
    // there, and one listed only here answers null.
    for (const char* known : {"account_info", "symbols", "last_tick", "deals", "positions", "send"}) {
        if (op == known)
            return true;
    }
    return false;
}

}  // namespace

Answer answer_request(std::string_view request, Account* account, const TerminalIdentity& identity) {
    // With exceptions switched off, broken JSON yields a discarded value, which is no object and
    // so fails the next test. That test must check for "op" before indexing, since indexing an
    // absent key would insert it.
    json req = json::parse(request, nullptr, false);
    if (!req.is_object() || !req.contains("op") || !req["op"].is_string())
        return {protocol::to_line(protocol::refusal("not a request"))};
    const std::string op = req["op"].get<std::string>();
    if (op == "attach")
        return {
            protocol::to_line(protocol::answer({{"pid", identity.pid}, {"data_dir", identity.data_dir}}))};
    if (op == "detach")
        return {protocol::to_line(protocol::answer(nullptr)), true};
    if (!is_known_op(op))
        return {protocol::to_line(protocol::refusal("unknown operation \"" + op + "\""))};
    try {
        // Without an account the arguments are not looked at: "deals" without "from" answers null
        // here, but is refused once an account exists.
        json result = account != nullptr ? result_of(op, req, *account) : json(nullptr);
        return {protocol::to_line(protocol::answer(std::move(result)))};
    } catch (const std::exception& e) {
        return {protocol::to_line(protocol::refusal(e.what()))};
    }
}

}  // namespace krv::standin
