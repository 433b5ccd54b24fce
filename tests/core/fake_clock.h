#pragma once
// A clock that stands still until the test moves it, so that ages on either side of a
// boundary (59.9 and 60 seconds, a clock set back) are exact.

#include "krv_core/base/clock.h"

namespace krv::test {

// 2024-03-05 02:00:00 UTC, a whole second so that "exactly 60 seconds old" is exact.
inline constexpr double FAKE_WALL_START = 1709604000.0;

class FakeClock {
public:
    FakeClock() = default;
    // The Clock reads this object: it must outlive every holder of the Clock.
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;

    Clock clock() {
        return {[this] { return wall; }, [this] { return mono; }};
    }

    double wall = FAKE_WALL_START;
    double mono = 5000.0;
};

}  // namespace krv::test
