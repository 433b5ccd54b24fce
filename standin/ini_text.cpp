/*
 * Reads INI files and looks up single values by scanning the text afresh on each call, with no
 * parsed form kept.
 */
#include "standin/ini_text.h"

#include "krv_core/os/files.h"
#include "krv_core/text/case.h"
#include "krv_core/text/encoding.h"
#include "krv_core/text/lines.h"

namespace krv::standin {

std::optional<std::string> read_ini_text(const std::string& path) {
    auto bytes = os::read_file(path);
    if (!bytes)
        return std::nullopt;
    auto decoded = text::decode_strict(*bytes, {.utf16be = false});
    if (!decoded)
        return std::nullopt;
    return std::move(decoded->text);
}

std::optional<std::string> ini_value(std::string_view text, std::string_view section, std::string_view key) {
    // An empty section name starts inside and stays there, as headers then no longer change the
    // flag.
    bool inside = section.empty();
    for (const std::string& raw : text::line_texts(text)) {
        std::string_view line = text::trim(raw);
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            // A section that appears twice is entered twice, so its later lines count too.
            if (!section.empty())
                inside = text::iequals(line.substr(1, line.size() - 2), section);
            continue;
        }
        if (!inside)
            continue;
        auto eq = line.find('=');
        // The split is at the first "=", so "a=b=c" gives "b=c". A blank value returns an empty
        // string, not nullopt.
        if (eq != std::string_view::npos && text::iequals(text::trim(line.substr(0, eq)), key))
            return std::string(text::trim(line.substr(eq + 1)));
    }
    return std::nullopt;
}

}  // namespace krv::standin
