#pragma once
// The wire form of the stand-in terminal's client interface: one JSON object per line.
// A request names its operation in "op"; the answer is {"ok": true, "result": ...}
// (null when the terminal has nothing to give) or {"ok": false, "error": "..."}.
//
//   attach        {"portable": bool}        -> {"pid": n, "data_dir": text}
//   account_info                            -> AccountInfo, null before login
//   symbols                                 -> [name, ...]
//   last_tick     {"symbol": name}          -> Tick, null when the symbol has none
//   deals         {"from": t, "to": t}      -> [Deal, ...]
//   positions                               -> [Position, ...]
//   send          {"request": TradeRequest} -> TradeResult
//   detach                                  -> null, and the terminal closes the stream

#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "krv_core/expert/terminal_client.h"

namespace krv {

// The records as JSON objects, one member per field under the field's own name. Reading
// takes a missing member as the field's default. A value that is not an object, a member
// of the wrong type (null included; a whole-number field takes only JSON integers) throws
// nlohmann::json::type_error; a number its field cannot hold throws
// nlohmann::json::out_of_range. Nothing else is thrown.
void to_json(nlohmann::json& j, const AccountInfo& v);
void from_json(const nlohmann::json& j, AccountInfo& v);
void to_json(nlohmann::json& j, const Tick& v);
void from_json(const nlohmann::json& j, Tick& v);
void to_json(nlohmann::json& j, const Deal& v);
void from_json(const nlohmann::json& j, Deal& v);
void to_json(nlohmann::json& j, const Position& v);
void from_json(const nlohmann::json& j, Position& v);
void to_json(nlohmann::json& j, const TradeRequest& v);
void from_json(const nlohmann::json& j, TradeRequest& v);
void to_json(nlohmann::json& j, const TradeResult& v);
void from_json(const nlohmann::json& j, TradeResult& v);

namespace standin_protocol {

// The endpoint of the terminal started from this program file. It follows the file's
// folder key, so installed terminals started from one program share it and the first
// one running serves it.
std::string endpoint_name(std::string_view exe_path);

// One line of the wire: the compact JSON text (text that is not UTF-8 is replaced, so
// the line is always sent).
std::string to_line(const nlohmann::json& message);

nlohmann::json answer(nlohmann::json result);
nlohmann::json refusal(std::string_view error);

}  // namespace standin_protocol
}  // namespace krv
