#pragma once
// The few things the stand-in terminal asks of its platform directly (the rest goes
// through the core's OS layer). One implementation per side: platform_posix.cpp and
// platform_win32.cpp.

#include <cstdint>

namespace krv::standin {

std::uint32_t own_pid();

}  // namespace krv::standin
