#pragma once
// Where the stand-in for the bridge's helper sits: beside the test program in the build.

#include <string>

#include "krv_core/base/winpath.h"
#include "krv_core/os/system.h"

namespace krv::test {

inline std::string fake_bridge_helper_path() {
#ifdef _WIN32
    constexpr const char* NAME = "krv_fake_bridge_helper.exe";
#else
    constexpr const char* NAME = "krv_fake_bridge_helper";
#endif
    return winpath::join(winpath::parent(os::exe_path()), NAME);
}

}  // namespace krv::test
