#pragma once
// The two clocks that the rules depend on, handed to whoever needs them, so that a test
// can set the time exactly (a status file 59.9 or 60 seconds old, a clock set back).
// wall: seconds since the UNIX epoch, as the files' modification times count them.
// mono: seconds on a clock that never goes back, for caches and waits.

#include <functional>

namespace krv {

struct Clock {
    std::function<double()> wall;
    std::function<double()> mono;
};

}  // namespace krv
