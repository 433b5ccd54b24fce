#include "krv_core/console/broker.h"

#include "krv_core/text/case.h"

namespace krv {

std::string broker_name(std::string_view server) {
    const std::string_view s = text::trim(server);
    if (s.empty())
        return {};
    const std::string lower = text::to_lower(s);
    if (lower.find("doo") != std::string::npos || lower.find("dprime") != std::string::npos)
        return "德璞";
    if (lower.find("exness") != std::string::npos)
        return "Exness";
    return std::string(s.substr(0, s.find('-')));
}

}  // namespace krv
