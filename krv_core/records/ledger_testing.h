#pragma once
// Test seam of the account ledger: the text of config.json both ways, so that the
// reading rules and the written form can be checked without a file.

#include <string>
#include <string_view>

#include "krv_core/records/ledger.h"

namespace krv {

// The config.json text of the ledger, exactly as saved (passwords protected).
std::string config_text(const Config& cfg);

// Fills the ledger from config.json text by the rules of Config::load, the check of the
// terminal root left out. A damaged text throws std::exception (nlohmann's parse error
// or std::runtime_error, std::invalid_argument for an account that is not an object)
// and keeps what was read before the failure.
void read_config_text(Config& cfg, std::string_view text);

}  // namespace krv
