// Waiting for a lock file: both sides try without waiting, and this loop tries again
// with short pauses until the wait is over.

#include <algorithm>
#include <thread>

#include "krv_core/os/file_lock_platform.h"
#include "krv_core/os/files.h"

namespace krv::os {

namespace {

// A holder keeps the lock for one load and save, a few milliseconds: the first pauses
// are short so that a waiter gets in soon after it is free.
constexpr std::chrono::milliseconds FIRST_PAUSE{1};
constexpr std::chrono::milliseconds LONGEST_PAUSE{20};

}  // namespace

Outcome<std::unique_ptr<FileLock>> lock_file(const std::string& path, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::chrono::milliseconds pause = FIRST_PAUSE;
    for (;;) {
        auto lock = platform::try_lock_file(path);
        if (lock || lock.status().err != Err::sharing_violation)
            return lock;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return lock;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, LONGEST_PAUSE);
    }
}

}  // namespace krv::os
