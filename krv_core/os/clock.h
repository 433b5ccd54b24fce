#pragma once
// The machine's own clocks as a Clock.

#include "krv_core/base/clock.h"
#include "krv_core/os/system.h"

namespace krv::os {

inline Clock system_clock() {
    return {[] { return now(); }, [] { return monotonic(); }};
}

}  // namespace krv::os
