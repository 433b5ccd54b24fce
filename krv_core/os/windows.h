#pragma once
// Top-level windows of other programs.

#include <cstdint>

#include "krv_core/os/status.h"

namespace krv::os {

// Lets the process pid bring its own window to the front. Windows grants the foreground
// only to the process the user is working with, so a program the user just started
// hands that right to another one (a console already running) before asking it to come
// forward; without it that window only flashes in the task bar. Where the system sets no
// such rule (the stand-in machine's window manager) this does nothing and succeeds.
[[nodiscard]] Status allow_foreground(std::uint32_t pid);

}  // namespace krv::os
