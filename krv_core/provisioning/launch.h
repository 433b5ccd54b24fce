#pragma once
// Starting a terminal by its number, converting an installed terminal other than the
// main one to a portable one first.

#include "krv_core/base/result.h"
#include "krv_core/provisioning/progress.h"

namespace krv {

struct Config;

// Starts terminal n without waiting; minimised when asked. The sink hears of a
// conversion that comes first.
Result launch_terminal(Config& cfg, int n, bool minimized = false, ProgressSink* sink = nullptr);

}  // namespace krv
