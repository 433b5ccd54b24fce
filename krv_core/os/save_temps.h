#pragma once
// The temporary files of write_file_atomic, shared by both sides of the OS layer: how
// they are named, and the removal of those that a save killed half-way left behind.
// Each carries the id of the process that wrote it, so a later save can tell a file
// another living process is still writing from one nobody will ever finish.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace krv::os::save_temps {

// ".<target name>.<pid>.<n>.<try>.tmp": n counts the saves of this process, try the
// attempts of one save to find a free name.
std::string temp_name(std::string_view target_name, std::uint32_t pid, unsigned attempt);

// The id of the process that wrote the entry, when the entry is a temporary file of
// the target (the target's name matched without regard to ASCII letter case, as the
// file systems of both sides match it); absent for any other name.
std::optional<std::uint32_t> temp_owner(std::string_view entry, std::string_view target_name);

// The folder of a path with its last separator ("D:\cfg\" of "D:\cfg\config.json"), or
// empty for a bare name; and the name after it.
std::string folder_of(std::string_view path);
std::string name_of(std::string_view path);

// Removes, from the folder (Windows path), the temporary files of the target whose
// process no longer runs. It must never stand in the way of the save that calls it: an
// entry that cannot be removed stays for a later save, a folder that cannot be listed
// is left as it is.
void remove_stale(const std::string& folder, std::string_view target_name);

}  // namespace krv::os::save_temps
