// The alert sound through MessageBeep.

#include "krv_core/os/sound_platform.h"
#include "krv_core/os/win32/win.h"

namespace krv::os::platform {

bool system_alert_sound() {
    // MessageBeep queues the sound and returns at once; it fails when the system cannot
    // play it, which is when the caller's own beep should sound instead.
    return ::MessageBeep(MB_ICONHAND) != FALSE;
}

}  // namespace krv::os::platform
