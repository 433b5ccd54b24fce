#pragma once
// Test seam of the weekend window: a walk through the console that checks its figures
// and its alarm sees a weekday, whatever day the machine's clock says. Absent gives the
// clock's answer back.

#include <optional>

namespace krv::testing {

void force_weekend_window(std::optional<bool> inside);

}  // namespace krv::testing
