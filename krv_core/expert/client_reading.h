#pragma once
// Reading and closing through the terminal's client interface, for terminals whose
// expert writes no status file. Attaching starts a terminal that is not running, so
// reading happens only for online terminals and its result, absent included, is kept
// for 30 seconds. Every call attaches, works and detaches before it returns, so no two
// attachments ever overlap.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "krv_core/base/account_status.h"
#include "krv_core/base/clock.h"
#include "krv_core/base/result.h"
#include "krv_core/expert/terminal_client.h"

namespace krv {

struct Config;
class ProcessSnapshots;

inline constexpr double MT5_API_CACHE_SEC = 30.0;

// The server offset assumed when no symbol has a tick: UTC+3.
inline constexpr std::int64_t DEFAULT_SERVER_OFFSET = 10800;
// The offset probe reads the last tick of at most this many symbols.
inline constexpr std::size_t OFFSET_PROBE_SYMBOLS = 50;

inline constexpr int CLOSE_DEVIATION = 20;
inline constexpr std::string_view CLOSE_COMMENT = "多开器平仓";

// The side a closing call works on: all positions, the buys or the sells.
enum class CloseSide { all, long_side, short_side };

// The client interface as the console uses it, with the reading cache. Whoever reads
// terminals owns one for as long as the cache should hold (the console: one for its
// whole life) and hands it the transport's client factory (make_terminal_client of the
// transport library the program links, or a fake in tests), its clock, and the process
// snapshots that its online guard asks.
class ClientReadings {
public:
    using ClientFactory = std::function<std::unique_ptr<TerminalClient>()>;

    // The snapshots must outlive this object. An empty factory means no client
    // interface at all: nothing ever attaches.
    ClientReadings(ClientFactory make_client, Clock clock, ProcessSnapshots& snapshots);
    ClientReadings(const ClientReadings&) = delete;
    ClientReadings& operator=(const ClientReadings&) = delete;

    // The account figures of an online terminal: login, balance, equity, pnl, day_pnl
    // (two decimals), basket and dir empty, paused "0". Absent for an offline terminal
    // (nothing attached, cache untouched) and on any failure; a result whose attempt
    // began less than cache_sec seconds ago on the monotonic clock is returned again
    // without attaching.
    std::optional<AccountStatus> read_via_mt5_api(const Config& cfg, int idx,
                                                  double cache_sec = MT5_API_CACHE_SEC);

    // Closes the open positions of the side, one trade request each, counting only those
    // answered with TRADE_RETCODE_DONE. A terminal that is not running is started by
    // attaching. An exception from the client interface propagates after detaching.
    [[nodiscard]] Result close_via_mt5_api(const std::string& term_dir, CloseSide close_side = CloseSide::all,
                                           bool portable = true);

    const Clock& clock() const { return clock_; }

    // Why the client interface cannot work on this machine, as the last failed attach
    // said (TerminalClient::unavailable_reason); absent before any attach, after one
    // that worked and after one whose failure was the terminal's own.
    const std::optional<std::string>& interface_problem() const { return interface_problem_; }

private:
    // One reading attempt: when it began on the monotonic clock, and what it gave.
    struct Mt5ApiCacheEntry {
        double started = 0;
        std::optional<AccountStatus> result;
    };

    ClientFactory make_client_;
    Clock clock_;
    ProcessSnapshots& snapshots_;
    // Terminal folder key (mt5_api_cache_key) -> the last reading attempt. Entries are
    // never removed.
    std::map<std::string, Mt5ApiCacheEntry> mt5_api_cache_;
    std::optional<std::string> interface_problem_;
};

}  // namespace krv
