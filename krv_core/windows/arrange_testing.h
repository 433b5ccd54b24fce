#pragma once
// Test seam of the arrangements: the grid over windows listed beforehand, so that a test
// can close a window between the listing and the moves.

#include <optional>
#include <vector>

#include "krv_core/base/result.h"

namespace krv {

struct Config;
class WindowSearch;

// arrange_windows with the windows of the search.
[[nodiscard]] Result arrange_windows_in(WindowSearch& search, const Config& cfg, const std::vector<int>& idxs,
                                        std::optional<int> cols);

}  // namespace krv
