#include "krv_client_standin/standin_answers.h"

#include <nlohmann/json.hpp>

#include "krv_client_standin/standin_protocol.h"

namespace krv::standin_protocol {

namespace {

using nlohmann::json;

// The result member of an accepting answer, or nullptr.
const json* accepted_result(const json& reply) {
    if (!reply.is_object())
        return nullptr;
    const auto ok = reply.find("ok");
    const auto result = reply.find("result");
    if (ok == reply.end() || !ok->is_boolean() || !ok->get<bool>() || result == reply.end())
        return nullptr;
    return &*result;
}

}  // namespace

bool accepted(std::string_view line) {
    return accepted_result(json::parse(line, nullptr, false)) != nullptr;
}

template <typename T>
std::optional<T> read_answer(std::string_view line) {
    const json reply = json::parse(line, nullptr, false);
    const json* result = accepted_result(reply);
    if (result == nullptr || result->is_null())
        return std::nullopt;
    try {
        return result->get<T>();
    } catch (const json::exception&) {
        // The conversions throw only nlohmann's exceptions (standin_protocol.h): every
        // one of them means a malformed answer.
        return std::nullopt;
    }
}

template std::optional<AccountInfo> read_answer<AccountInfo>(std::string_view);
template std::optional<std::vector<std::string>> read_answer<std::vector<std::string>>(std::string_view);
template std::optional<Tick> read_answer<Tick>(std::string_view);
template std::optional<std::vector<Deal>> read_answer<std::vector<Deal>>(std::string_view);
template std::optional<std::vector<Position>> read_answer<std::vector<Position>>(std::string_view);
template std::optional<TradeResult> read_answer<TradeResult>(std::string_view);

}  // namespace krv::standin_protocol
