#pragma once
// The main window's rectangle in a terminal's Config\terminal.ini, which the terminal
// reads at its next start to put its window back. The grid arrangements write it so
// that the layout survives a restart.
//
// Only the eight keys of "[Window]" that are there already change (Left, Top, Right,
// Bottom and their copies LSave, TSave, RSave, BSave); every other byte of the file,
// line ends and the byte-order mark included, stays as it was.

#include <optional>
#include <string>
#include <string_view>

#include "krv_core/os/status.h"

namespace krv {

struct Config;

// A window rectangle as the terminal keeps it: the edges, right and bottom exclusive.
struct IniWindowRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// The bytes of a terminal.ini with the rectangle in its window section: read as
// UTF-16LE after FF FE, else as UTF-8 (an EF BB BF mark kept), split at every line end
// as found (CR LF, LF, a lone CR), and each line whose key is one of the eight keys in
// exactly that letter case, inside a section whose header is "[window]" in any letter
// case, replaced by "<key>=<value>" without blanks or indentation. Absent when the
// bytes do not decode; the same bytes when nothing is to change.
[[nodiscard]] std::optional<std::string> with_window_rect(std::string_view bytes, const IniWindowRect& rect);

// Writes the rectangle into the terminal's Config\terminal.ini through a temporary file
// and a rename. A missing file, or one without the window section or its keys, is left
// alone, which is success: the terminal then places its window by its own rules. A file
// that cannot be read, does not decode or cannot be replaced (read-only) stays as it
// was, and the status says why.
[[nodiscard]] os::Status save_window_rect_to_ini(const Config& cfg, int idx, const IniWindowRect& rect);

}  // namespace krv
