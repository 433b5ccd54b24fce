#pragma once
// Settings that the implementer supplies for a deployment, kept apart from the logic
// that uses them. Change them here; nothing else needs to know their content.

#include <string_view>

namespace krv {

// The web allow-list written after "WebRequestUrl=" into new terminals when the main
// terminal has none to copy: 88 upper-case hexadecimal digits in the form in which the
// terminal itself stores its list of allowed addresses. The system never looks inside
// it. This value is configuration supplied by the implementer; replace it with the
// deployment's own list.
inline constexpr std::string_view WEBREQUEST_VALUE =
    "62C658845BE1A22486F4E158F62AB22C7B6BB90E4C27D821DF53AC18E9DBECEDDC58392847A768421456D11E";

namespace settings_check {
constexpr bool is_upper_hex(std::string_view s) {
    for (char c : s) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}
static_assert(WEBREQUEST_VALUE.size() == 88 && is_upper_hex(WEBREQUEST_VALUE),
              "the allow-list value must be 88 upper-case hexadecimal digits");
}  // namespace settings_check

}  // namespace krv
