#pragma once
// The terminal's client interface for external programs: one process attaches to one
// terminal at a time, reads the account, symbols, ticks, deals and positions, and sends
// trade requests. Attaching starts the terminal when it is not running.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace krv {

// The terminal's published trade constants.
inline constexpr int TRADE_ACTION_DEAL = 1;
inline constexpr int ORDER_TYPE_BUY = 0;
inline constexpr int ORDER_TYPE_SELL = 1;
inline constexpr int POSITION_TYPE_BUY = 0;
inline constexpr int POSITION_TYPE_SELL = 1;
inline constexpr int DEAL_TYPE_BUY = 0;
inline constexpr int DEAL_TYPE_SELL = 1;
inline constexpr int DEAL_TYPE_BALANCE = 2;
inline constexpr int DEAL_ENTRY_IN = 0;
inline constexpr int DEAL_ENTRY_OUT = 1;
inline constexpr int DEAL_ENTRY_INOUT = 2;
inline constexpr int DEAL_ENTRY_OUT_BY = 3;
inline constexpr int ORDER_TIME_GTC = 0;
inline constexpr int ORDER_FILLING_FOK = 0;
inline constexpr int ORDER_FILLING_IOC = 1;
inline constexpr int TRADE_RETCODE_DONE = 10009;

struct AccountInfo {
    std::int64_t login = 0;
    double balance = 0;
    double equity = 0;
    double profit = 0;  // current floating profit
};

struct Tick {
    std::int64_t time = 0;  // whole seconds since 1970 on the trade server's clock
    double bid = 0;
    double ask = 0;
};

struct Deal {
    std::int64_t ticket = 0;
    std::int64_t time = 0;  // server clock
    int type = DEAL_TYPE_BUY;
    int entry = DEAL_ENTRY_IN;
    double profit = 0;
    double commission = 0;
    double swap = 0;
};

struct Position {
    std::int64_t ticket = 0;
    std::string symbol;
    double volume = 0;
    int type = POSITION_TYPE_BUY;
};

struct TradeRequest {
    int action = TRADE_ACTION_DEAL;
    std::string symbol;
    double volume = 0;
    int type = ORDER_TYPE_BUY;
    std::int64_t position = 0;
    double price = 0;
    int deviation = 0;
    std::int64_t magic = 0;
    std::string comment;
    int type_time = ORDER_TIME_GTC;
    int type_filling = ORDER_FILLING_IOC;
};

struct TradeResult {
    int retcode = 0;
};

class TerminalClient {
public:
    virtual ~TerminalClient() = default;

    // Attaches to the terminal of this program file, starting it when it is not running.
    // False when that fails.
    [[nodiscard]] virtual bool attach(const std::string& exe_path, bool portable) = 0;
    virtual std::optional<AccountInfo> account_info() = 0;
    virtual std::optional<std::vector<std::string>> symbols() = 0;
    virtual std::optional<Tick> last_tick(const std::string& symbol) = 0;
    // Deals whose time lies in [from, to], both in seconds since 1970.
    virtual std::optional<std::vector<Deal>> deals(std::int64_t from, std::int64_t to) = 0;
    virtual std::optional<std::vector<Position>> positions() = 0;
    virtual std::optional<TradeResult> send(const TradeRequest& request) = 0;
    virtual void detach() = 0;

    // Why the client interface cannot work on this machine at all (no interpreter for
    // the bridge, no integration module, a build without one), in words for the user;
    // absent while it works and when only this terminal could not be attached. Asked
    // after a failed attach.
    [[nodiscard]] virtual std::optional<std::string> unavailable_reason() const { return std::nullopt; }
};

// A new client of this machine's client interface, not yet attached. Defined by the
// transport library the program links (the stand-in transport, krv_client_standin, or
// one that reports the interface as unavailable); the core itself never calls it; the
// program hands it to ClientReadings as the client factory.
std::unique_ptr<TerminalClient> make_terminal_client();

}  // namespace krv
