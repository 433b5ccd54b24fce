#pragma once
// The checks that decide at start-up whether the console may run at all.

#include "krv_core/os/system.h"
#include "krv_manager/single_instance.h"

namespace krv {

inline constexpr char WRITE_PROBE[] = ".krv_wr_probe.tmp";

// Windows 11 or later: major above 10, or 10 with build 22000 or higher. A version that
// could not be read (all zero) is not supported.
bool windows_supported(const os::WindowsVersion& v);

// Writes and deletes a probe file in the program's folder. When that fails the user is
// told to move the program to a writable folder, and the result is false: the program
// must then end with status 1.
[[nodiscard]] bool startup_write_guard();

// Claims the program folder for this start; true when this process is its console. A
// start that found the running console brings it to the front and must end with status
// 0; when that console does not answer, the user is told that it runs.
[[nodiscard]] bool startup_single_instance(SingleInstance& instance);

}  // namespace krv
