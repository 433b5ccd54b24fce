#pragma once
// Reading and closing through the terminal's client interface, for terminals whose
// expert writes no status file. Attaching starts a terminal that is not running, so
// reading happens only for online terminals and its result, absent included, is kept
// for 30 seconds. Every call attaches, works and detaches before it returns, so no two
// attachments ever overlap.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "krv_core/expert/command_channel.h"
#include "krv_core/base/result.h"
#include "krv_core/expert/terminal_client.h"

namespace krv {

struct Config;

inline constexpr double MT5_API_CACHE_SEC = 30.0;

// The server offset assumed when no symbol has a tick: UTC+3.
inline constexpr std::int64_t DEFAULT_SERVER_OFFSET = 10800;
// The offset probe reads the last tick of at most this many symbols.
inline constexpr std::size_t OFFSET_PROBE_SYMBOLS = 50;

inline constexpr int CLOSE_DEVIATION = 20;
inline constexpr std::string_view CLOSE_COMMENT = "多开器平仓";

// One reading attempt: when it began on the monotonic clock, and what it gave.
struct Mt5ApiCacheEntry {
    double started = 0;
    std::optional<AccountStatus> result;
};

// Terminal folder key (_mt5_api_cache_key) -> the last reading attempt. One for the
// whole process; entries are never removed.
inline std::map<std::string, Mt5ApiCacheEntry> _MT5_API_CACHE;

// The folder in the platform's case-normalised form: lower case, "/" turned into "\".
std::string _mt5_api_cache_key(std::string_view term_dir);

// The account figures of an online terminal: login, balance, equity, pnl, day_pnl
// (two decimals), basket and dir empty, paused "0". Absent for an offline terminal
// (nothing attached, cache untouched) and on any failure; a result younger than
// cache_sec seconds is returned again without attaching.
std::optional<AccountStatus> _read_via_mt5_api(const Config& cfg, int idx,
                                               double cache_sec = MT5_API_CACHE_SEC);

// The side a closing call works on: all positions, the buys or the sells.
enum class CloseSide { all, long_side, short_side };

// Closes the open positions of the side, one trade request each, counting only those
// answered with TRADE_RETCODE_DONE. A terminal that is not running is started by
// attaching. An exception from the client interface propagates after detaching.
Result _close_via_mt5_api(const std::string& term_dir, CloseSide close_side = CloseSide::all,
                          bool portable = true);

// Today's 00:00 in UTC+8 as a UNIX time, for the UNIX time now.
std::int64_t _beijing_midnight(double now);

// The trade server's offset from UTC: the first existing tick with a non-zero time
// among the first 50 symbols, minus now, truncated to whole seconds; 10800 without one.
std::int64_t _server_offset(TerminalClient& client, double now);

// Profit plus commission plus swap of the closing deals (buy or sell; out, in/out or
// out-by) at or after the threshold.
double _day_pnl(const std::vector<Deal>& deals, std::int64_t threshold);

// The request that closes the whole position at the tick's price.
TradeRequest _close_request(const Position& position, const Tick& tick);

// Test seam: what the fallback reaches outside the process. Each call replaces all
// three; an empty member means the default (make_terminal_client, os::now,
// os::monotonic), so _set_mt5_api_hooks({}) restores everything.
struct Mt5ApiHooks {
    std::function<std::unique_ptr<TerminalClient>()> make_client;
    std::function<double()> wall_now;
    std::function<double()> mono_now;
};
void _set_mt5_api_hooks(Mt5ApiHooks hooks);

}  // namespace krv
