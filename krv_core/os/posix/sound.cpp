// The stand-in machine has no system sounds: the request is only counted (sound.cpp),
// and the console sounds its own beep.

#include "krv_core/os/sound_platform.h"

namespace krv::os::platform {

bool system_alert_sound() {
    return false;
}

}  // namespace krv::os::platform
