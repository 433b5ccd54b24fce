#include "krv_core/console/status_cache.h"

#include <utility>

namespace krv {

void StatusCache::put(int idx, double read_at, std::optional<AccountStatus> status) {
    entries_[idx] = {read_at, std::move(status)};
}

const CachedStatus* StatusCache::find(int idx) const {
    const auto it = entries_.find(idx);
    return it == entries_.end() ? nullptr : &it->second;
}

const CachedStatus* StatusCache::recent(int idx, double now, double max_age) const {
    const CachedStatus* entry = find(idx);
    return entry && now - entry->read_at <= max_age ? entry : nullptr;
}

}  // namespace krv
