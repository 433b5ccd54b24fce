#include "krv_core/console/work_copy.h"

#include <algorithm>
#include <utility>

namespace krv {

WorkCopy::WorkCopy(const Config& cfg, Clock clock, ClientReadings::ClientFactory make_client)
    : cfg_(cfg), snapshots_(clock), readings_(std::move(make_client), std::move(clock), snapshots_) {}

void apply_changes(Config& live, const Config& work, const LedgerChanges& changes) {
    auto& rows = live.accounts;
    for (const int n : changes.removed) {
        rows.erase(
            std::remove_if(rows.begin(), rows.end(), [n](const Account& a) { return a.term_index == n; }),
            rows.end());
    }
    for (const int n : changes.changed) {
        const auto from = std::find_if(work.accounts.begin(), work.accounts.end(),
                                       [n](const Account& a) { return a.term_index == n; });
        if (from == work.accounts.end())
            continue;
        const auto to =
            std::find_if(rows.begin(), rows.end(), [n](const Account& a) { return a.term_index == n; });
        if (to != rows.end())
            *to = *from;
        else
            rows.push_back(*from);
    }
}

}  // namespace krv
