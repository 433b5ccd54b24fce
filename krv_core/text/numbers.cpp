#include "krv_core/text/numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <system_error>

#include "krv_core/text/case.h"
#include "krv_core/text/encoding.h"

namespace krv::text {

namespace {

// Room for the fixed form of the largest double: 309 integer digits, sign and fraction.
constexpr std::size_t FIXED_BUFFER = 400;

constexpr char32_t FULLWIDTH_ZERO = 0xFF10;
constexpr char32_t FULLWIDTH_NINE = 0xFF19;

// std::to_chars in fixed notation: the shortest round-trip form, or correctly rounded to
// the given number of decimals. Infinities come out as "inf" and "-inf".
std::string fixed_text(double value, std::optional<int> precision) {
    char buffer[FIXED_BUFFER];
    const std::to_chars_result r =
        precision ? std::to_chars(buffer, buffer + FIXED_BUFFER, value, std::chars_format::fixed, *precision)
                  : std::to_chars(buffer, buffer + FIXED_BUFFER, value, std::chars_format::fixed);
    return std::string(buffer, r.ptr);
}

// "1234567.89" -> "1,234,567.89"; text without digits (inf) stays as it is.
std::string grouped(std::string_view unsigned_text) {
    const std::size_t integer_digits = std::min(unsigned_text.find('.'), unsigned_text.size());
    std::string out;
    for (std::size_t i = 0; i < unsigned_text.size(); ++i) {
        if (i > 0 && i < integer_digits && (integer_digits - i) % 3 == 0) {
            out.push_back(',');
        }
        out.push_back(unsigned_text[i]);
    }
    return out;
}

// The text with surrounding white space removed and full-width digits turned into ASCII
// ones; absent when anything else outside ASCII is left.
std::optional<std::string> ascii_number_text(std::string_view s) {
    const std::string_view trimmed = trim(s);
    std::string out;
    std::size_t pos = 0;
    while (pos < trimmed.size()) {
        const std::optional<char32_t> cp = next_code_point(trimmed, pos);
        if (cp && *cp < 0x80) {
            out.push_back(static_cast<char>(*cp));
        } else if (cp && *cp >= FULLWIDTH_ZERO && *cp <= FULLWIDTH_NINE) {
            out.push_back(static_cast<char>('0' + (*cp - FULLWIDTH_ZERO)));
        } else {
            return std::nullopt;
        }
    }
    return out;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

std::size_t digits_from(std::string_view s, std::size_t& pos) {
    const std::size_t start = pos;
    while (pos < s.size() && is_digit(s[pos])) {
        ++pos;
    }
    return pos - start;
}

void skip_sign(std::string_view s, std::size_t& pos) {
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) {
        ++pos;
    }
}

// Sign, digits with at most one point (at least one digit), then an optional exponent.
bool is_decimal_number(std::string_view s) {
    std::size_t pos = 0;
    skip_sign(s, pos);
    std::size_t digits = digits_from(s, pos);
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        digits += digits_from(s, pos);
    }
    if (digits == 0) {
        return false;
    }
    if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E')) {
        ++pos;
        skip_sign(s, pos);
        if (digits_from(s, pos) == 0) {
            return false;
        }
    }
    return pos == s.size();
}

// The decimal exponent of the first significant digit of a well-formed, non-zero number
// text ("5" -> 0, "0.05" -> -2, "12e3" -> 4): what tells an overflow from an underflow.
long long leading_exponent(std::string_view number) {
    constexpr long long CAP = 1'000'000'000;  // far beyond any double, far from overflow
    const std::size_t e = std::min(number.find_first_of("eE"), number.size());
    long long exponent = 0;
    for (std::size_t i = e + 1; i < number.size(); ++i) {
        if (is_digit(number[i])) {
            exponent = std::min(CAP, exponent * 10 + (number[i] - '0'));
        }
    }
    if (e + 1 < number.size() && number[e + 1] == '-') {
        exponent = -exponent;
    }
    const std::string_view mantissa = number.substr(0, e);
    const auto point = static_cast<long long>(std::min(mantissa.find('.'), mantissa.size()));
    const auto first = static_cast<long long>(mantissa.find_first_of("123456789"));
    return exponent + (first < point ? point - first - 1 : point - first);
}

}  // namespace

std::string format_money(double value, Sign sign) {
    if (std::isnan(value)) {
        return sign == Sign::always ? "+nan" : "nan";
    }
    const std::string text = fixed_text(value, 2);
    const bool negative = text.starts_with('-');
    const std::string prefix = negative ? "-" : sign == Sign::always ? "+" : "";
    return prefix + grouped(std::string_view(text).substr(negative ? 1 : 0));
}

std::string format_fixed2(double value) {
    return std::isnan(value) ? "nan" : fixed_text(value, 2);
}

std::string format_shortest(double value) {
    if (!std::isfinite(value)) {
        return std::isnan(value) ? "nan" : fixed_text(value, std::nullopt);
    }
    std::string text = fixed_text(value, std::nullopt);
    if (text.find('.') == std::string::npos) {
        text += ".0";
    }
    return text;
}

std::optional<double> parse_number(std::string_view s) {
    const std::optional<std::string> text = ascii_number_text(s);
    if (!text || !is_decimal_number(*text)) {
        return std::nullopt;
    }
    // from_chars reads no plus sign.
    const std::string_view number = text->starts_with('+') ? std::string_view(*text).substr(1) : *text;
    double value = 0.0;
    const std::from_chars_result r = std::from_chars(number.data(), number.data() + number.size(), value);
    if (r.ec == std::errc::result_out_of_range) {
        // Beyond the range of a double: an overflow reads as infinity, an underflow as
        // zero, each with its sign.
        const bool negative = number.starts_with('-');
        const double magnitude = leading_exponent(number) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
        return negative ? -magnitude : magnitude;
    }
    if (r.ec != std::errc() || r.ptr != number.data() + number.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<long long> parse_int(std::string_view s) {
    const std::optional<std::string> text = ascii_number_text(s);
    if (!text) {
        return std::nullopt;
    }
    std::string_view digits = *text;
    const bool negative = digits.starts_with('-');
    if (negative || digits.starts_with('+')) {
        digits.remove_prefix(1);
    }
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    // Read with the minus attached, so that the most negative value still fits.
    const std::string signed_digits = (negative ? "-" : "") + std::string(digits);
    long long value = 0;
    const std::from_chars_result r =
        std::from_chars(signed_digits.data(), signed_digits.data() + signed_digits.size(), value);
    if (r.ec != std::errc()) {
        return std::nullopt;
    }
    return value;
}

}  // namespace krv::text
