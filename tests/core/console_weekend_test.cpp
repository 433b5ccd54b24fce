// The weekend window at UTC+8 and the P&L hiding that follows it.

#include <gtest/gtest.h>

#include "krv_core/console/weekend.h"
#include "tests/core/console_fixture.h"

namespace krv::test {
namespace {

TEST(ConsoleWeekendWindow, SaturdayEightToMondayAtUtcPlusEight) {
    struct Case {
        double t;
        bool open;
        const char* when;
    };
    const double sat8 = SATURDAY_0800;
    // The window is half-open and 40 hours long: 16 hours are left of Saturday after 08:00 and 24
    // belong to Sunday, so sat8 + 143999 is the last second inside and sat8 + 144000 the first
    // outside. Shifts of 7 and 52 * 7 days keep the weekday, so these rows show that the window
    // repeats in both directions.
    const Case cases[] = {
        {sat8 - 1, false, "Saturday 07:59:59"},
        {sat8, true, "Saturday 08:00:00 (Saturday 00:00 UTC)"},
        {sat8 + 16 * 3600 + 24 * 3600 - 1, true, "Sunday 23:59:59"},
        {sat8 + 16 * 3600 + 24 * 3600, false, "Monday 00:00:00 (Sunday 16:00 UTC)"},
        {WEDNESDAY_NOON, false, "Wednesday noon"},
        {sat8 - 8 * 3600 - 1, false, "Friday 23:59:59"},
        {sat8 + 7 * 86400, true, "the next Saturday 08:00"},
        {sat8 - 52 * 7 * 86400, true, "a Saturday 08:00 a year before"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(in_weekend_window(c.t), c.open) << c.when;
        EXPECT_EQ(hide_pnl(c.t), c.open) << c.when << ": the figures hide exactly inside the window";
    }
}

}  // namespace
}  // namespace krv::test
