#include "krv_client_bridge/bridge_protocol.h"

namespace krv::bridge_protocol {

namespace {

using nlohmann::json;

// A line without its CR: a helper whose output went through a text-mode stream on
// Windows ends its lines with CR LF.
std::string_view without_cr(std::string_view line) {
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

std::string error_text(const json& error) {
    if (error.is_string())
        return error.get<std::string>();
    if (!error.is_object())
        return "refused";
    std::string out;
    if (const auto code = error.find("code"); code != error.end() && code->is_number_integer())
        out = std::to_string(code->get<std::int64_t>());
    if (const auto text = error.find("text"); text != error.end() && text->is_string())
        out += (out.empty() ? "" : " ") + text->get<std::string>();
    return out.empty() ? "refused" : out;
}

}  // namespace

std::optional<Greeting> read_greeting(std::string_view line) {
    const json j = json::parse(without_cr(line), nullptr, false);
    if (!j.is_object())
        return std::nullopt;
    const auto bridge = j.find("bridge");
    const auto ok = j.find("ok");
    if (bridge == j.end() || !bridge->is_number_integer() || bridge->get<std::int64_t>() != VERSION ||
        ok == j.end() || !ok->is_boolean())
        return std::nullopt;
    Greeting g;
    g.ok = ok->get<bool>();
    if (const auto module = j.find("module"); module != j.end() && module->is_string())
        g.module = module->get<std::string>();
    if (const auto reason = j.find("reason"); reason != j.end() && reason->is_string())
        g.reason = reason->get<std::string>();
    return g;
}

std::string request_line(std::int64_t id, std::string_view op, json members) {
    members["id"] = id;
    members["op"] = op;
    // Text that is not UTF-8 (a path from a broken ledger) is replaced, so the line is
    // always whole JSON.
    return members.dump(-1, ' ', false, json::error_handler_t::replace);
}

Answer read_answer(std::string_view line, std::int64_t id) {
    const json j = json::parse(without_cr(line), nullptr, false);
    Answer a;
    if (!j.is_object())
        return a;
    const auto got_id = j.find("id");
    const auto ok = j.find("ok");
    if (got_id == j.end() || !got_id->is_number_integer() || got_id->get<std::int64_t>() != id ||
        ok == j.end() || !ok->is_boolean())
        return a;
    if (ok->get<bool>()) {
        const auto result = j.find("result");
        if (result == j.end())
            return a;
        a.kind = Answer::Kind::result;
        a.result = *result;
        return a;
    }
    const auto error = j.find("error");
    a.kind = Answer::Kind::refusal;
    a.error = error == j.end() ? "refused" : error_text(*error);
    return a;
}

}  // namespace krv::bridge_protocol
