#pragma once
// Test seam of long work: a hook that the worker calls with each step the work reports,
// so that a test can hold the work at a step of its choosing while it drives the window.

#include <functional>
#include <string_view>

namespace krv::testing {

// An empty hook removes it.
void set_step_hook(std::function<void(std::string_view step)> hook);

}  // namespace krv::testing
