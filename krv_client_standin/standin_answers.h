#pragma once
// Reading the terminal's answers. An answer comes from another process and is trusted
// no further than its form: a line that is not JSON or not an answer, a refusal, and a
// result with a member of the wrong type or a number its field cannot hold are all
// malformed, and the reading is absent as for any other failure of the client interface.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "krv_core/expert/terminal_client.h"

namespace krv::standin_protocol {

// True when the line is an answer that took the request: {"ok": true, "result": ...}.
[[nodiscard]] bool accepted(std::string_view line);

// The result of the answer line as T (one of the records below); absent when the line is
// malformed, a refusal, or its result is null. Throws nothing, whatever the line holds.
template <typename T>
[[nodiscard]] std::optional<T> read_answer(std::string_view line);

extern template std::optional<AccountInfo> read_answer<AccountInfo>(std::string_view);
extern template std::optional<std::vector<std::string>> read_answer<std::vector<std::string>>(
    std::string_view);
extern template std::optional<Tick> read_answer<Tick>(std::string_view);
extern template std::optional<std::vector<Deal>> read_answer<std::vector<Deal>>(std::string_view);
extern template std::optional<std::vector<Position>> read_answer<std::vector<Position>>(std::string_view);
extern template std::optional<TradeResult> read_answer<TradeResult>(std::string_view);

}  // namespace krv::standin_protocol
