#pragma once
// Test seam of the program location: a test machine puts the application folder where
// it wants it, and the core reads it through app_dir() as it would the real one.

#include <string>

namespace krv::os {

// Makes app_dir() return the given folder; an empty text restores the executable's
// folder.
void set_app_dir_override(const std::string& path);

}  // namespace krv::os
