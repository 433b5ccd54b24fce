#pragma once
// Each side's own alert sound, behind play_alert_sound (sound.h), which counts the
// requests for the tests in one place.

namespace krv::os::platform {

// True when the system took the critical-stop sound.
[[nodiscard]] bool system_alert_sound();

}  // namespace krv::os::platform
