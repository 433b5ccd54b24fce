#pragma once
// Number texts shared by the core and the console.

#include <optional>
#include <string>
#include <string_view>

namespace krv::text {

enum class Sign {
    always,         // "+1,234.50", "-0.50", "+0.00"
    negative_only,  // "1,234.50", "-7.25"
};

// Two decimals, correctly rounded from the binary value (an exact tie rounds to even),
// comma thousands separators. A negative value that rounds to zero keeps its minus
// ("-0.00"); negative zero itself also shows as "-0.00".
std::string format_money(double value, Sign sign);

// Two decimals, no separators, minus only when negative ("1234.50"), as the client
// interface's figures are written.
std::string format_fixed2(double value);

// The shortest decimal text that reads back to the same double, always in fixed
// notation with a fractional part: 300 -> "300.0", 0.2 -> "0.2".
std::string format_shortest(double value);

// Reads a decimal number with optional sign, point and exponent, white space around
// it allowed and nothing else; absent otherwise.
std::optional<double> parse_number(std::string_view s);

// Reads a whole decimal number with optional sign, nothing else; absent otherwise.
std::optional<long long> parse_int(std::string_view s);

}  // namespace krv::text
