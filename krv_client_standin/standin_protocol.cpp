#include "krv_client_standin/standin_protocol.h"

#include <string>

#include <nlohmann/json.hpp>

#include "krv_core/base/hash.h"
#include "krv_core/records/registry.h"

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
