#pragma once
// What one refresh hands the console: a row per ledger account with everything the two
// account views show of it, the totals cards, and whether the views must be made anew
// or only their figures rewritten.

#include <optional>
#include <string>
#include <vector>

#include "krv_core/base/account_status.h"
#include "krv_core/console/pnl_cells.h"
#include "krv_core/console/terminal_health.h"
#include "krv_core/console/terminal_usage.h"
#include "krv_core/console/totals.h"
#include "krv_core/os/status.h"
#include "krv_core/records/ledger.h"

namespace krv {

struct RefreshRow {
    int idx = 0;  // the terminal number
    Account acc;
    std::optional<AccountStatus> st;
    bool online = false;
    // Online but unwell (frozen, its expert stopped); ok while the switches are off.
    TerminalHealth health = TerminalHealth::ok;
    double pnl = 0.0;     // the status's pnl as a number, 0 when it has none
    double equity = 0.0;  // the status's equity as a number, 0 when it has none

    // What the views show of it.
    bool paused = false;  // the expert reports itself paused
    std::string expert;   // the tree's expert column
    std::string broker;   // the tree's server column
    PnlCells cells;       // the table's three number columns

    bool operator==(const RefreshRow&) const = default;
};

struct RefreshSnapshot {
    std::vector<RefreshRow> rows;  // ascending terminal number
    Totals sums;                   // over the online rows
    TotalsTexts totals;
    bool weekend = false;
    // The change signature differs from the last rebuild's: both views are made anew.
    // Otherwise only the table's number cells change.
    bool rebuild = false;
    std::string count_line;
    // The save of a login learned from a status; success when nothing was learned.
    os::Status ledger_saved;
    // What each terminal costs the machine, and the terminals that became unwell now.
    UsageMap usage;
    std::vector<HealthChange> health_changes;
    // Why terminals without the Korvel expert show no figures, the first time the client
    // interface says it cannot work here (client_notice.h); absent otherwise.
    std::optional<std::string> client_notice;
};

// True when the status says the expert is paused: "paused" exactly "1".
bool status_paused(const std::optional<AccountStatus>& st);

}  // namespace krv
