#pragma once
// Lower-casing that does not depend on the user's locale: ASCII and the
// letters of the Latin, Greek, Cyrillic, Armenian and full-width blocks.

#include <string>
#include <string_view>

namespace krv::text {

std::string to_lower(std::string_view utf8);

// ASCII-only lower-casing for keys that are plain ASCII by definition.
std::string ascii_lower(std::string_view s);

// True when a and b are equal after to_lower.
bool iequals(std::string_view a, std::string_view b);

bool starts_with_icase(std::string_view s, std::string_view prefix);
bool ends_with_icase(std::string_view s, std::string_view suffix);

// Removes white space (ASCII and Unicode spaces) from both ends.
std::string_view trim(std::string_view s);

}  // namespace krv::text
