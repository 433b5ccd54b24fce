#pragma once
// Test seam of the scan: the reading of a common.ini's account from its bytes, so that
// its rules can be checked, and fuzzed, without files.

#include <string_view>

#include "krv_core/discovery/scan.h"

namespace krv {

// What read_login_file gives for a file holding these bytes: UTF-16LE after FF FE,
// else UTF-8 (a mark dropped); bytes that do not decode are skipped.
LoginServer parse_login_file(std::string_view bytes);

}  // namespace krv
