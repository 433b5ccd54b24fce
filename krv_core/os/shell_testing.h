#pragma once
// Test seam of the stand-in's folder opener: a program of the test's own, given as a
// native path, takes the place of xdg-open (absent restores it; an empty text stands
// for a machine without any opener).

#include <optional>
#include <string>

namespace krv::os::testing {

void set_folder_opener(std::optional<std::string> program);

}  // namespace krv::os::testing
