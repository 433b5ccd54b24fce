#pragma once
// Synchronisation: the ledger's rows follow a fresh scan of the machine's terminals,
// each under the fixed number terminals.ini gives its folder, and the shipped expert is
// placed into every terminal found.

#include <string>
#include <vector>

#include "krv_core/base/result.h"
#include "krv_core/os/status.h"

namespace krv {

struct Config;

struct [[nodiscard]] SyncReport {
    os::Status registry_saved;
    os::Status ledger_saved;
    // Terminals that refused the shipped expert; they are managed all the same.
    std::vector<std::string> expert_refused;
};

// Rebuilds cfg.accounts from the scan, sorted by number: a terminal keeps from its old
// row (same folder) the password, name and symbol, and the login when the scan found
// none; everything else comes from the scan or takes its default. Rows whose folders
// the scan no longer finds are dropped. Saves terminals.ini, then config.json.
SyncReport sync_terminals(Config& cfg);

// Places the shipped expert into the main installed terminal. A machine without one, or
// a folder that refuses the file, gives a failure with the reason.
Result place_installed_expert();

}  // namespace krv
