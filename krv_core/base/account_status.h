#pragma once
// The account figures of one terminal as the console reads them: status key -> value
// text, from the expert's status line or from the client interface. Values stay text;
// every reader converts what it needs. An empty map means no data.

#include <map>
#include <string>

namespace krv {

using AccountStatus = std::map<std::string, std::string>;

}  // namespace krv
