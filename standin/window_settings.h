#pragma once
// The main window's place in Config\terminal.ini, section [Window]: Left, Top, Right,
// Bottom and the same again as LSave, TSave, RSave, BSave. The terminal reads it at
// start and writes it back when it ends in order, so a place the system wrote while
// the terminal ran takes effect at its next start, and a window the user moved stays.

#include <optional>
#include <string>

#include "krv_core/os/status.h"
#include "standin/window.h"

namespace krv::standin {

// The place a new terminal opens at when terminal.ini gives none.
inline constexpr WindowRect DEFAULT_WINDOW_RECT{20, 20, 920, 720};

// Left, Top, Right and Bottom of [Window]; absent when one is missing, is not a whole
// number, or the rectangle is empty.
std::optional<WindowRect> read_window_rect(const std::string& data_dir);

// Sets the eight keys of [Window], each on its own line "Key=value". Keys that are
// missing are added at the end of the section, a missing section at the end of the
// file; every other line stays byte for byte and the file keeps its encoding. A new
// terminal.ini is UTF-16LE with the mark FF FE and CR LF line ends.
os::Status write_window_rect(const std::string& data_dir, const WindowRect& rect);

}  // namespace krv::standin
