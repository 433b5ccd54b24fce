#pragma once
// The Recycle Bin: a terminal folder that is removed goes there, so that a user who
// removed the wrong terminal can still put its files back.
//
// The Win32 side asks the shell. The POSIX stand-in keeps one bin per drive, the
// folder "<drive>:\$Recycle.Bin": every item moved there is renamed "$R<unique><ext>"
// and has a record "$I<unique><ext>" beside it that holds its original Windows path and
// the time it was moved. A file ".disabled" in a drive's bin plays a bin that the user
// switched off: items are then deleted for good, and the call still reports success,
// as the shell does.

#include <cstdint>
#include <string>

#include "krv_core/os/outcome.h"
#include "krv_core/os/status.h"

namespace krv::os {

// Moves the file or folder to the Recycle Bin of its drive; it is never deleted by
// other means (except where the bin is switched off, as on Windows). A missing path is
// Err::not_found; a move the shell called off part-way is Err::aborted (checked before
// any other failure the shell reports). A held file refuses the move with Err::sharing_violation; on the
// stand-in so does a folder with a held file anywhere inside, and nothing moves (Wine's
// shell moves such a folder all the same).
[[nodiscard]] Status recycle_path(const std::string& path);

// The number of items in the Recycle Bin of the drive whose root is given ("D:\");
// when it cannot be read, the system's reason.
[[nodiscard]] Outcome<std::int64_t> recycle_bin_count(const std::string& drive_root);

}  // namespace krv::os
