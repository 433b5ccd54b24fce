// The alert sound: every request counted, then the system's own sound.

#include "krv_core/os/sound.h"

#include <atomic>

#include "krv_core/os/sound_platform.h"
#include "krv_core/os/sound_testing.h"

namespace krv::os {

namespace {

std::atomic<int> requests{0};

}  // namespace

namespace testing {

int alert_sounds_played() {
    return requests.load();
}

}  // namespace testing

bool play_alert_sound() {
    ++requests;
    return platform::system_alert_sound();
}

}  // namespace krv::os
