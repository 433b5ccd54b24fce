#pragma once
// The client interface's records (terminal_client.h) as JSON, for the transports that
// carry them in JSON lines.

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

}  // namespace krv
