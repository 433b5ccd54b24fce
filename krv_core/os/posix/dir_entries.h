#pragma once
// The entries of a host folder that is open already, as list_dir gives them: what the
// listing and the walk over open folder handles share.

#include <dirent.h>

#include <vector>

#include "krv_core/os/files.h"
#include "krv_core/os/outcome.h"

namespace krv::os::posix {

// Reads the open folder to its end ("." and ".." left out). A link is looked through
// relative to the folder, so that nothing is resolved by path again.
Outcome<std::vector<DirEntry>> read_dir_entries(DIR* dir);

}  // namespace krv::os::posix
