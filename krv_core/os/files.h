#pragma once
// Files and folders, addressed by Windows path text (UTF-8, backslashes, drive letters).
// The Win32 side calls the wide-character API; the POSIX stand-in resolves the
// path inside its machine root, case-insensitively like NTFS.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "krv_core/os/outcome.h"
#include "krv_core/os/status.h"

namespace krv::os {

struct DirEntry {
    std::string name;      // the entry's own name, as stored
    bool is_dir = false;   // a folder, or a link that leads to one
    bool is_link = false;  // a symbolic link, or on Windows a junction or mount point
};

[[nodiscard]] bool exists(const std::string& path);
[[nodiscard]] bool is_dir(const std::string& path);
[[nodiscard]] bool is_file(const std::string& path);

// The entries of a folder in the order the file system lists them ("." and ".." left
// out); when the folder is missing or cannot be listed, the system's reason.
[[nodiscard]] Outcome<std::vector<DirEntry>> list_dir(const std::string& path);

// The whole file as bytes; when it is missing or cannot be read, the system's reason.
[[nodiscard]] Outcome<std::string> read_file(const std::string& path);

// Creates or truncates the file and writes all bytes.
[[nodiscard]] Status write_file(const std::string& path, std::string_view bytes);

// Writes a temporary file beside the target and replaces the target in one step, so
// that a failure half-way leaves the old file whole. A read-only target is refused
// with Err::access_denied and stays as it was. The temporary file is named
// ".<name>.<process id>.<n>.<try>.tmp"; one that a save killed half-way left behind is
// removed by the next save of the same target once its process no longer runs.
[[nodiscard]] Status write_file_atomic(const std::string& path, std::string_view bytes);

// Appends the bytes, creating the file when missing. The bytes go out in one write
// (a reader or a kill meets all of a short line or none of it), and when the write
// fails, a full disk half-way through say, the file is cut back to its length before,
// so that nothing of the bytes stays to be glued to the next append.
[[nodiscard]] Status append_file(const std::string& path, std::string_view bytes);

// Creates the folder and any missing parents; success when it already exists.
[[nodiscard]] Status make_dirs(const std::string& path);

[[nodiscard]] Status remove_file(const std::string& path);

// Removes an empty folder.
[[nodiscard]] Status remove_dir(const std::string& path);

// Removes a folder with everything in it (read-only files included).
[[nodiscard]] Status remove_tree(const std::string& path);

// Renames a file or folder; with replace, an existing target file is replaced.
[[nodiscard]] Status rename_path(const std::string& from, const std::string& to, bool replace);

// Copies one file, replacing the target, and keeps its modification time and
// read-only attribute. A source that another process holds open for writing (a
// running terminal's log) is refused with Err::sharing_violation, as Windows refuses
// it; on the stand-in that is a file under another open's write lock (see hold_file).
// A copy that fails part-way (a full drive) leaves no cut file under the name of a
// target that was not there before.
[[nodiscard]] Status copy_file(const std::string& from, const std::string& to);

// copy_file, giving the number of bytes copied.
[[nodiscard]] Outcome<std::uint64_t> copy_file_bytes(const std::string& from, const std::string& to);

// What a copy of many files is told of each file: its name and its outcome. An
// exception it throws ends the copy there.
using CopiedFile = std::function<void(const std::string& name, const Outcome<std::uint64_t>& copied)>;

// Copies the named files of one folder into another, existing folder, each as
// copy_file_bytes copies it, one after the other in the order given; `done` hears of
// each before the next begins. For copies of whole trees: the stand-in looks both
// folders up once rather than for every file, which would cost a search of the target
// folder for every new name there (names match without regard to case), and a
// terminal's folders hold thousands of files.
void copy_files(const std::string& from_dir, const std::string& to_dir, const std::vector<std::string>& names,
                const CopiedFile& done);

// The size of a file in bytes; absent when it is no file or cannot be read.
[[nodiscard]] std::optional<std::uint64_t> file_size(const std::string& path);

// Modification time in seconds since 1970-01-01 UTC; absent when it cannot be read.
[[nodiscard]] std::optional<double> mtime(const std::string& path);
[[nodiscard]] Status set_mtime(const std::string& path, double seconds);

// The read-only attribute. On the stand-in a file without any write permission bit
// is read-only.
[[nodiscard]] std::optional<bool> is_readonly(const std::string& path);
[[nodiscard]] Status set_readonly(const std::string& path, bool readonly);

// True when the root folder of the drive ('C' .. 'Z', either case) exists.
[[nodiscard]] bool drive_exists(char letter);

// True when another process holds the existing file so that it cannot be opened for
// reading and writing with read and write sharing: the open is refused with a sharing
// violation or access denied. A missing file or any other failure is not a lock.
[[nodiscard]] bool file_locked(const std::string& path);

// A file held open so that no other process can open it for writing while it is held
// (Win32: opened with read sharing only; stand-in: an open-file-description write
// lock), as a running terminal holds its current log. Released when destroyed.
class HeldFile {
public:
    virtual ~HeldFile() = default;
    // Appends bytes through the held handle.
    [[nodiscard]] virtual Status append(std::string_view bytes) = 0;
};

// Opens or creates the file for appending and holds it; nullptr when that fails.
[[nodiscard]] std::unique_ptr<HeldFile> hold_file(const std::string& path);

// An exclusive lock that cooperating processes take on a lock file around a
// load-change-save of a file they share, so that no change is lost between one's load
// and its save. Released when destroyed, and by the system when the holder ends, so a
// killed holder leaves no lock behind. The lock file itself stays (Win32: the file
// opened without sharing; stand-in: an flock on it, which the stand-in's write-lock
// test of held files does not see).
class FileLock {
public:
    virtual ~FileLock() = default;
};

// Opens or creates the lock file and takes its lock, trying again until `wait` has
// passed. Err::sharing_violation when another holder kept it all that time; the
// system's reason when the file cannot be opened or created.
[[nodiscard]] Outcome<std::unique_ptr<FileLock>> lock_file(const std::string& path,
                                                           std::chrono::milliseconds wait);

// The path under which this host's own libraries (Qt's image loader, a stylesheet's
// url()) open the file: the path itself on Windows; on the stand-in the file behind it
// inside the machine root.
[[nodiscard]] std::string host_path(const std::string& path);

}  // namespace krv::os
