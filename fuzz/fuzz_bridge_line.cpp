// The lines of the Windows program's Python helper: its greeting, then one answer per
// request (the attach and every call). A line comes from another process: reading it
// throws nothing; it is exactly one of a result, a refusal or malformed, by its members
// alone; a result reads as the records through their conversions, which throw nothing
// but nlohmann's own exceptions (the bridge ends a helper that gives a result of the
// wrong form and throws nothing else). A request line the bridge writes, whatever text
// it carries, is one whole JSON line that says its id and operation.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "krv_client_bridge/bridge_protocol.h"
#include "krv_core/expert/client_records_json.h"
#include "krv_core/text/encoding.h"
#include "support/fuzz_check.h"

namespace {

namespace protocol = krv::bridge_protocol;
using krv::fuzz::shown;
using nlohmann::json;

std::string_view without_cr(std::string_view line) {
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

void check_greeting(std::string_view line) {
    const std::optional<protocol::Greeting> g = protocol::read_greeting(line);
    const json j = json::parse(without_cr(line), nullptr, false);
    const bool greeting = j.is_object() && j.contains("bridge") && j["bridge"].is_number_integer() &&
                          j["bridge"] == protocol::VERSION && j.contains("ok") && j["ok"].is_boolean();
    KRV_FUZZ_CHECK_MSG(g.has_value() == greeting, shown(line));
    if (!g)
        return;
    KRV_FUZZ_CHECK_MSG(g->ok == j["ok"].get<bool>(), shown(line));
    const auto text_of = [&](const char* key) {
        return j.contains(key) && j[key].is_string() ? j[key].get<std::string>() : std::string();
    };
    KRV_FUZZ_CHECK_MSG(g->module == text_of("module") && g->reason == text_of("reason"), shown(line));
}

// A result taken as T: either it converts, or it throws one of nlohmann's exceptions;
// a list of names is the list it was read from.
template <typename T>
void check_result(const json& result, std::string_view line) {
    try {
        const T record = result.get<T>();
        if constexpr (std::is_same_v<T, std::vector<std::string>>)
            KRV_FUZZ_CHECK_MSG(json(record) == result, shown(line));
    } catch (const json::exception&) {
        // A result of the wrong form: the bridge ends the helper.
    }
}

void check_answer(std::string_view line, std::int64_t id) {
    const protocol::Answer a = protocol::read_answer(line, id);
    const json j = json::parse(without_cr(line), nullptr, false);
    const bool answer = j.is_object() && j.contains("id") && j["id"].is_number_integer() &&
                        (j["id"].is_number_unsigned()
                             ? j["id"].get<std::uint64_t>() == static_cast<std::uint64_t>(id) && id >= 0
                             : j["id"].get<std::int64_t>() == id) &&
                        j.contains("ok") && j["ok"].is_boolean();
    using Kind = protocol::Answer::Kind;
    if (!answer || (j["ok"] == true && !j.contains("result"))) {
        KRV_FUZZ_CHECK_MSG(a.kind == Kind::malformed, shown(line) + " for id " + std::to_string(id));
        return;
    }
    if (j["ok"] == true) {
        KRV_FUZZ_CHECK_MSG(a.kind == Kind::result && a.result == j["result"], shown(line));
        check_result<krv::AccountInfo>(a.result, line);
        check_result<std::vector<std::string>>(a.result, line);
        check_result<krv::Tick>(a.result, line);
        check_result<std::vector<krv::Deal>>(a.result, line);
        check_result<std::vector<krv::Position>>(a.result, line);
        check_result<krv::TradeResult>(a.result, line);
        return;
    }
    // A refusal always has words to tell, the helper's own when it gave them.
    KRV_FUZZ_CHECK_MSG(a.kind == Kind::refusal && !a.error.empty(), shown(line));
    if (j.contains("error") && j["error"].is_string() && !j["error"].get<std::string>().empty())
        KRV_FUZZ_CHECK_MSG(a.error == j["error"].get<std::string>(), shown(line));
}

void check_request(std::string_view text) {
    const std::string s(text);
    const std::string line =
        protocol::request_line(7, "attach", {{"path", s}, {"portable", true}, {"timeout_ms", 60000}});
    KRV_FUZZ_CHECK_MSG(line.find_first_of("\r\n") == std::string::npos, shown(line));
    const json j = json::parse(line, nullptr, false);
    KRV_FUZZ_CHECK_MSG(j.is_object() && j["id"] == 7 && j["op"] == "attach" && j["path"].is_string(),
                       shown(line));
    if (krv::text::is_valid_utf8(s))
        KRV_FUZZ_CHECK_MSG(j["path"] == s, shown(line));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    check_greeting(line);
    check_answer(line, 1);
    check_answer(line, 42);
    // The id the line itself carries, so that the mutator need not guess one.
    const json j = json::parse(without_cr(line), nullptr, false);
    if (j.is_object() && j.contains("id") && j["id"].is_number_integer() &&
        (!j["id"].is_number_unsigned() || j["id"].get<std::uint64_t>() <= INT64_MAX))
        check_answer(line, j["id"].get<std::int64_t>());
    check_request(line);
    return 0;
}
