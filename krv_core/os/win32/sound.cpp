// The alert sound through MessageBeep.

#include "krv_core/os/sound.h"

#include <atomic>

#include "krv_core/os/sound_testing.h"
#include "krv_core/os/win32/win.h"

namespace krv::os {

namespace {

std::atomic<int> played{0};

}  // namespace

namespace testing {

int alert_sounds_played() {
    return played.load();
}

}  // namespace testing

bool play_alert_sound() {
    ++played;
    // MessageBeep queues the sound and returns at once; it fails when the system cannot
    // play it, which is when the caller's own beep should sound instead.
    return ::MessageBeep(MB_ICONHAND) != FALSE;
}

}  // namespace krv::os
