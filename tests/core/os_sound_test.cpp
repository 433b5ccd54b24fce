#include <gtest/gtest.h>

#include "krv_core/os/sound.h"
#include "krv_core/os/sound_testing.h"

namespace krv {
namespace {

// Each request is counted once, whatever the system makes of it.
TEST(OsSound, EveryRequestIsRecordedOnce) {
    const int before = os::testing::alert_sounds_played();
    static_cast<void>(os::play_alert_sound());
    static_cast<void>(os::play_alert_sound());
    EXPECT_EQ(os::testing::alert_sounds_played(), before + 2);
}

#ifdef _WIN32
// MessageBeep takes the critical-stop sound and returns at once.
TEST(OsSound, SystemTakesTheCriticalStopSound) {
    EXPECT_TRUE(os::play_alert_sound());
}
#else
// The stand-in machine has no system sound: the caller must sound its own beep.
TEST(OsSound, StandInReportsNoSystemSound) {
    EXPECT_FALSE(os::play_alert_sound());
}
#endif

}  // namespace
}  // namespace krv
