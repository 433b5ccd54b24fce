#include "krv_core/console/expert_text.h"

#include "krv_core/expert/chart_experts.h"

namespace krv {

std::string expert_text(const std::vector<std::string>& names, const std::optional<std::string>& source) {
    std::string text;
    for (const std::string& name : names) {
        if (name.empty())
            continue;
        if (!text.empty())
            text += EXPERT_NAME_SEP;
        text += name;
    }
    if (text.empty())
        text = NO_EXPERT_TEXT;
    // The name was only found among the terminal's expert files, not seen running.
    if (source == SRC_FOLDER)
        text += UNCONFIRMED_SUFFIX;
    return text;
}

}  // namespace krv
