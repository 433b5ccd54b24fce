#pragma once
// Long work off the console's thread. Copying a terminal, sending folders to the Recycle
// Bin and closing through the client interface take seconds to minutes; the console runs
// them on a worker thread over a copy of the ledger with caches of their own, and hands
// what changed back to its own ledger when the work is done. Nothing here is shared with
// the console's thread while the work runs.

#include <memory>
#include <vector>

#include "krv_core/base/clock.h"
#include "krv_core/discovery/process_state.h"
#include "krv_core/expert/client_reading.h"
#include "krv_core/records/ledger.h"

namespace krv {

// The ledger as the work found it, and the caches the work reads through.
class WorkCopy {
public:
    WorkCopy(const Config& cfg, Clock clock, ClientReadings::ClientFactory make_client);
    WorkCopy(const WorkCopy&) = delete;
    WorkCopy& operator=(const WorkCopy&) = delete;

    Config& config() { return cfg_; }
    const Config& config() const { return cfg_; }
    ProcessSnapshots& snapshots() { return snapshots_; }
    ClientReadings& readings() { return readings_; }

private:
    Config cfg_;
    ProcessSnapshots snapshots_;
    ClientReadings readings_;
};

// What a piece of work did to the ledger: rows it added or changed (by number) and
// numbers whose rows it removed.
struct LedgerChanges {
    std::vector<int> changed;
    std::vector<int> removed;

    bool empty() const { return changed.empty() && removed.empty(); }
};

// Carries the changes from the work's ledger into the live one: a changed row replaces
// the live row of its number in place, or is appended when the live ledger has none; a
// removed number loses its live row. Every other row and setting of the live ledger is
// left as it is.
void apply_changes(Config& live, const Config& work, const LedgerChanges& changes);

}  // namespace krv
