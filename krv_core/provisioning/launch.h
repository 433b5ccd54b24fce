#pragma once
// Starting a terminal by its number, converting an installed terminal other than the
// main one to a portable one first.

#include "krv_core/base/result.h"
#include "krv_core/provisioning/progress.h"

namespace krv {

struct Config;

// Starts terminal n without waiting, minimised when asked; a portable terminal (or a
// number without a row) with "/portable". An installed terminal other than number 1 is
// converted first, and refused while its data folder's log is held. The sink hears of
// that conversion, and the conversion's warning lines end the message.
Result launch_terminal(Config& cfg, int n, bool minimized = false, ProgressSink* sink = nullptr);

}  // namespace krv
