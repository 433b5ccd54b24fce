#pragma once
// The terminal's own INI files (common.ini, terminal.ini): UTF-16LE with the mark FF FE
// as the terminal writes them, or UTF-8 as a person may have left them.

#include <optional>
#include <string>
#include <string_view>

namespace krv::standin {

// The decoded text of the file; absent when it is missing or does not decode.
std::optional<std::string> read_ini_text(const std::string& path);

// The value of the first "key=value" line whose key matches in any letter case, trimmed.
// With a section ("Window", without brackets) only lines inside that section count;
// with an empty one, lines anywhere.
std::optional<std::string> ini_value(std::string_view text, std::string_view section, std::string_view key);

}  // namespace krv::standin
