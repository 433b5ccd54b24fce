#include "krv_core/text/ini_encoding.h"

#include "krv_core/text/encoding.h"

namespace krv::text {

std::optional<std::string> unmarked_utf16le_ini(std::string_view bytes) {
    if (bytes.find('\0') == std::string_view::npos)
        return std::nullopt;
    std::string marked = "\xFF\xFE";
    marked += bytes;
    auto decoded = decode_strict(marked, {.utf16be = false, .utf8_bom = false});
    if (!decoded || decoded->text.find('\0') != std::string::npos ||
        decoded->text.find_first_of("[=") == std::string::npos)
        return std::nullopt;
    return std::move(decoded->text);
}

}  // namespace krv::text
