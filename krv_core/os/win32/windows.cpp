#include "krv_core/os/windows.h"

#include "krv_core/os/win32/wide.h"
#include "krv_core/os/win32/win.h"

namespace krv::os {

Status allow_foreground(std::uint32_t pid) {
    if (!AllowSetForegroundWindow(static_cast<DWORD>(pid)))
        return win32::last_error_status();
    return Status::success();
}

}  // namespace krv::os
