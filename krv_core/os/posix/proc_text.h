#pragma once
// The kernel's texts that the stand-in machine reads from /proc: the list of file locks
// (which files a running terminal holds, for the Recycle Bin) and a process's stat line
// (whether it lives, its processor time, start and memory). Any process can name itself
// with spaces and parentheses in its stat line, so the reading trusts the form only.

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "krv_core/os/process.h"

namespace krv::os::posix {

// A file by its device and inode, as stat gives them and the lock list names them.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FileId&) const = default;
};

// "fe:00:10954114": the device's major and minor number in hex, then the inode in
// decimal, and nothing else; absent for anything else or a number out of its range.
std::optional<FileId> parse_lock_place(std::string_view where);

// The files under a write record lock in the text of /proc/locks
// ("1: OFDLCK ADVISORY  WRITE -1 fe:00:10954114 0 EOF", a waiting lock listed again
// after "->"): POSIX and OFD locks only, as an flock is no file in use. Lines of any
// other form are passed over.
std::vector<FileId> write_locked_files(std::string_view locks);

// The fields of a /proc/<pid>/stat line after the program name, from the state letter
// ('R', 'S', 'Z', ...) on; none when the line has no name in parentheses.
std::vector<std::string_view> stat_fields(std::string_view stat);

// A process that has not ended: a state letter other than 'Z'.
bool stat_alive(const std::vector<std::string_view>& fields);

// What the host's clock and memory are counted in.
struct ProcUnits {
    double boot_time = 0;  // when the machine started, seconds since the epoch
    long ticks = 0;        // clock ticks a second
    long page = 0;         // bytes a page
};

// The processor time, start and resident set of the fields; absent when one is
// missing, not a whole number, or too large to count in bytes or ticks.
std::optional<ProcessResources> stat_resources(const std::vector<std::string_view>& fields,
                                               const ProcUnits& units);

}  // namespace krv::os::posix
