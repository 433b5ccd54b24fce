#pragma once
// Placing the terminals' main windows: the grid, the staggered grid and the cascade
// over many terminals, one terminal's window at a set size, and minimising or
// restoring them all. Each operation lists the windows once and matches every terminal
// against that list (see find_windows.h).
//
// A window that cannot be restored or moved (it closed meanwhile) is passed over and
// the rest goes on. The grid arrangements also write each window's new rectangle into
// its terminal's terminal.ini, so that the terminal comes back there at its next start;
// the cascade and the set size do not.

#include <optional>
#include <vector>

#include "krv_core/base/result.h"

namespace krv {

struct Config;
class ProcessSnapshots;

// The terminals' first windows in a grid on the primary screen, in the order of the
// numbers given: cols columns (absent or 0: 2 up to four terminals, 3 beyond), rows
// enough for every number given, 48 pixels kept free at the bottom. A number without
// a window takes no cell. "已按 {cols} 列排列 {placed} 个窗口"; "无窗口" for no numbers.
[[nodiscard]] Result arrange_windows(const Config& cfg, const std::vector<int>& idxs, std::optional<int> cols,
                                     ProcessSnapshots& snapshots);

// The same grid with the windows cut in height by column (layout.h): "已错落排列
// {placed} 个窗口"; "无窗口" for no numbers.
[[nodiscard]] Result arrange_stagger(const Config& cfg, const std::vector<int>& idxs, std::optional<int> cols,
                                     ProcessSnapshots& snapshots);

// The terminals' first windows stepped from the top left corner, each 72 % of the
// screen; absent numbers stand for every ledger row in ledger order.
// "已层叠 {placed} 个窗口".
[[nodiscard]] Result cascade_windows(const Config& cfg, const std::optional<std::vector<int>>& idxs,
                                     ProcessSnapshots& snapshots);

// Every window of the terminal restored and moved to (0, 0) at width x height:
// "已调整 {n} 个窗口" with n the windows found, "未找到窗口" when there is none.
[[nodiscard]] Result set_window_size(const Config& cfg, int idx, int width, int height,
                                     ProcessSnapshots& snapshots);

// Minimises every window of every ledger row; the number of windows minimised, each
// counted once even when it matched more than one terminal.
[[nodiscard]] int minimize_all(const Config& cfg, ProcessSnapshots& snapshots);

// Restores the windows of terminal 1, the main terminal, and minimises those of every
// other ledger row, row by row in ledger order.
void restore_only_main(const Config& cfg, ProcessSnapshots& snapshots);

}  // namespace krv
