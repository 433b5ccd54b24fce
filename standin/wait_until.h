#pragma once
// Waiting for something that another process or thread brings about: a stand-in
// terminal that becomes ready, a report file, a process that ends. Every wait asks at
// the same pace and gives up after the same limit, so that a slow leg (Wine with a cold
// server) and a fast one differ only in how soon the wait ends, and a wait that fails
// always costs the same time. The machine builder waits with it, for the tests and for
// the demo; tests/support/wait.h adds the test macros.

#include <chrono>
#include <functional>
#include <thread>

namespace krv::test {

// How long any wait lasts before it counts as failed. Generous on purpose: it only
// costs time when something is wrong, and a loaded two-core runner under Wine needs
// seconds where a desktop needs milliseconds.
inline constexpr std::chrono::seconds WAIT_LIMIT{30};

// How often the condition is asked.
inline constexpr std::chrono::milliseconds WAIT_POLL{20};

// Asks done() until it holds; false when WAIT_LIMIT passes first. done() is asked once
// more after the limit has passed, so a state reached during the last pause counts.
[[nodiscard]] inline bool wait_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + WAIT_LIMIT;
    for (;;) {
        if (done())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(WAIT_POLL);
    }
}

}  // namespace krv::test
