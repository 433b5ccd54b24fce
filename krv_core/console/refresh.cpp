#include "krv_core/console/refresh.h"

namespace krv {

bool status_paused(const std::optional<AccountStatus>& st) {
    if (!st)
        return false;
    const auto paused = st->find("paused");
    return paused != st->end() && paused->second == "1";
}

}  // namespace krv
