#pragma once
// The wire between the bridge and its helper (resource/krv_bridge.py): one JSON object
// per line over the helper's standard input and output.
//
// The helper speaks first, once:
//   {"bridge": 1, "ok": true, "module": "<the module's version>"}
//   {"bridge": 1, "ok": false, "reason": "no_module", "detail": "..."}
// Then every request carries an id that its answer repeats:
//   {"id": n, "op": "...", ...}  ->  {"id": n, "ok": true, "result": ...}
//                                    {"id": n, "ok": false, "error": {"code": c, "text": "..."}}
//   attach        {"path": exe, "portable": bool, "timeout_ms": n}  -> {"path": folder}
//   account_info                            -> AccountInfo or null
//   symbols                                 -> [name, ...] or null
//   last_tick     {"symbol": name}          -> Tick or null
//   deals         {"from": t, "to": t}      -> [Deal, ...] or null
//   positions                               -> [Position, ...] or null
//   send          {"request": TradeRequest} -> TradeResult or null
//   detach                                  -> null, and the helper ends
// The records are those of client_records_json.h. A result of null is the module's
// None: nothing to give.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace krv::bridge_protocol {

inline constexpr int VERSION = 1;

struct Greeting {
    bool ok = false;
    std::string module;  // the module's version, when ok
    std::string reason;  // why not, when not ok: "no_module"
};

// The helper's first line; absent when it is not a greeting of this protocol.
[[nodiscard]] std::optional<Greeting> read_greeting(std::string_view line);

// The request line: the operation's members with the id and the op added.
[[nodiscard]] std::string request_line(std::int64_t id, std::string_view op,
                                       nlohmann::json members = nlohmann::json::object());

struct Answer {
    enum class Kind {
        result,     // ok: result holds the result, null included
        refusal,    // not ok: error holds the helper's or the module's words
        malformed,  // not JSON, not an answer, or the answer to another request
    };
    Kind kind = Kind::malformed;
    nlohmann::json result;
    std::string error;
};

// The answer line to the request with this id.
[[nodiscard]] Answer read_answer(std::string_view line, std::int64_t id);

}  // namespace krv::bridge_protocol
