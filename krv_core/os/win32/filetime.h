#pragma once
// FILETIME (100 ns ticks since 1601-01-01 UTC) <-> seconds since 1970-01-01 UTC.

#include <cmath>
#include <cstdint>

#include "krv_core/os/win32/win.h"

namespace krv::os::win32 {

inline constexpr std::int64_t UNIX_EPOCH_TICKS = 116444736000000000LL;
inline constexpr double TICKS_PER_SECOND = 1e7;

inline double filetime_to_seconds(const FILETIME& ft) {
    const std::int64_t ticks =
        static_cast<std::int64_t>((static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
    // Whole seconds and the rest apart, so that today's times keep their sub-second part.
    const std::int64_t since = ticks - UNIX_EPOCH_TICKS;
    const std::int64_t whole = since / 10000000LL;
    const std::int64_t rest = since % 10000000LL;
    return static_cast<double>(whole) + static_cast<double>(rest) / TICKS_PER_SECOND;
}

inline FILETIME seconds_to_filetime(double seconds) {
    const auto ticks =
        static_cast<std::uint64_t>(std::llround(seconds * TICKS_PER_SECOND) + UNIX_EPOCH_TICKS);
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
    ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return ft;
}

}  // namespace krv::os::win32
