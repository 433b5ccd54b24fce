#pragma once
// The one encoding the terminal's INI files (Config\common.ini) may hold without a
// byte-order mark besides 8-bit text: UTF-16LE, as the terminal itself writes it when
// the mark was lost. Every reader and rewriter of such a file decides by this, so that
// one file is never taken for two encodings.

#include <optional>
#include <string>
#include <string_view>

namespace krv::text {

// The text (UTF-8) of INI bytes that open with no byte-order mark, when they are
// UTF-16LE: they hold a zero byte, decode strictly as UTF-16LE, and the text holds no
// zero character and at least one "[" or "=". Absent for anything else, which is 8-bit
// text (UTF-8 or the system's code page) to be worked on byte for byte: a zero byte
// alone does not make UTF-16, and an 8-bit file with a stray one reads as neither.
// A leading U+FEFF of the text stays in it.
[[nodiscard]] std::optional<std::string> unmarked_utf16le_ini(std::string_view bytes);

}  // namespace krv::text
