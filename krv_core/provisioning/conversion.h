#pragma once
// Turning an installed terminal (other than the main one) into a portable terminal in a
// folder of its own, keeping its experts, profiles and history.

#include "krv_core/base/result.h"
#include "krv_core/provisioning/progress.h"

namespace krv {

struct Config;

// Converts terminal n: copies its data folder and program file into
// <term_root>\MT5-<n>, cleans the copy, marks the old folders, moves the number in
// terminals.ini and points the ledger row at the new folder (not saved).
Result convert_installed_to_portable(Config& cfg, int n, ProgressSink* sink = nullptr);

}  // namespace krv
