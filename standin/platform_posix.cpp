#include <unistd.h>

#include "standin/platform.h"

namespace krv::standin {

std::uint32_t own_pid() {
    return static_cast<std::uint32_t>(::getpid());
}

}  // namespace krv::standin
