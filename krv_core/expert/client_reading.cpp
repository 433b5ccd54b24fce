#include "krv_core/expert/client_reading.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include "krv_core/base/terminal_files.h"
#include "krv_core/base/winpath.h"
#include "krv_core/discovery/process_state.h"
#include "krv_core/expert/client_reading_testing.h"
#include "krv_core/os/files.h"
#include "krv_core/records/ledger.h"
#include "krv_core/text/case.h"
#include "krv_core/text/numbers.h"

namespace krv {

namespace {

constexpr std::int64_t DAY = 86400;
constexpr std::int64_t BEIJING_UTC_OFFSET = 8 * 3600;
// Beijing midnight lies less than 86400 seconds back, so one day reaches every deal of the current
// Beijing day. The hour ahead takes in deals stamped later than the computed server time, which
// runs behind when the offset came from a tick some minutes old.
constexpr std::int64_t DEALS_BEFORE = DAY;
constexpr std::int64_t DEALS_AFTER = 3600;

constexpr std::string_view NO_TERMINAL = "终端不存在";
constexpr std::string_view ATTACH_FAILED = "连接终端失败";
constexpr std::string_view NO_POSITIONS = "无持仓";

// Detaches when the work ends, however it ends, so that the next call can attach.
class Attachment {
public:
    explicit Attachment(TerminalClient& client) : client_(client) {}
    ~Attachment() {
        try {
            client_.detach();
        } catch (...) {
            // Swallowed: a destructor must not throw, and a failed detach leaves nothing
            // this call could still do; the next attach meets whatever state is left.
        }
    }
    // A copy would detach the same client a second time.
    Attachment(const Attachment&) = delete;
    Attachment& operator=(const Attachment&) = delete;

private:
    TerminalClient& client_;
};

// Attaches a fresh client; nullptr when that fails, and then problem says whether the
// interface as a whole is unavailable.
std::unique_ptr<TerminalClient> attached_client(const ClientReadings::ClientFactory& make_client,
                                                const std::string& exe, bool portable,
                                                std::optional<std::string>& problem) {
    auto client = make_client ? make_client() : nullptr;
    if (!client)
        return nullptr;
    if (!client->attach(exe, portable)) {
        problem = client->unavailable_reason();
        return nullptr;
    }
    problem.reset();
    return client;
}

// Deals of other types, such as balance operations, stay out of the day's figure. Opening deals
// stay out too, along with any commission booked on them.
bool is_closing_deal(const Deal& deal) {
    const bool trade = deal.type == DEAL_TYPE_BUY || deal.type == DEAL_TYPE_SELL;
    const bool closing =
        deal.entry == DEAL_ENTRY_OUT || deal.entry == DEAL_ENTRY_INOUT || deal.entry == DEAL_ENTRY_OUT_BY;
    return trade && closing;
}

// The figures of the attached account; absent when the interface fails to give them.
std::optional<AccountStatus> account_status(TerminalClient& client, double now) {
    const auto info = client.account_info();
    if (!info)
        return std::nullopt;
    const std::int64_t offset = server_offset(client, now);
    // Deal times are compared with this value, so midnight is moved onto the server's clock: with
    // an offset of 10800, midnight at 1699977600 becomes 1699988400.
    const std::int64_t threshold = beijing_midnight(now) + offset;
    // Deal times are on the server's clock, so the span around the current moment is
    // too: on a server east of UTC the last hours' deals would otherwise be missed.
    const std::int64_t server_now = static_cast<std::int64_t>(std::floor(now)) + offset;
    // Without the deals the whole reading is dropped, so a failed query never shows up as a day
    // result of 0.00.
    const auto deals = client.deals(server_now - DEALS_BEFORE, server_now + DEALS_AFTER);
    if (!deals)
        return std::nullopt;
    return AccountStatus{
        {"login", std::to_string(info->login)},
        {"balance", text::format_fixed2(info->balance)},
        {"equity", text::format_fixed2(info->equity)},
        {"pnl", text::format_fixed2(info->profit)},
        {"day_pnl", text::format_fixed2(day_pnl(*deals, threshold))},
        {"basket", ""},
        {"dir", ""},
        {"paused", "0"},
    };
}

std::optional<AccountStatus> read_account(const ClientReadings::ClientFactory& make_client,
                                          const Clock& clock, const std::string& exe, bool portable,
                                          std::optional<std::string>& problem) {
    if (!os::is_file(exe))
        return std::nullopt;
    try {
        auto client = attached_client(make_client, exe, portable, problem);
        if (!client)
            return std::nullopt;
        Attachment attachment(*client);
        return account_status(*client, clock.wall());
    } catch (const std::exception&) {
        // Reading reports no failure: a broken interface reads as no figures, which the
        // cache holds like any other result.
        return std::nullopt;
    }
}

bool on_side(const Position& position, CloseSide side) {
    switch (side) {
        case CloseSide::long_side:
            return position.type == POSITION_TYPE_BUY;
        case CloseSide::short_side:
            return position.type == POSITION_TYPE_SELL;
        // Leaves the switch for the final return, so every position passes, whatever its type.
        case CloseSide::all:
            break;
    }
    return true;
}

}  // namespace

ClientReadings::ClientReadings(ClientFactory make_client, Clock clock, ProcessSnapshots& snapshots)
    : make_client_(std::move(make_client)), clock_(std::move(clock)), snapshots_(snapshots) {}

std::string mt5_api_cache_key(std::string_view term_dir) {
    std::string key = text::to_lower(term_dir);
    // "D:/MT5/One" and "d:\mt5\one" thus share one cache entry. A trailing separator is kept and
    // would make a separate key.
    for (char& c : key) {
        if (c == '/')
            c = '\\';
    }
    return key;
}

std::optional<AccountStatus> ClientReadings::read_via_mt5_api(const Config& cfg, int idx, double cache_sec) {
    // Attaching would start the terminal: without this guard every offline terminal
    // without a status file would be started by the first refresh.
    if (!terminal_online(cfg, idx, snapshots_))
        return std::nullopt;
    const std::string dir = term_dir_path(cfg, idx);
    const std::string key = mt5_api_cache_key(dir);
    const double started = clock_.mono();
    if (auto it = mt5_api_cache_.find(key);
        it != mt5_api_cache_.end() && started - it->second.started < cache_sec)
        return it->second.result;
    const Account* row = acct_by_index(cfg, idx);
    const bool portable = row ? row->portable : true;
    auto result =
        read_account(make_client_, clock_, winpath::join(dir, TERM_EXE), portable, interface_problem_);
    mt5_api_cache_[key] = {started, result};
    return result;
}

Result ClientReadings::close_via_mt5_api(const std::string& term_dir, CloseSide close_side, bool portable) {
    const std::string exe = winpath::join(term_dir, TERM_EXE);
    if (!os::is_file(exe))
        return {false, std::string(NO_TERMINAL)};
    auto client = attached_client(make_client_, exe, portable, interface_problem_);
    if (!client)
        return {false, std::string(ATTACH_FAILED)};
    Attachment attachment(*client);
    const auto positions = client->positions();
    if (!positions || positions->empty())
        return {true, std::string(NO_POSITIONS)};
    int closed = 0;
    for (const Position& position : *positions) {
        if (!on_side(position, close_side))
            continue;
        const auto tick = client->last_tick(position.symbol);
        if (!tick)
            continue;
        const auto answer = client->send(close_request(position, *tick));
        if (answer && answer->retcode == TRADE_RETCODE_DONE)
            ++closed;
    }
    return {true, "已平 " + std::to_string(closed) + " 笔持仓"};
}

std::int64_t beijing_midnight(double now) {
    const std::int64_t local = static_cast<std::int64_t>(std::floor(now)) + BEIJING_UTC_OFFSET;
    // Division truncates toward zero, so a negative remainder needs one day less: local -1 gives 0
    // with remainder -1, and the day becomes -1.
    std::int64_t days = local / DAY;
    if (local % DAY < 0)
        --days;
    // For now = 1700000000, local is 1700028800 and days is 19676, which gives 1699977600, 22400
    // seconds before now.
    return days * DAY - BEIJING_UTC_OFFSET;
}

std::int64_t server_offset(TerminalClient& client, double now) {
    std::int64_t offset = DEFAULT_SERVER_OFFSET;
    // The offset is assigned only right before the loop ends, so an exception from a symbol or
    // tick call leaves the default in place.
    try {
        const auto symbols = client.symbols();
        if (!symbols)
            return offset;
        const std::size_t probed = std::min(symbols->size(), OFFSET_PROBE_SYMBOLS);
        for (std::size_t i = 0; i < probed; ++i) {
            const auto tick = client.last_tick((*symbols)[i]);
            if (tick && tick->time != 0) {
                // The fraction is cut toward zero: a tick at 1700010800 with now at 1700000000.5
                // gives 10799.
                offset = static_cast<std::int64_t>(static_cast<double>(tick->time) - now);
                break;
            }
        }
    } catch (const std::exception&) {
        // The probe only refines the offset; what it reached so far stands.
    }
    return offset;
}

// The threshold must be on the server's clock like the deal times, and a deal exactly on it
// counts. Profit 50, commission -2 and swap -0.5 add 47.5.
double day_pnl(const std::vector<Deal>& deals, std::int64_t threshold) {
    double sum = 0;
    for (const Deal& deal : deals) {
        if (deal.time >= threshold && is_closing_deal(deal))
            sum += deal.profit + deal.commission + deal.swap;
    }
    return sum;
}

TradeRequest close_request(const Position& position, const Tick& tick) {
    const bool buy = position.type == POSITION_TYPE_BUY;
    TradeRequest request;
    request.action = TRADE_ACTION_DEAL;
    request.symbol = position.symbol;
    request.volume = position.volume;
    // A position is closed by the opposite deal, so a buy is sold at the bid and a sell is bought
    // back at the ask.
    request.type = buy ? ORDER_TYPE_SELL : ORDER_TYPE_BUY;
    // Ties the deal to this position; on a hedging account an opposite deal without the ticket
    // would open a new position instead.
    request.position = position.ticket;
    request.price = buy ? tick.bid : tick.ask;
    request.deviation = CLOSE_DEVIATION;
    request.magic = 0;
    request.comment = std::string(CLOSE_COMMENT);
    request.type_time = ORDER_TIME_GTC;
    // Immediate-or-cancel: volume that cannot be filled at once is cancelled and not left waiting
    // as an order.
    request.type_filling = ORDER_FILLING_IOC;
    return request;
}

}  // namespace krv
