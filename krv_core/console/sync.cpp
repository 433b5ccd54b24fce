#include "krv_core/console/sync.h"

#include <algorithm>
#include <exception>
#include <map>
#include <set>

#include "krv_core/discovery/scan.h"
#include "krv_core/expert/placement.h"
#include "krv_core/records/ledger.h"
#include "krv_core/records/registry.h"

namespace krv {

namespace {

// The numbers of the ledger's rows by their folders' keys.
TermIndexMap numbers_of_rows(const Config& cfg) {
    TermIndexMap map;
    for (const Account& acc : cfg.accounts) {
        if (!acc.term_dir.empty() && acc.term_index != 0)
            map.set(norm_key(acc.term_dir), acc.term_index);
    }
    return map;
}

}  // namespace

SyncReport sync_terminals(Config& cfg) {
    SyncReport report;
    const std::vector<ScannedTerminal> scanned = scan_terminals(&cfg);
    // Read after the scan, which can take a while, so that the lock that keeps other
    // processes' changes out is held only for the numbering and the save. A terminals.ini
    // that cannot be read (or locked) is not replaced: the numbers the ledger's rows
    // carry stand in for it, so that no terminal changes its number in this pass.
    const os::Outcome<HeldTermIndexes> read = hold_term_indexes();
    TermIndexMap map = read ? read->map : numbers_of_rows(cfg);

    // The old rows by folder; of two rows with the same folder the later one counts.
    std::map<std::string, const Account*> old_rows;
    for (const Account& acc : cfg.accounts) {
        if (!acc.term_dir.empty())
            old_rows[norm_key(acc.term_dir)] = &acc;
    }

    std::set<std::string> handled;
    std::vector<Account> rows;
    for (const ScannedTerminal& found : scanned) {
        const std::string key = norm_key(found.dir);
        if (!handled.insert(key).second)
            continue;
        int number = 0;
        if (const int* known = map.find(key)) {
            number = *known;
        } else {
            // Entered at once, so that later terminals of this pass see the number taken.
            number = index_for_dir(found.dir, map);
            map.set(key, number);
        }

        Account acc;
        acc.term_dir = found.dir;
        acc.term_exe = found.exe;
        acc.portable = found.kind == KIND_PORTABLE;
        acc.term_index = number;
        if (found.login)
            acc.login = *found.login;
        if (found.server)
            acc.server = *found.server;
        if (const auto old = old_rows.find(key); old != old_rows.end()) {
            acc.password = old->second->password;
            acc.name = old->second->name;
            acc.symbol = old->second->symbol;
            if (!found.login)
                acc.login = old->second->login;
        }
        rows.push_back(std::move(acc));

        try {
            // False only when there is nothing to ship: nothing the terminal refused.
            static_cast<void>(deploy_ex5_to_terminal(found.dir));
        } catch (const std::exception&) {
            report.expert_refused.push_back(found.dir);
        }
    }

    std::stable_sort(rows.begin(), rows.end(),
                     [](const Account& a, const Account& b) { return a.term_index < b.term_index; });
    cfg.accounts = std::move(rows);
    report.registry_saved = read ? save_term_indexes(map)
                                 : os::Status::failure(read.status().err, "无法读取 terminals.ini，未改动: " +
                                                                              read.status().message);
    report.ledger_saved = cfg.save();
    return report;
}

Result place_installed_expert() {
    try {
        return deploy_ex5_to_installed();
    } catch (const std::exception& e) {
        return {false, e.what()};
    }
}

}  // namespace krv
