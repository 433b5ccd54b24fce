#pragma once
// The bytes of a shortcut file in the public Shell Link binary format, as the shell
// saves one: the header with the window and what is known of the target, the link
// information that names the target by its local path, and the description, working
// folder and arguments as counted UTF-16 strings. Pure encoding, no file access.

#include <cstdint>
#include <string>

#include "krv_core/os/outcome.h"
#include "krv_core/os/shortcut.h"

namespace krv::os::posix {

// What the shell notes about the target when it saves a shortcut, so that a reader can
// show it without opening the target. Zero means not known (a target that is missing).
struct LinkTargetFacts {
    std::uint32_t attributes = 0;  // FILE_ATTRIBUTE_* bits
    std::uint64_t write_time = 0;  // FILETIME: 100 ns units since 1601-01-01 UTC
};

// The size of the header, fixed by the format.
inline constexpr std::size_t LINK_HEADER_SIZE = 0x4C;

inline constexpr std::uint32_t FILE_ATTRIBUTE_READONLY_BIT = 0x01;
inline constexpr std::uint32_t FILE_ATTRIBUTE_DIRECTORY_BIT = 0x10;
inline constexpr std::uint32_t FILE_ATTRIBUTE_ARCHIVE_BIT = 0x20;

// Seconds since 1970-01-01 UTC as a FILETIME; 0 for times before 1601.
std::uint64_t filetime_of(double unix_seconds);

// The whole file. The target must be a full path on a drive ("D:\..."); a text longer
// than a counted string can hold (65535 UTF-16 units) is refused with the reason.
Outcome<std::string> shell_link_bytes(const ShellLink& link, const LinkTargetFacts& facts);

}  // namespace krv::os::posix
