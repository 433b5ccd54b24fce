#include "krv_core/console/weekend.h"

#include <atomic>
#include <cmath>

#include "krv_core/console/weekend_testing.h"

namespace krv {

namespace {

// -1: the clock decides; 0 or 1: forced by a test.
std::atomic<int> forced_window{-1};

}  // namespace

namespace testing {

void force_weekend_window(std::optional<bool> inside) {
    forced_window = inside ? static_cast<int>(*inside) : -1;
}

}  // namespace testing

bool in_weekend_window(double now) {
    if (const int forced = forced_window.load(); forced >= 0)
        return forced == 1;
    // The window follows the broker's week at UTC+8, which has no daylight saving.
    constexpr double OFFSET = 8 * 3600.0;
    constexpr double DAY = 86400.0;
    const double local = now + OFFSET;
    const double days = std::floor(local / DAY);
    // 1970-01-01 was a Thursday: Monday is 0, Saturday 5, Sunday 6.
    const int weekday = static_cast<int>(std::fmod(days + 3.0, 7.0) + 7.0) % 7;
    const int hour = static_cast<int>(std::floor((local - days * DAY) / 3600.0));
    return (weekday == 5 && hour >= 8) || weekday == 6;
}

bool hide_pnl(double now) {
    return in_weekend_window(now);
}

}  // namespace krv
