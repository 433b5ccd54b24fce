#pragma once
// The installed terminals: the main terminal's program and data folders, the binding of
// a data folder to its program folder (origin.txt), and whether a data folder's
// terminal runs, told by the lock a running terminal holds on its logs. Nothing is
// cached: every call looks at the disk afresh.

#include <string>
#include <string_view>

namespace krv {

// The source of the system's own expert; only the terminal it is developed on holds it.
inline constexpr std::string_view KRV_SOURCE_FILE = "KorvelPro7.mq5";

// %APPDATA%\MetaQuotes\Terminal, each subfolder one installed terminal's data folder;
// empty when APPDATA is not set.
std::string terminal_data_root();

// The program folder that origin.txt in the data folder names, in folder-key form
// (norm_key); empty when there is none or it cannot be read.
std::string read_origin(const std::string& data_dir);

// True for a program folder that keeps its data elsewhere: it holds terminal64.exe and
// has no MQL5 subfolder.
bool is_bound_program_dir(const std::string& dir);

// The main terminal's program folder (folder-key form), or empty.
std::string find_installed_dir();

// The main terminal's data folder as listed on disk, or empty.
std::string find_installed_data_dir();

// True when another process holds the file so that it cannot be opened for writing.
bool file_locked(const std::string& path);

// True when any ".log" file in the data folder's MQL5\logs is locked.
bool data_dir_running(const std::string& data_dir);

}  // namespace krv
