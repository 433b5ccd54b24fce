#pragma once
// Sending a terminal folder to the Recycle Bin, and the check that it really arrived
// there. A terminal folder is never deleted by any other means: a user who removed the
// wrong terminal must be able to put its history back.

#include <cstdint>
#include <string>
#include <string_view>

namespace krv {

// The line written to standard output when a folder vanished without reaching the bin;
// {path} stands for the folder.
inline constexpr std::string_view GONE_NOT_BINNED_LINE =
    "[!] {path} 已消失但未进入回收站（回收站可能被关闭或容量超限）";

// The item count of the Recycle Bin of the drive whose root is given ("D:\"), or -1
// when it cannot be read.
[[nodiscard]] std::int64_t recycle_bin_count(const std::string& drive_root);

// Moves the file or folder to its drive's Recycle Bin. True only when the shell did not
// call the move off, the path is gone, and the drive's bin grew (or one of its two
// counts could not be read). A path that vanished without the bin growing (a bin that
// is switched off or full deletes for good) gives false and GONE_NOT_BINNED_LINE on
// standard output: the caller then tells the user that the files may be lost, and
// tests whether the path still exists when that matters.
[[nodiscard]] bool recycle_path(const std::string& path);

// Clears the read-only attribute of everything below the folder (the folder itself is
// left as it is), folder by folder from the top: in each, its files first, then its
// subfolders. Links are not followed, nor changed. Entries that cannot be changed are
// passed over. Returns how many read-only entries were made writable (entries that were
// writable already do not count); the walk ends after the folder at which that number
// first exceeds MAKE_WRITABLE_LIMIT. Nothing is deleted.
inline constexpr int MAKE_WRITABLE_LIMIT = 200000;
int make_writable(const std::string& folder);

}  // namespace krv
