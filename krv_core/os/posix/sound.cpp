// The alert sound on the stand-in machine, which has no system sounds: the attempt is
// recorded for tests and reported as not played, so the console sounds its own beep.

#include "krv_core/os/sound.h"

#include <atomic>

#include "krv_core/os/sound_testing.h"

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
    return false;
}

}  // namespace krv::os
