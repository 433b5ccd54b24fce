#pragma once
// Each side's one attempt at a lock file, behind lock_file (files.h), which waits and
// tries again in one place for both.

#include <memory>
#include <string>

#include "krv_core/os/files.h"

namespace krv::os::platform {

// Takes the lock without waiting: Err::sharing_violation while another holder has it.
[[nodiscard]] Outcome<std::unique_ptr<FileLock>> try_lock_file(const std::string& path);

}  // namespace krv::os::platform
