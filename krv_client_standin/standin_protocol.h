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

#include "krv_core/expert/client_records_json.h"
#include "krv_core/expert/terminal_client.h"

namespace krv {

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
