#include "krv_core/console/change_sig.h"

#include "krv_core/console/experts.h"
#include "krv_core/console/refresh.h"

namespace krv {

ChangeSig change_sig(const std::vector<RefreshRow>& rows, const ExpertCache& experts, bool weekend) {
    ChangeSig sig{weekend, {}};
    sig.rows.reserve(rows.size());
    for (const RefreshRow& r : rows)
        sig.rows.push_back({r.idx, r.acc.login, experts.names(r.idx), experts.source(r.idx), r.online,
                            status_paused(r.st), static_cast<int>(r.health)});
    return sig;
}

}  // namespace krv
