#pragma once
// Test seam of the terminal number registry: the text of terminals.ini both ways,
// so that the reading rules and the written form can be checked without a file.

#include <string>
#include <string_view>

#include "krv_core/records/registry.h"

namespace krv {

// The terminals.ini text of the map, exactly as saved.
std::string term_indexes_text(const TermIndexMap& map);

// Reads the map from terminals.ini text by the hand-edit-tolerant rules; a line whose
// key stands in double quotes is read in the quoted form that saving writes.
TermIndexMap parse_term_indexes(std::string_view text);

}  // namespace krv
