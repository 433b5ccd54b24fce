#pragma once
// Test seam of the client-interface reading: the cache key and the steps of the day's
// figures, each checkable without a terminal.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "krv_core/expert/terminal_client.h"

namespace krv {

// The folder in the platform's case-normalised form: lower case, "/" turned into "\".
std::string mt5_api_cache_key(std::string_view term_dir);

// Today's 00:00 in UTC+8 as a UNIX time, for the UNIX time now.
std::int64_t beijing_midnight(double now);

// The trade server's offset from UTC: the first existing tick with a non-zero time
// among the first 50 symbols, minus now, truncated to whole seconds; 10800 without one.
std::int64_t server_offset(TerminalClient& client, double now);

// Profit plus commission plus swap of the closing deals (buy or sell; out, in/out or
// out-by) at or after the threshold.
double day_pnl(const std::vector<Deal>& deals, std::int64_t threshold);

// The request that closes the whole position at the tick's price.
TradeRequest close_request(const Position& position, const Tick& tick);

}  // namespace krv
