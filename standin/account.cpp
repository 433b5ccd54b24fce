#include "standin/account.h"

#include <algorithm>
#include <cmath>

#include "krv_core/os/system.h"

namespace krv::standin {

namespace {

constexpr double LEVERAGE = 100.0;
// Volumes are in lots with a step of 0.01; anything closer than this is the same.
constexpr double VOLUME_EPS = 1e-9;
constexpr std::int64_t DAY = 86400;

// splitmix64: a small, seedable generator, so a login always moves the same way.
std::uint64_t next_random(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

bool closing_entry(int entry) {
    return entry == DEAL_ENTRY_OUT || entry == DEAL_ENTRY_INOUT || entry == DEAL_ENTRY_OUT_BY;
}

double round_volume(double v) {
    return std::round(v * 100.0) / 100.0;
}

}  // namespace

double round_cents(double v) {
    return std::round(v * 100.0) / 100.0;
}

Account::Account(AccountSetup setup)
    : login_(setup.login),
      server_(std::move(setup.server)),
      balance_(setup.balance),
      server_offset_(setup.server_offset),
      ticks_move_(setup.ticks_move),
      rng_(setup.seed),
      symbols_(std::move(setup.symbols)),
      positions_(std::move(setup.positions)),
      deals_(std::move(setup.deals)) {
    for (const auto& p : positions_)
        next_ticket_ = std::max(next_ticket_, p.ticket + 1);
    for (const auto& d : deals_)
        next_ticket_ = std::max(next_ticket_, d.deal.ticket + 1);
}

const SymbolSpec* Account::find_symbol(const std::string& name) const {
    auto it =
        std::find_if(symbols_.begin(), symbols_.end(), [&](const SymbolSpec& s) { return s.name == name; });
    return it == symbols_.end() ? nullptr : &*it;
}

double Account::profit_of(const OpenPosition& p) const {
    const SymbolSpec* s = find_symbol(p.symbol);
    if (s == nullptr || !s->has_tick)
        return 0;
    const double move = p.type == POSITION_TYPE_BUY ? s->bid - p.open_price : p.open_price - s->ask;
    return round_cents(move * p.volume * s->contract_size);
}

double Account::floating_profit() const {
    double sum = 0;
    for (const auto& p : positions_)
        sum += profit_of(p);
    return sum;
}

AccountInfo Account::info() const {
    std::lock_guard lock(mutex_);
    const double floating = floating_profit();
    return {login_, balance_, balance_ + floating, floating};
}

double Account::margin() const {
    std::lock_guard lock(mutex_);
    double sum = 0;
    for (const auto& p : positions_) {
        if (const SymbolSpec* s = find_symbol(p.symbol))
            sum += p.volume * s->contract_size * p.open_price / LEVERAGE;
    }
    return round_cents(sum);
}

double Account::margin_free() const {
    const double used = margin();
    return info().equity - used;
}

std::vector<std::string> Account::symbol_names() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> names;
    for (const auto& s : symbols_)
        names.push_back(s.name);
    return names;
}

std::optional<Tick> Account::last_tick(const std::string& symbol) const {
    std::lock_guard lock(mutex_);
    const SymbolSpec* s = find_symbol(symbol);
    if (s == nullptr || !s->has_tick)
        return std::nullopt;
    return Tick{static_cast<std::int64_t>(std::floor(os::now())) + s->time_offset, s->bid, s->ask};
}

std::vector<Deal> Account::deals(std::int64_t from, std::int64_t to) const {
    std::lock_guard lock(mutex_);
    std::vector<Deal> out;
    for (const auto& d : deals_) {
        if (d.deal.time >= from && d.deal.time <= to)
            out.push_back(d.deal);
    }
    return out;
}

std::vector<OpenPosition> Account::positions() const {
    std::lock_guard lock(mutex_);
    std::vector<OpenPosition> out = positions_;
    for (auto& p : out)
        p.profit = profit_of(p);
    return out;
}

std::int64_t Account::server_time() const {
    return static_cast<std::int64_t>(std::floor(os::now())) + server_offset_;
}

double Account::day_result() const {
    const std::int64_t now = server_time();
    const std::int64_t midnight = now - ((now % DAY) + DAY) % DAY;
    std::lock_guard lock(mutex_);
    double sum = 0;
    for (const auto& d : deals_) {
        const Deal& x = d.deal;
        if (x.time >= midnight && (x.type == DEAL_TYPE_BUY || x.type == DEAL_TYPE_SELL) &&
            closing_entry(x.entry))
            sum += x.profit + x.commission + x.swap;
    }
    return sum;
}

int Account::close_position(std::size_t index, double volume) {
    OpenPosition& p = positions_[index];
    const SymbolSpec* s = find_symbol(p.symbol);
    if (s == nullptr || !s->has_tick)
        return TRADE_RETCODE_PRICE_OFF;
    if (volume <= VOLUME_EPS || volume > p.volume + VOLUME_EPS)
        return TRADE_RETCODE_INVALID_VOLUME;
    const double profit = round_cents(profit_of(p) * volume / p.volume);
    HistoryDeal d;
    d.deal.ticket = take_ticket();
    d.deal.time = server_time();
    d.deal.type = p.type == POSITION_TYPE_BUY ? DEAL_TYPE_SELL : DEAL_TYPE_BUY;
    d.deal.entry = DEAL_ENTRY_OUT;
    d.deal.profit = profit;
    d.symbol = p.symbol;
    d.volume = volume;
    d.position = p.ticket;
    d.magic = p.magic;
    deals_.push_back(d);
    balance_ = round_cents(balance_ + profit);
    p.volume = round_volume(p.volume - volume);
    if (p.volume <= VOLUME_EPS)
        positions_.erase(positions_.begin() + static_cast<std::ptrdiff_t>(index));
    return TRADE_RETCODE_DONE;
}

TradeResult Account::send(const TradeRequest& r) {
    std::lock_guard lock(mutex_);
    if (!trade_allowed_)
        return {TRADE_RETCODE_CLIENT_DISABLES_AT};
    if (r.action != TRADE_ACTION_DEAL || (r.type != ORDER_TYPE_BUY && r.type != ORDER_TYPE_SELL))
        return {TRADE_RETCODE_INVALID};
    if (r.position != 0) {
        auto it = std::find_if(positions_.begin(), positions_.end(),
                               [&](const OpenPosition& p) { return p.ticket == r.position; });
        if (it == positions_.end())
            return {TRADE_RETCODE_POSITION_CLOSED};
        const int closing_type = it->type == POSITION_TYPE_BUY ? ORDER_TYPE_SELL : ORDER_TYPE_BUY;
        if (r.type != closing_type || (!r.symbol.empty() && r.symbol != it->symbol))
            return {TRADE_RETCODE_INVALID};
        return {close_position(static_cast<std::size_t>(it - positions_.begin()), r.volume)};
    }
    const SymbolSpec* s = find_symbol(r.symbol);
    if (s == nullptr)
        return {TRADE_RETCODE_INVALID};
    if (!s->has_tick)
        return {TRADE_RETCODE_PRICE_OFF};
    if (r.volume <= VOLUME_EPS)
        return {TRADE_RETCODE_INVALID_VOLUME};
    OpenPosition p;
    p.ticket = take_ticket();
    p.symbol = r.symbol;
    p.volume = round_volume(r.volume);
    p.type = r.type == ORDER_TYPE_BUY ? POSITION_TYPE_BUY : POSITION_TYPE_SELL;
    p.open_price = r.type == ORDER_TYPE_BUY ? s->ask : s->bid;
    p.magic = r.magic;
    p.time = server_time();
    HistoryDeal d;
    d.deal.ticket = take_ticket();
    d.deal.time = p.time;
    d.deal.type = r.type == ORDER_TYPE_BUY ? DEAL_TYPE_BUY : DEAL_TYPE_SELL;
    d.deal.entry = DEAL_ENTRY_IN;
    d.symbol = p.symbol;
    d.volume = p.volume;
    d.position = p.ticket;
    d.magic = p.magic;
    positions_.push_back(p);
    deals_.push_back(d);
    return {TRADE_RETCODE_DONE};
}

int Account::close_where(const std::function<bool(const OpenPosition&)>& pick) {
    std::lock_guard lock(mutex_);
    if (!trade_allowed_)
        return 0;
    int closed = 0;
    for (std::size_t i = 0; i < positions_.size();) {
        OpenPosition p = positions_[i];
        p.profit = profit_of(p);
        if (pick(p) && close_position(i, p.volume) == TRADE_RETCODE_DONE) {
            ++closed;
            continue;
        }
        ++i;
    }
    return closed;
}

bool Account::trade_allowed() const {
    std::lock_guard lock(mutex_);
    return trade_allowed_;
}

void Account::set_trade_allowed(bool allowed) {
    std::lock_guard lock(mutex_);
    trade_allowed_ = allowed;
}

void Account::move_ticks() {
    std::lock_guard lock(mutex_);
    if (!ticks_move_)
        return;
    for (auto& s : symbols_) {
        if (!s.has_tick)
            continue;
        const double spread = s.ask - s.bid;
        const auto steps = static_cast<int>(next_random(rng_) % 11) - 5;
        s.bid += steps * s.point;
        s.ask = s.bid + spread;
    }
}

}  // namespace krv::standin
