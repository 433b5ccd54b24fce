#include "krv_core/os/win32/win.h"
#include "standin/platform.h"

namespace krv::standin {

std::uint32_t own_pid() {
    return static_cast<std::uint32_t>(GetCurrentProcessId());
}

}  // namespace krv::standin
