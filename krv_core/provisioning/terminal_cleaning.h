#pragma once
// Cleaning a new terminal folder of what belongs to the terminal it was copied from: the
// remembered login, and the runtime files of the expert and reporter channels and the
// chart experts' settings.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace krv {

// Runtime files of another terminal, looked for in MQL5\Files.
inline constexpr std::array<std::string_view, 4> CREATE_STALE_FILES = {
    "krv_status.txt",
    "krv_cmd.txt",
    "control_command.json",
    "mt_status.json",
};
// Further files of MQL5\Files removed by their name's end, in exact letter case.
inline constexpr std::array<std::string_view, 2> STALE_FILE_SUFFIXES = {".chr", "_Ini.dat"};

// Drops every Login= and Server= line (trimmed, any letter case), in every section, from
// the folder's Config\common.ini and joins the other lines with CR LF, without a break
// after the last. Every kept line keeps its bytes, text in the system's 8-bit code page
// and bytes that do not decode included. UTF-16 text (with the mark FF FE or FE FF, or
// UTF-16LE without a mark as unmarked_utf16le_ini tells it) goes back with exactly one
// mark, or none when it had none; anything else is 8-bit text, a stray zero byte
// included, and keeps a UTF-8 mark it had. True when the file was
// rewritten (through a temporary file); false when it is missing or cannot be read or
// written, and it then stays as it was.
[[nodiscard]] bool clear_login(const std::string& folder);

// Removes the stale files from the folder's MQL5\Files and returns their names, the
// listed names first. Files that cannot be removed are passed over; no MQL5\Files
// gives an empty list.
std::vector<std::string> scrub_stale_files(const std::string& folder);

}  // namespace krv
