#pragma once
// Bringing one terminal's window to the front for the user, from the console.

#include "krv_core/os/windows.h"

namespace krv {

// Shows the window, restores it when it is minimised, and brings it to the front as the
// active window (os::bring_to_front: topmost only for the moment). Reports nothing: a
// window that cannot come forward (it closed, the system refused) simply stays where
// it is, and it is never left topmost.
void force_foreground(os::WindowHandle window);

}  // namespace krv
