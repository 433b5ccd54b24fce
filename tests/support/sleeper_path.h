#pragma once
// Where the helper programs of the tests sit: beside the test program in the build.

#include <string>

#include "krv_core/base/winpath.h"
#include "krv_core/os/system.h"

namespace krv::test {

// The helper program of the given name (without ".exe") beside the test program.
inline std::string helper_path(const std::string& name) {
#ifdef _WIN32
    return winpath::join(winpath::parent(os::exe_path()), name + ".exe");
#else
    return winpath::join(winpath::parent(os::exe_path()), name);
#endif
}

inline std::string sleeper_path() {
    return helper_path("krv_test_sleeper");
}

}  // namespace krv::test
