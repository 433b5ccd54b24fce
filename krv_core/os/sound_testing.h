#pragma once
// Test seam of the alert sound: how many times this process has asked for it, on either
// side, so that a test can see that an alarm sounds exactly once. Tests compare the
// count before and after, so nothing needs resetting between them.

namespace krv::os::testing {

[[nodiscard]] int alert_sounds_played();

}  // namespace krv::os::testing
