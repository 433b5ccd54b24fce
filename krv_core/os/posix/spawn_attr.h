#pragma once
// The attributes every program the stand-in machine starts is given: a process group of
// its own, so that a Ctrl+C meant for the manager ends neither the terminals nor the
// helpers, and no signals blocked.

#include <signal.h>
#include <spawn.h>

namespace krv::os::posix {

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
