#pragma once
// What every program the stand-in machine starts is given: its arguments with the
// machine's paths made native, a process group of its own, so that a Ctrl+C meant for
// the manager ends neither the terminals nor the helpers, and no signals blocked.

#include <signal.h>
#include <spawn.h>

#include <string>
#include <vector>

#include "krv_core/base/winpath.h"
#include "krv_core/os/posix/machine.h"

namespace krv::os::posix {

// The program's native path, then each argument, a Windows path made native.
inline std::vector<std::string> native_argv(const std::string& program,
                                            const std::vector<std::string>& args) {
    std::vector<std::string> argv{program};
    for (const std::string& arg : args)
        argv.push_back(winpath::has_drive(arg) ? to_native(arg).value_or(arg) : arg);
    return argv;
}

// The texts' pointers, closed by a null, for posix_spawn.
inline std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> ptrs;
    for (std::string& t : texts)
        ptrs.push_back(t.data());
    ptrs.push_back(nullptr);
    return ptrs;
}

class SpawnAttr {
public:
    SpawnAttr() {
        ::posix_spawnattr_init(&attr_);
        sigset_t none;
        sigemptyset(&none);
        ::posix_spawnattr_setsigmask(&attr_, &none);
        ::posix_spawnattr_setpgroup(&attr_, 0);
        ::posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    }
    ~SpawnAttr() { ::posix_spawnattr_destroy(&attr_); }
    SpawnAttr(const SpawnAttr&) = delete;
    SpawnAttr& operator=(const SpawnAttr&) = delete;
    const posix_spawnattr_t* get() const { return &attr_; }

private:
    posix_spawnattr_t attr_{};
};

}  // namespace krv::os::posix
