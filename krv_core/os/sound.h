#pragma once
// The alert sound of the floating-loss alarm: the system's critical-stop sound.

namespace krv::os {

// Plays the critical-stop system sound once, without waiting for it (Win32:
// MessageBeep(MB_ICONHAND)). True when the system took the sound; false when it could
// not be played, and the caller then falls back to a sound of its own (the console's
// application beep). The stand-in machine has no system sound: it only records the
// attempt (see sound_testing.h) and answers false, so the console's fallback sounds.
[[nodiscard]] bool play_alert_sound();

}  // namespace krv::os
