#pragma once
// Test seam of the command channel: the status line's own reading rules.

#include <string_view>

#include "krv_core/base/account_status.h"

namespace krv {

// The pairs of a status line: pieces split at "|", each split at its first "="; pieces
// without "=" are skipped and a later key replaces an earlier one.
AccountStatus parse_status_line(std::string_view line);

}  // namespace krv
