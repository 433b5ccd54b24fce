// Number texts: those read from status lines and hand-edited files, and those the
// console and the client-interface figures are written in. What is written must read
// back as the same number.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "krv_core/text/numbers.h"
#include "support/fuzz_check.h"

namespace {

using krv::fuzz::shown;
namespace text = krv::text;

bool same_double(double a, double b) {
    return a == b && std::signbit(a) == std::signbit(b);
}

std::string without_commas(std::string s) {
    std::erase(s, ',');
    return s;
}

// "1,234,567.89": groups of three digits after a first group of one to three.
bool well_grouped(std::string_view money) {
    if (!money.empty() && (money.front() == '+' || money.front() == '-'))
        money.remove_prefix(1);
    const std::size_t point = money.find('.');
    if (point == std::string_view::npos || money.size() - point != 3)
        return false;
    const std::string_view whole = money.substr(0, point);
    std::size_t group = 0;
    for (std::size_t i = whole.size(); i-- > 0;) {
        if (whole[i] == ',') {
            if (group != 3 || i == 0)
                return false;
            group = 0;
        } else if (whole[i] >= '0' && whole[i] <= '9') {
            ++group;
        } else {
            return false;
        }
    }
    return group >= 1 && group <= 3;
}

void check_written(double value) {
    if (!std::isfinite(value))
        return;
    const std::string shortest = text::format_shortest(value);
    const auto back = text::parse_number(shortest);
    KRV_FUZZ_CHECK_MSG(back && same_double(*back, value), shortest);
    KRV_FUZZ_CHECK_MSG(
        shortest.find('.') != std::string::npos && shortest.find_first_of("eE") == std::string::npos,
        shortest);

    const std::string fixed = text::format_fixed2(value);
    const auto fixed_back = text::parse_number(fixed);
    KRV_FUZZ_CHECK_MSG(fixed_back && std::fabs(*fixed_back - value) <= 0.005 + std::fabs(value) * 1e-15,
                       fixed);

    for (const text::Sign sign : {text::Sign::always, text::Sign::negative_only}) {
        const std::string money = text::format_money(value, sign);
        KRV_FUZZ_CHECK_MSG(well_grouped(money), money);
        const auto money_back = text::parse_number(without_commas(money));
        KRV_FUZZ_CHECK_MSG(money_back && *money_back == *fixed_back, money + " against " + fixed);
        KRV_FUZZ_CHECK_MSG(sign == text::Sign::negative_only || money[0] == '+' || money[0] == '-', money);
    }
}

void check_read(std::string_view s) {
    const auto number = text::parse_number(s);
    // White space around the number is allowed, so more of it changes nothing.
    const auto padded = text::parse_number(" " + std::string(s) + " ");
    KRV_FUZZ_CHECK_MSG(number.has_value() == padded.has_value() && (!number || same_double(*number, *padded)),
                       shown(s));
    if (number)
        check_written(*number);

    const auto whole = text::parse_int(s);
    if (!whole)
        return;
    KRV_FUZZ_CHECK_MSG(text::parse_int(std::to_string(*whole)) == whole, shown(s));
    KRV_FUZZ_CHECK_MSG(number && *number == static_cast<double>(*whole), shown(s));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    check_read(bytes);
    // The same bytes as a binary double reach values that no short text would.
    if (size >= sizeof(double)) {
        double value = 0;
        std::memcpy(&value, data, sizeof value);
        check_written(value);
    }
    return 0;
}
