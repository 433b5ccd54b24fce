#pragma once
// Removing a terminal: its processes stopped, a portable terminal's folder sent to the
// Recycle Bin (never deleted otherwise), its shortcut, its number and its ledger row
// dropped.

#include "krv_core/base/result.h"
#include "krv_core/provisioning/progress.h"

namespace krv {

struct Config;
class ProcessSnapshots;

// Removes terminal n from the ledger (not saved) and terminals.ini; with keep_files its
// folder is left on disk. The sink hears of the waits and attempts and may cut them
// short, which leaves the folder in place and says so.
Result remove_terminal(Config& cfg, int n, ProcessSnapshots& snapshots, bool keep_files = false,
                       ProgressSink* sink = nullptr);

}  // namespace krv
