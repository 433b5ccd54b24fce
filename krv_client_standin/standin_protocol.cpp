#include "krv_client_standin/standin_protocol.h"

#include <nlohmann/json.hpp>

#include "krv_core/base/hash.h"
#include "krv_core/records/registry.h"

namespace krv {

namespace wire {

// The library's own conversions, kept out of the header so that its includers need
// only the forward declarations of json_fwd.hpp.
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(AccountInfo, login, balance, equity, profit)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Tick, time, bid, ask)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Deal, ticket, time, type, entry, profit, commission, swap)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(Position, ticket, symbol, volume, type)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(TradeRequest, action, symbol, volume, type, position, price,
                                                deviation, magic, comment, type_time, type_filling)
NLOHMANN_DEFINE_TYPE_NON_INTRUSIVE_WITH_DEFAULT(TradeResult, retcode)

}  // namespace wire

void to_json(nlohmann::json& j, const AccountInfo& v) {
    wire::to_json(j, v);
}
void from_json(const nlohmann::json& j, AccountInfo& v) {
    wire::from_json(j, v);
}
void to_json(nlohmann::json& j, const Tick& v) {
    wire::to_json(j, v);
}
void from_json(const nlohmann::json& j, Tick& v) {
    wire::from_json(j, v);
}
void to_json(nlohmann::json& j, const Deal& v) {
    wire::to_json(j, v);
}
void from_json(const nlohmann::json& j, Deal& v) {
    wire::from_json(j, v);
}
void to_json(nlohmann::json& j, const Position& v) {
    wire::to_json(j, v);
}
void from_json(const nlohmann::json& j, Position& v) {
    wire::from_json(j, v);
}
void to_json(nlohmann::json& j, const TradeRequest& v) {
    wire::to_json(j, v);
}
void from_json(const nlohmann::json& j, TradeRequest& v) {
    wire::from_json(j, v);
}
void to_json(nlohmann::json& j, const TradeResult& v) {
    wire::to_json(j, v);
}
void from_json(const nlohmann::json& j, TradeResult& v) {
    wire::from_json(j, v);
}

}  // namespace krv

namespace krv::standin_protocol {

std::string endpoint_name(std::string_view exe_path) {
    return "terminal-" + hex64(fnv1a64(norm_key(exe_path)));
}

std::string to_line(const nlohmann::json& message) {
    return message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

nlohmann::json answer(nlohmann::json result) {
    return {{"ok", true}, {"result", std::move(result)}};
}

nlohmann::json refusal(std::string_view error) {
    return {{"ok", false}, {"error", error}};
}

}  // namespace krv::standin_protocol
