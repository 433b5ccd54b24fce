#pragma once
// The stand-in's failures in the OS layer's terms.

#include "krv_core/os/status.h"

namespace krv::os::posix {

// The Status for a failed host call: its errno as the nearest Windows error, and the
// system's own description.
Status errno_status(int err);

}  // namespace krv::os::posix
