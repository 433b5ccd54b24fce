#pragma once
// The simulated trading account behind a logged-in terminal: balance, symbols with
// their last ticks, open positions and the deal history. Equity is the balance plus the
// floating profit of the open positions at the last ticks. Every operation is safe from
// any thread (the client interface serves on its own threads).

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "krv_core/expert/terminal_client.h"

namespace krv::standin {

// The terminal's published return codes that the simulation gives besides DONE.
inline constexpr int TRADE_RETCODE_INVALID = 10013;
inline constexpr int TRADE_RETCODE_INVALID_VOLUME = 10014;
inline constexpr int TRADE_RETCODE_PRICE_OFF = 10021;
inline constexpr int TRADE_RETCODE_CLIENT_DISABLES_AT = 10027;
inline constexpr int TRADE_RETCODE_POSITION_CLOSED = 10036;

struct SymbolSpec {
    std::string name;
    double bid = 0;
    double ask = 0;
    double contract_size = 100000;
    double point = 0.00001;
    bool has_tick = true;
    // The trade server's clock minus UTC, in seconds; tick times are on that clock.
    std::int64_t time_offset = 0;
};

struct OpenPosition {
    std::int64_t ticket = 0;
    std::string symbol;
    double volume = 0;
    int type = POSITION_TYPE_BUY;
    double open_price = 0;
    std::int64_t magic = 0;
    std::int64_t time = 0;  // server clock
    double profit = 0;      // floating, at the last tick
};

struct HistoryDeal {
    Deal deal;
    std::string symbol;
    double volume = 0;
    std::int64_t position = 0;
    std::int64_t magic = 0;
};

struct AccountSetup {
    std::int64_t login = 0;
    std::string server;
    double balance = 0;
    // The trade server's clock minus UTC, for deals and for symbols without their own.
    std::int64_t server_offset = 0;
    bool ticks_move = true;
    std::uint64_t seed = 0;
    std::vector<SymbolSpec> symbols;
    std::vector<OpenPosition> positions;
    std::vector<HistoryDeal> deals;
};

class Account {
public:
    explicit Account(AccountSetup setup);

    std::int64_t login() const { return login_; }
    const std::string& server() const { return server_; }

    AccountInfo info() const;
    // Margin in use at leverage 1:100, and equity minus that.
    double margin() const;
    double margin_free() const;

    std::vector<std::string> symbol_names() const;
    // Absent for an unknown symbol or one without a tick. The tick is stamped with the
    // current second of its server clock.
    std::optional<Tick> last_tick(const std::string& symbol) const;

    // The deals whose server-clock time lies in [from, to]: the span is taken as the
    // terminal takes it, as times on the server's clock.
    std::vector<Deal> deals(std::int64_t from, std::int64_t to) const;
    std::vector<OpenPosition> positions() const;

    // Profit, commission and swap of the closing deals since the server's midnight.
    double day_result() const;
    // Now on the trade server's clock.
    std::int64_t server_time() const;

    // Carries out a trade request: a deal against an open position closes it (whole
    // or in part), a deal without a position opens one.
    TradeResult send(const TradeRequest& request);

    // Closes every open position the predicate picks, at the last ticks; the number
    // closed. Positions whose symbol has no tick stay open.
    int close_where(const std::function<bool(const OpenPosition&)>& pick);

    // Automated trading switched off refuses every trade with CLIENT_DISABLES_AT.
    bool trade_allowed() const;
    void set_trade_allowed(bool allowed);

    // Moves every ticking symbol's price a few points, when this account's ticks move.
    void move_ticks();

private:
    const SymbolSpec* find_symbol(const std::string& name) const;
    double profit_of(const OpenPosition& p) const;
    double floating_profit() const;
    int close_position(std::size_t index, double volume);
    std::int64_t take_ticket() { return next_ticket_++; }

    mutable std::mutex mutex_;
    std::int64_t login_;
    std::string server_;
    double balance_;
    std::int64_t server_offset_;
    bool ticks_move_;
    std::uint64_t rng_;
    bool trade_allowed_ = true;
    std::vector<SymbolSpec> symbols_;
    std::vector<OpenPosition> positions_;
    std::vector<HistoryDeal> deals_;
    std::int64_t next_ticket_ = 1;
};

// Cents: account money is kept to two decimals.
double round_cents(double v);

}  // namespace krv::standin
