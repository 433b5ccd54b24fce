#include "krv_core/console/model.h"

#include <algorithm>
#include <thread>
#include <utility>
#include <vector>

#include "krv_core/console/broker.h"
#include "krv_core/console/row_texts.h"
#include "krv_core/console/weekend.h"
#include "krv_core/expert/command_channel.h"

namespace krv {

namespace {

// A login the status knows fills a row that has none; a known login is never replaced.
// True when the row changed.
bool adopt_login(Config& cfg, Account& acc, const std::optional<AccountStatus>& st) {
    if (!st)
        return false;
    const auto login = st->find("login");
    if (login == st->end() || login->second.empty() || !acc.login.empty())
        return false;
    acc.login = login->second;
    if (acc.term_dir.empty())
        acc.term_dir = term_dir_path(cfg, acc.term_index);
    return true;
}

}  // namespace

ConsoleModel::ConsoleModel(Clock clock, ClientFactory make_client)
    : clock_(std::move(clock)),
      make_client_(make_client),
      snapshots_(clock_),
      readings_(std::move(make_client), clock_, snapshots_),
      usage_(std::thread::hardware_concurrency()) {}

std::unique_ptr<WorkCopy> ConsoleModel::work_copy() const {
    return std::make_unique<WorkCopy>(cfg_, clock_, make_client_);
}

void ConsoleModel::apply(const WorkCopy& work, const LedgerChanges& changes) {
    if (changes.empty())
        return;
    apply_changes(cfg_, work.config(), changes);
    last_sig_.reset();
}

Account* ConsoleModel::acct(int idx) {
    return acct_by_index(cfg_, idx);
}

double ConsoleModel::now() const {
    return clock_.wall();
}

bool ConsoleModel::in_weekend_window() const {
    return krv::in_weekend_window(now());
}

bool ConsoleModel::hide_pnl() const {
    return krv::hide_pnl(now());
}

SyncReport ConsoleModel::sync_terminals() {
    return krv::sync_terminals(cfg_);
}

ConsoleModel::RefreshReads ConsoleModel::read_refresh() {
    RefreshReads reads;
    reads.now = now();
    const Config& cfg = cfg_;
    experts_.detect_if_due(cfg, reads.now);
    reads.running = running_map(cfg, snapshots_, stopped_);
    // A login learned from a status changes no path a later read goes by, so every
    // status can be read before any is taken in.
    reads.statuses.reserve(cfg.accounts.size());
    for (const Account& acc : cfg.accounts)
        reads.statuses.push_back(read_status(cfg, acc.term_index, readings_));
    // The snapshot of the running map when it took one (kept for 2 s), so that the
    // resources cost no second pass over the processes.
    reads.procs = snapshots_.proc_snapshot();
    reads.health = read_health(cfg, reads.running, unattended_, snapshots_);
    return reads;
}

RefreshSnapshot ConsoleModel::finish_refresh(RefreshReads reads, const std::set<int>& checked) {
    const double now = reads.now;
    run_map_ = std::move(reads.running);

    RefreshSnapshot snap;
    snap.usage = usage_.update(cfg_, reads.procs, now);
    snap.health_changes = health_.observe(reads.health, run_map_, unattended_, now);
    health_changes_ = snap.health_changes;
    bool ledger_changed = false;
    for (std::size_t i = 0; i < cfg_.accounts.size(); ++i) {
        Account& acc = cfg_.accounts[i];
        const int t = acc.term_index;
        RefreshRow row;
        row.idx = t;
        if (i < reads.statuses.size())
            row.st = std::move(reads.statuses[i]);
        statuses_.put(t, now, row.st);
        const auto run = run_map_.find(t);
        row.online = run != run_map_.end() && run->second;
        row.health = row.online ? health_.health(t) : TerminalHealth::ok;
        if (adopt_login(cfg_, acc, row.st))
            ledger_changed = true;
        row.acc = acc;
        row.pnl = status_number(row.st, "pnl");
        row.equity = status_number(row.st, "equity");
        if (row.online)
            snap.sums.add(row.st);
        snap.rows.push_back(std::move(row));
    }
    if (ledger_changed)
        snap.ledger_saved = cfg_.save();
    snap.client_notice = client_notice_.take(readings_.interface_problem());
    std::stable_sort(snap.rows.begin(), snap.rows.end(),
                     [](const RefreshRow& a, const RefreshRow& b) { return a.idx < b.idx; });

    snap.weekend = krv::in_weekend_window(now);
    const bool hidden = snap.weekend || krv::hide_pnl(now);
    for (RefreshRow& row : snap.rows) {
        row.paused = status_paused(row.st);
        row.expert = experts_.text(row.idx);
        row.broker = broker_name(row.acc.server);
        row.cells = pnl_cells(row.st, row.online, hidden);
    }
    snap.totals = totals_texts(snap.sums, snap.weekend);

    ChangeSig sig = change_sig(snap.rows, experts_, snap.weekend);
    snap.rebuild = !last_sig_ || *last_sig_ != sig;
    if (snap.rebuild)
        last_sig_ = std::move(sig);

    const auto online =
        std::count_if(snap.rows.begin(), snap.rows.end(), [](const RefreshRow& r) { return r.online; });
    snap.count_line = krv::count_line(cfg_.accounts.size(), static_cast<std::size_t>(online), checked.size());
    return snap;
}

RunningMap ConsoleModel::running() {
    return run_map_.empty() ? running_map(cfg_, snapshots_, stopped_) : run_map_;
}

void ConsoleModel::note_stopped(const std::vector<int>& idxs) {
    const double at = now();
    for (const int idx : idxs) {
        stopped_[idx] = at;
        // The last refresh's word no longer holds.
        if (const auto seen = run_map_.find(idx); seen != run_map_.end())
            seen->second = false;
    }
}

void ConsoleModel::note_started(const std::vector<int>& idxs) {
    for (const int idx : idxs)
        stopped_.erase(idx);
}

bool ConsoleModel::online(int idx) {
    return terminal_online(cfg_, idx, snapshots_, stopped_);
}

std::string ConsoleModel::count_line(std::size_t checked) {
    const RunningMap run = running();
    const auto online = std::count_if(run.begin(), run.end(), [](const auto& entry) { return entry.second; });
    return krv::count_line(cfg_.accounts.size(), static_cast<std::size_t>(online), checked);
}

}  // namespace krv
