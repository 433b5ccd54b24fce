#pragma once
// Where a terminal keeps its data: its own folder when started with "/portable", else
// a folder of its own under %APPDATA%\MetaQuotes\Terminal named by an id derived from
// the program folder, whose origin.txt names that program folder.

#include <optional>
#include <string>

#include "krv_core/os/status.h"

namespace krv::standin {

// 32 upper-case hex digits, the same for every spelling of the program folder that
// names the same folder (letter case, separators, a trailing separator).
std::string data_folder_id(const std::string& program_dir);

// %APPDATA%\MetaQuotes\Terminal\<id>; absent when APPDATA is not set.
std::optional<std::string> installed_data_dir(const std::string& program_dir);

// The data folder of the terminal started from the program file: its own folder when
// portable, else the installed data folder; absent when APPDATA is not set.
std::optional<std::string> data_dir_for(const std::string& exe, bool portable);

// Creates the data folder's layout where missing: Config, MQL5\Experts, MQL5\Files,
// MQL5\Profiles\Charts\Default and MQL5\logs.
os::Status make_data_layout(const std::string& data_dir);

// Writes origin.txt (UTF-16LE with the mark FF FE) naming the program folder, when the
// data folder has none yet.
os::Status write_origin(const std::string& data_dir, const std::string& program_dir);

}  // namespace krv::standin
