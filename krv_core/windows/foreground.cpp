#include "krv_core/windows/foreground.h"

namespace krv {

namespace {

// Shown, and restored when minimised, so that the activation meets a window the user can
// see; false at the first step that fails.
bool show_restored(os::WindowHandle window) {
    if (!os::show_window(window, os::ShowCommand::show).ok())
        return false;
    const auto minimized = os::is_minimized(window);
    if (!minimized)
        return false;
    return !*minimized || os::show_window(window, os::ShowCommand::restore).ok();
}

}  // namespace

void force_foreground(os::WindowHandle window) {
    if (show_restored(window)) {
        // bring_to_front drops the topmost state itself, whatever step failed; the user
        // sees the outcome, there is no one else to tell.
        static_cast<void>(os::bring_to_front(window));
        return;
    }
    // The window must not stay above all others whatever failed before.
    static_cast<void>(os::set_topmost(window, false));
}

}  // namespace krv
