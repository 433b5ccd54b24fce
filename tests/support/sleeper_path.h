#pragma once
// Where the helper program of the process tests sits: beside the test program in the build.

#include <string>

#include "krv_core/base/winpath.h"
#include "krv_core/os/system.h"

namespace krv::test {

inline std::string sleeper_path() {
#ifdef _WIN32
    constexpr const char* NAME = "krv_test_sleeper.exe";
#else
    constexpr const char* NAME = "krv_test_sleeper";
#endif
    return winpath::join(winpath::parent(os::exe_path()), NAME);
}

}  // namespace krv::test
