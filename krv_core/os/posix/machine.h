#pragma once
// The Windows-like machine of the POSIX stand-in: one host folder, the machine root,
// holds the drives as one-letter subfolders ("c" is C:, "d" is D:, ...), and Z: is the
// host's own "/", as under Wine, so that every host path has a Windows name.
//
// Windows paths resolve like NTFS names: component by component, an exact match
// first, else the one entry that matches without regard to case. Components that do
// not exist keep the case given, so new files and folders are created as named.

#include <optional>
#include <string>
#include <string_view>

namespace krv::os::posix {

// KRV_MACHINE_ROOT, read at every call (tests switch machines), else
// ~/.local/share/krv-machine; without a trailing separator.
std::string machine_root();

// The host folder of a drive letter (either case); absent when the machine has no such
// drive. Z: is always the host's "/".
std::optional<std::string> drive_folder(char letter);

// The host path behind a Windows path. A path without a drive is taken relative to the
// current folder, and "\x" to the current folder's drive. Absent when the drive does not
// exist or the path has no drive the stand-in knows (a network path, for example).
std::optional<std::string> to_native(std::string_view win_path);

// The Windows name of a host path (relative paths are taken from the current folder).
// A path inside one of the machine's drives is named on that drive; any other path is
// named on Z:.
std::string to_windows(std::string_view native_path);

// The user's login name: USER, else the account database, else "user".
std::string user_name();

// The user's home folder on the host: HOME, else the account database.
std::string home_dir();

}  // namespace krv::os::posix
