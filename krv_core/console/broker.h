#pragma once
// The broker the account tree shows for a trade server's name.

#include <string>
#include <string_view>

namespace krv {

// "德璞" for any server naming doo or dprime, "Exness" for one naming exness (in any
// letter case), otherwise the trimmed name up to its first "-"; empty for a blank name.
std::string broker_name(std::string_view server);

}  // namespace krv
