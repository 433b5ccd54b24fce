#pragma once
// The account status every refresh read, per terminal, with the time that refresh
// began. The 5-second loss check reuses these readings instead of reading every
// terminal again, as long as they are recent enough.

#include <cstddef>
#include <map>
#include <optional>

#include "krv_core/base/account_status.h"

namespace krv {

// How long the loss check trusts a refresh's reading, in seconds.
inline constexpr double STATUS_CACHE_MAX_AGE = 35.0;

struct CachedStatus {
    double read_at = 0.0;  // UNIX time at the start of the refresh that read it
    std::optional<AccountStatus> status;

    bool operator==(const CachedStatus&) const = default;
};

class StatusCache {
public:
    void put(int idx, double read_at, std::optional<AccountStatus> status);

    // The last reading of the terminal, or nullptr. Entries of terminals that have left
    // the ledger stay; nothing asks for them.
    const CachedStatus* find(int idx) const;

    // The last reading while now is at most max_age seconds after it; else nullptr.
    const CachedStatus* recent(int idx, double now, double max_age = STATUS_CACHE_MAX_AGE) const;

    std::size_t size() const { return entries_.size(); }

private:
    std::map<int, CachedStatus> entries_;
};

}  // namespace krv
