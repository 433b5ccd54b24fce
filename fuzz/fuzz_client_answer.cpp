// The answers of the terminal's client interface, one JSON line each, read as the
// records the console uses. An answer comes from another process: whatever it holds,
// reading throws nothing, and a record is given only when every member it carries
// fits its field exactly (no wrapped or cut numbers).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "krv_client_standin/standin_answers.h"
#include "krv_client_standin/standin_protocol.h"
#include "support/fuzz_check.h"

namespace {

using krv::fuzz::shown;
using nlohmann::json;
namespace protocol = krv::standin_protocol;

// Every member of the wire form that the answer carried holds the same number or text
// in the record.
void check_members(const json& record, const json& carried, std::string_view line) {
    if (!carried.is_object())
        return;
    for (const auto& [name, value] : record.items()) {
        const auto it = carried.find(name);
        KRV_FUZZ_CHECK_MSG(it == carried.end() || *it == value, name + " carried " + it->dump() + ", read " +
                                                                    value.dump() + " from " + shown(line));
    }
}

template <typename T>
void check_record(const json& record, const json& carried, std::string_view line) {
    if constexpr (std::is_same_v<T, std::vector<std::string>>) {
        KRV_FUZZ_CHECK_MSG(record == carried, shown(line));
    } else if constexpr (requires { typename T::value_type; }) {
        KRV_FUZZ_CHECK_MSG(carried.is_array() && carried.size() == record.size(), shown(line));
        for (std::size_t i = 0; i < record.size(); ++i)
            check_members(record[i], carried[i], line);
    } else {
        check_members(record, carried, line);
    }
}

template <typename T>
void check_answer(std::string_view line) {
    const std::optional<T> read = protocol::read_answer<T>(line);
    if (!read)
        return;
    KRV_FUZZ_CHECK_MSG(protocol::accepted(line), shown(line));
    const json reply = json::parse(line, nullptr, false);
    const json record = *read;
    check_record<T>(record, reply.at("result"), line);

    // Sent again as the terminal would send it, the record reads back the same, unless
    // it holds a number JSON cannot carry (an overflowed 1e999 reads as infinity).
    if (json::parse(record.dump(), nullptr, false) != record)
        return;
    const std::string again = protocol::to_line(protocol::answer(record));
    const std::optional<T> reread = protocol::read_answer<T>(again);
    KRV_FUZZ_CHECK_MSG(reread && json(*reread) == record, shown(again));
}

void check_line(std::string_view line) {
    static_cast<void>(protocol::accepted(line));
    check_answer<krv::AccountInfo>(line);
    check_answer<std::vector<std::string>>(line);
    check_answer<krv::Tick>(line);
    check_answer<std::vector<krv::Deal>>(line);
    check_answer<std::vector<krv::Position>>(line);
    check_answer<krv::TradeResult>(line);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    check_line(line);
    // The same text as the result of an accepting answer reaches the records at once.
    check_line("{\"ok\": true, \"result\": " + std::string(line) + "}");
    return 0;
}
