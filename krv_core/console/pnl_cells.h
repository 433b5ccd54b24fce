#pragma once
// The three number cells of a management-table row: today's P&L, equity and floating
// P&L. The rebuild and the in-place update both take their texts from here, so that
// both show the same.

#include <array>
#include <optional>

#include "krv_core/base/account_status.h"
#include "krv_core/console/tone.h"

namespace krv {

using PnlCells = std::array<Figure, 3>;  // today's P&L, equity, floating P&L

// Offline: three muted dashes whatever the status holds. Online: the day figure signed
// (gain from zero up), or its own text in the neutral tone when it is not a number; the
// equity as the expert wrote it, in no tone of its own and never hidden; the floating
// figure equity - balance when both are numbers. Hidden figures (the weekend window)
// and missing ones show a muted dash.
PnlCells pnl_cells(const std::optional<AccountStatus>& st, bool online, bool hidden);

}  // namespace krv
