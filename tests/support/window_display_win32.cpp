// The window tests' display on the Windows leg: the one Wine runs on, with the window
// manager scripts/test-windows started there. Nothing to start or end here.

#include "tests/support/window_display.h"

namespace krv::test {

WindowDisplay::WindowDisplay() = default;

WindowDisplay::~WindowDisplay() = default;

void WindowDisplay::end_server() {}

}  // namespace krv::test
