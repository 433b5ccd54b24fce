#pragma once
// The temporary Windows-like machine of a fuzz target that reads files: a machine root
// under the host's temporary folder (KRV_MACHINE_ROOT) with drives C: and D:, the
// user's folders at their Windows places and the program's folder, which the core then
// takes for its own. A fuzz run calls its target millions of times, so the machine is
// made once per process, at the first call, and removed when the process ends
// normally; each input overwrites the files it needs.

#include <string>
#include <string_view>

namespace krv::fuzz {

struct FuzzMachine {
    std::string root;     // the host folder
    std::string app_dir;  // the program's folder, as a Windows path
};

// The machine of this process; aborts when it cannot be made, since no input could
// then test anything.
const FuzzMachine& machine();

// Writes the file, making its folders; aborts when that fails for the same reason.
void put_file(const std::string& path, std::string_view bytes);

// The whole file; aborts when it cannot be read.
std::string file_bytes(const std::string& path);

}  // namespace krv::fuzz
