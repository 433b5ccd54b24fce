#pragma once
// Test seams of the window operations.
//
// Every question the window operations put to the window system is a round trip: the
// caller waits until the system has answered. A benchmark reads the count before and
// after an operation to report how many round trips the operation made; the count goes
// up where the call is made (each user32 call that asks the window system on Win32,
// each X request that waits for the server's reply on the stand-in, including the
// waits for the window manager to have applied a request).

#include <cstdint>

namespace krv::os {

// The round trips to the window system this process has made so far.
[[nodiscard]] std::uint64_t window_round_trips();

// The stand-in keeps one connection to the X display for the whole process, opened on
// the first window call. This closes it, so that the next call opens the display that
// DISPLAY names then: a test that gives itself a display of its own (or takes it away)
// calls it whenever DISPLAY changes. Does nothing on Win32.
void reset_window_system();

}  // namespace krv::os
