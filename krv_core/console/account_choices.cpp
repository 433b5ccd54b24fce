#include "krv_core/console/account_choices.h"

#include <algorithm>

#include "krv_core/base/winpath.h"
#include "krv_core/os/files.h"
#include "krv_core/records/ledger.h"

namespace krv {

std::string data_dir_to_open(const Config& cfg, int idx) {
    const std::string dir = term_dir_path(cfg, idx);
    const std::string experts = winpath::join(dir, "MQL5", "Experts");
    return os::is_dir(experts) ? experts : dir;
}

std::vector<std::string> expert_candidates(const std::vector<std::string>& own,
                                           const std::vector<std::string>& installed) {
    std::vector<std::string> out;
    auto add = [&out](std::string_view name) {
        if (std::find(out.begin(), out.end(), name) == out.end())
            out.emplace_back(name);
    };
    for (const std::string& name : own)
        add(name);
    for (const std::string& name : installed)
        add(name);
    for (const std::string_view name : BUILTIN_EXPERTS)
        add(name);
    return out;
}

std::string expert_switched_text(int idx, std::string_view ea) {
    return "终端 " + std::to_string(idx) + " 已切 EA 为 " + std::string(ea) + "（重启终端后生效）";
}

}  // namespace krv
