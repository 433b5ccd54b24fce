#include "krv_core/os/windows.h"

namespace krv::os {

// The stand-in machine's window manager activates whatever window asks for it: there is
// no right to hand over.
Status allow_foreground(std::uint32_t /*pid*/) {
    return Status::success();
}

}  // namespace krv::os
