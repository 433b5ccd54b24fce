#pragma once
// The console's state without its widgets: the one ledger of the process, the caches
// every refresh fills (process snapshots, client-interface readings, account statuses,
// experts, the running map, the last change signature) and the rules that turn them
// into what the views show. The console's window holds one for its whole life and only
// shows and wires; nothing of this is process-wide.

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "krv_core/base/clock.h"
#include "krv_core/console/change_sig.h"
#include "krv_core/console/event_recorder.h"
#include "krv_core/console/client_notice.h"
#include "krv_core/console/experts.h"
#include "krv_core/console/headers.h"
#include "krv_core/console/refresh.h"
#include "krv_core/console/status_cache.h"
#include "krv_core/console/sync.h"
#include "krv_core/console/terminal_health.h"
#include "krv_core/console/terminal_usage.h"
#include "krv_core/console/unattended_settings.h"
#include "krv_core/console/work_copy.h"
#include "krv_core/discovery/process_state.h"
#include "krv_core/expert/client_reading.h"
#include "krv_core/records/ledger.h"

namespace krv {

class ConsoleModel {
public:
    using ClientFactory = ClientReadings::ClientFactory;

    // Loads the ledger from config.json. Every rule that depends on time reads the
    // clock given here; the client factory is the transport the program links
    // (make_terminal_client) or a fake in tests.
    ConsoleModel(Clock clock, ClientFactory make_client);
    ConsoleModel(const ConsoleModel&) = delete;
    ConsoleModel& operator=(const ConsoleModel&) = delete;

    Config& config() { return cfg_; }
    const Config& config() const { return cfg_; }
    // The first ledger row with the number, or nullptr.
    Account* acct(int idx);

    // Seconds since the epoch, by the model's clock.
    double now() const;
    const Clock& clock() const { return clock_; }
    bool in_weekend_window() const;
    // Whether the P&L figures are hidden now (the detail dialog asks too).
    bool hide_pnl() const;

    // The ledger follows a fresh scan of the machine; both files are saved.
    [[nodiscard]] SyncReport sync_terminals();

    // One refresh: experts (at most every EA_SCAN_INTERVAL seconds), the running map,
    // one status read per ledger row (cached with this refresh's time), the login a
    // status brings into a row that has none (the ledger is saved then), the totals
    // over the online rows, and whether the views must be made anew. checked: the
    // terminal numbers checked in the views now, for the counter.
    RefreshSnapshot refresh(const std::set<int>& checked) { return finish_refresh(read_refresh(), checked); }

    // The two halves of refresh. The reading half does all the waiting (files, the
    // process list, the client interface) and changes only the caches it reads
    // through, never the ledger, so it may run on another thread while nothing else
    // uses the model. The finishing half, on the console's thread, caches the
    // statuses, learns logins, saves and builds the snapshot.
    struct RefreshReads {
        double now = 0;
        RunningMap running;
        // One per ledger row, in ledger order.
        std::vector<std::optional<AccountStatus>> statuses;
        // The terminal processes with what they cost (the snapshot the running map
        // used, or one taken now), and what the unattended switches ask to read.
        ProcSnapshot procs;
        HealthReads health;
    };
    [[nodiscard]] RefreshReads read_refresh();
    RefreshSnapshot finish_refresh(RefreshReads reads, const std::set<int>& checked);

    // The views no longer match the rows they were given: the next refresh rebuilds.
    void forget_sig() { last_sig_.reset(); }
    const std::optional<ChangeSig>& last_sig() const { return last_sig_; }

    // The console stopped these terminals ("退出终端", deleting them) / started them. A
    // stopped terminal counts as offline until its expert writes its status file again
    // after the stop, or its log lock or process shows it running: the last status
    // file stays fresh for up to a minute after the terminal has gone.
    void note_stopped(const std::vector<int>& idxs);
    void note_started(const std::vector<int>& idxs);
    const StopTimes& stopped() const { return stopped_; }
    // Whether the terminal is online now, by the rule above.
    bool online(int idx);

    // The running map of the last refresh (empty before the first one).
    const RunningMap& last_running() const { return run_map_; }
    // The last refresh's running map when it holds entries, else a fresh one.
    RunningMap running();
    // The counter below the tree between refreshes: ledger rows, online terminals of
    // running(), and the checked count given.
    std::string count_line(std::size_t checked);

    // Every event the console notices on its own goes through here: the guard log, the
    // event history and the alert channels that listen.
    EventRecorder& events() { return events_; }
    // What the refreshes read and judge for the unattended machine; the settings are the
    // console's to set (between refreshes).
    void set_unattended(const UnattendedSettings& settings) { unattended_ = settings; }
    const UnattendedSettings& unattended() const { return unattended_; }
    HealthWatch& health() { return health_; }
    // The last refresh's usage of every terminal that runs.
    const UsageMap& usage() const { return usage_.last(); }
    // The terminals the last refresh found newly unwell.
    const std::vector<HealthChange>& health_changes() const { return health_changes_; }

    const StatusCache& statuses() const { return statuses_; }
    ExpertCache& experts() { return experts_; }
    const ExpertCache& experts() const { return experts_; }
    ProcessSnapshots& snapshots() { return snapshots_; }
    ClientReadings& readings() { return readings_; }

    // A copy of the ledger with caches of its own, for work on another thread.
    std::unique_ptr<WorkCopy> work_copy() const;
    // What the work changed, carried into the ledger (not saved); the views are made
    // anew at the next refresh.
    void apply(const WorkCopy& work, const LedgerChanges& changes);

    // The saved header layouts (see headers.h).
    StoredLayouts take_stored_layouts() { return krv::take_stored_layouts(cfg_); }
    [[nodiscard]] os::Status save_layouts(std::string_view tree, std::string_view mgmt) {
        return krv::save_layouts(cfg_, tree, mgmt);
    }

private:
    Clock clock_;
    ClientFactory make_client_;
    Config cfg_;
    ProcessSnapshots snapshots_;
    ClientReadings readings_;
    ClientNotice client_notice_;
    StatusCache statuses_;
    ExpertCache experts_;
    RunningMap run_map_;
    StopTimes stopped_;
    std::optional<ChangeSig> last_sig_;
    EventRecorder events_;
    UnattendedSettings unattended_;
    HealthWatch health_;
    std::vector<HealthChange> health_changes_;
    UsageTracker usage_;
};

}  // namespace krv
