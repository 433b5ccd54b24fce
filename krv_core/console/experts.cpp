#include "krv_core/console/experts.h"

#include <exception>

#include "krv_core/console/expert_text.h"
#include "krv_core/expert/chart_experts.h"
#include "krv_core/records/ledger.h"

namespace krv {

bool ExpertCache::detect_if_due(const Config& cfg, double now) {
    if (now - last_scan_ <= EA_SCAN_INTERVAL)
        return false;
    detect(cfg, now);
    return true;
}

void ExpertCache::detect(const Config& cfg, double now) {
    last_scan_ = now;
    for (const Account& acc : cfg.accounts) {
        const int t = acc.term_index;
        std::vector<std::string> names;
        std::optional<std::string> source;
        try {
            const EaDetection found = detect_running_ea(cfg, t, now);
            if (!found.name) {
                // Nothing found: no names, no source.
            } else if (found.source == SRC_FOLDER) {
                names = {*found.name};
                source = std::string(SRC_FOLDER);
            } else if (found.source == SRC_CHART) {
                names = read_ea_names(cfg, t);
                if (names.empty())
                    names = {*found.name};
                source = std::string(SRC_CHART);
            } else {
                names = {*found.name};
                source = std::string(EA_SRC_STATUS);
            }
        } catch (const std::exception&) {
            // An expert folder that cannot be listed: the tree shows no expert for this
            // terminal and the other terminals are still detected.
            names.clear();
            source.reset();
        }
        names_[t] = std::move(names);
        sources_[t] = std::move(source);
    }
}

const std::vector<std::string>& ExpertCache::names(int idx) const {
    static const std::vector<std::string> none;
    const auto it = names_.find(idx);
    return it == names_.end() ? none : it->second;
}

std::optional<std::string> ExpertCache::source(int idx) const {
    const auto it = sources_.find(idx);
    return it == sources_.end() ? std::nullopt : it->second;
}

std::string ExpertCache::text(int idx) const {
    return expert_text(names(idx), source(idx));
}

void ExpertCache::set_names(int idx, std::vector<std::string> names) {
    names_[idx] = std::move(names);
}

}  // namespace krv
