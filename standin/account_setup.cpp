#include "standin/account_setup.h"

#include <climits>
#include <cmath>

#include <nlohmann/json.hpp>

#include "krv_core/base/terminal_files.h"
#include "krv_core/base/winpath.h"
#include "krv_core/os/files.h"
#include "standin/standin_files.h"

namespace krv::standin {

namespace {

using nlohmann::json;

constexpr std::int64_t DAY = 86400;
constexpr std::int64_t GENERATED_OFFSET = 7200;
constexpr double DEFAULT_BALANCE = 10000.0;

std::vector<SymbolSpec> generated_symbols(std::int64_t offset) {
    return {
        {"EURUSD", 1.08500, 1.08512, 100000, 0.00001, true, offset},
        {"GBPUSD", 1.27000, 1.27015, 100000, 0.00001, true, offset},
        {"XAUUSD", 2350.00, 2350.30, 100, 0.01, true, offset},
        {"AUDUSD", 0.66000, 0.66012, 100000, 0.00001, true, offset},
    };
}

HistoryDeal make_deal(std::int64_t ticket, std::int64_t time, int type, int entry, double profit) {
    HistoryDeal d;
    d.deal.ticket = ticket;
    d.deal.time = time;
    d.deal.type = type;
    d.deal.entry = entry;
    d.deal.profit = profit;
    return d;
}

HistoryDeal opening_deal(std::int64_t ticket, const OpenPosition& p) {
    HistoryDeal d = make_deal(ticket, p.time, p.type == POSITION_TYPE_BUY ? DEAL_TYPE_BUY : DEAL_TYPE_SELL,
                              DEAL_ENTRY_IN, 0);
    d.symbol = p.symbol;
    d.volume = p.volume;
    d.position = p.ticket;
    d.magic = p.magic;
    return d;
}

[[noreturn]] void refuse(const std::string& why) {
    throw AccountFileError(std::string(ACCOUNT_FILE) + ": " + why);
}

// A type or entry given as the terminal's number or as its word.
int code_of(const json& v, std::initializer_list<std::pair<const char*, int>> words, const char* what) {
    if (v.is_number_integer() && !v.is_number_unsigned() && v.get<std::int64_t>() >= INT_MIN &&
        v.get<std::int64_t>() <= INT_MAX)
        return v.get<int>();
    if (v.is_number_unsigned() && v.get<std::uint64_t>() <= static_cast<std::uint64_t>(INT_MAX))
        return v.get<int>();
    if (v.is_string()) {
        for (const auto& [word, code] : words) {
            if (v.get<std::string>() == word)
                return code;
        }
    }
    refuse(std::string("unknown ") + what + " " + v.dump());
}

template <typename T>
T get_or(const json& obj, const char* key, T fallback) {
    if (!obj.contains(key))
        return fallback;
    try {
        return obj.at(key).get<T>();
    } catch (const json::exception&) {
        refuse(std::string("\"") + key + "\" has the wrong type: " + obj.at(key).dump());
    }
}

SymbolSpec symbol_from(const json& s, std::int64_t offset) {
    SymbolSpec wanted;
    wanted.name = get_or<std::string>(s, "name", "");
    if (wanted.name.empty())
        refuse("a symbol without a name");
    wanted.bid = get_or(s, "bid", 0.0);
    wanted.ask = get_or(s, "ask", wanted.bid);
    wanted.contract_size = get_or(s, "contract_size", 100000.0);
    wanted.point = get_or(s, "point", 0.00001);
    wanted.has_tick = get_or(s, "tick", true);
    wanted.time_offset = get_or<std::int64_t>(s, "time_offset", offset);
    return wanted;
}

OpenPosition position_from(const json& p, const std::vector<SymbolSpec>& symbols, std::int64_t start) {
    OpenPosition pos;
    pos.ticket = get_or<std::int64_t>(p, "ticket", 0);
    pos.symbol = get_or<std::string>(p, "symbol", "");
    bool known = false;
    for (const auto& s : symbols)
        known = known || s.name == pos.symbol;
    if (!known)
        refuse("a position on the unknown symbol \"" + pos.symbol + "\"");
    pos.volume = get_or(p, "volume", 0.01);
    pos.type =
        p.contains("type")
            ? code_of(p["type"], {{"buy", POSITION_TYPE_BUY}, {"sell", POSITION_TYPE_SELL}}, "position type")
            : POSITION_TYPE_BUY;
    pos.open_price = get_or(p, "open_price", 0.0);
    pos.magic = get_or<std::int64_t>(p, "magic", KORVEL_MAGIC);
    pos.time = get_or<std::int64_t>(p, "time", start);
    return pos;
}

HistoryDeal deal_from(const json& d) {
    const int type = code_of(
        d.value("type", json("balance")),
        {{"buy", DEAL_TYPE_BUY}, {"sell", DEAL_TYPE_SELL}, {"balance", DEAL_TYPE_BALANCE}}, "deal type");
    const int entry = code_of(d.value("entry", json("in")),
                              {{"in", DEAL_ENTRY_IN},
                               {"out", DEAL_ENTRY_OUT},
                               {"inout", DEAL_ENTRY_INOUT},
                               {"out_by", DEAL_ENTRY_OUT_BY}},
                              "deal entry");
    HistoryDeal h = make_deal(get_or<std::int64_t>(d, "ticket", 0), get_or<std::int64_t>(d, "time", 0), type,
                              entry, get_or(d, "profit", 0.0));
    h.deal.commission = get_or(d, "commission", 0.0);
    h.deal.swap = get_or(d, "swap", 0.0);
    h.symbol = get_or<std::string>(d, "symbol", "");
    h.volume = get_or(d, "volume", 0.0);
    return h;
}

// The list under the key, each element an object; empty when the key is missing.
const json& object_list(const json& doc, const char* key) {
    static const json none = json::array();
    if (!doc.contains(key))
        return none;
    const json& v = doc[key];
    if (!v.is_array())
        refuse(std::string("\"") + key + "\" is not a list");
    for (const auto& e : v) {
        if (!e.is_object())
            refuse(std::string("an element of \"") + key + "\" is not an object: " + e.dump());
    }
    return v;
}

// Tickets the file left out (0) get numbers past the highest one given.
void number_tickets(AccountSetup& a) {
    std::int64_t next = 1;
    for (const auto& p : a.positions)
        next = std::max(next, p.ticket + 1);
    for (const auto& d : a.deals)
        next = std::max(next, d.deal.ticket + 1);
    for (auto& p : a.positions) {
        if (p.ticket == 0)
            p.ticket = next++;
    }
    for (auto& d : a.deals) {
        if (d.deal.ticket == 0)
            d.deal.ticket = next++;
    }
}

}  // namespace

AccountSetup generated_account(const Login& login, double now) {
    const std::int64_t n = login.login;
    AccountSetup a;
    a.login = n;
    a.server = login.server;
    a.balance = DEFAULT_BALANCE + 1000.0 * static_cast<double>(n % 10);
    a.server_offset = GENERATED_OFFSET;
    a.ticks_move = true;
    a.seed = static_cast<std::uint64_t>(n);
    a.symbols = generated_symbols(GENERATED_OFFSET);
    const std::int64_t server_now = static_cast<std::int64_t>(std::floor(now)) + GENERATED_OFFSET;

    std::int64_t deal_ticket = 1;
    double closed_sum = 0;
    std::vector<HistoryDeal> trades;
    for (std::int64_t j = 0; j < 1 + n % 3; ++j) {
        const std::int64_t closed_at = server_now - (j + 1) * DAY + 3600;
        const double profit = static_cast<double>((n + j) % 11 - 5) * 1.5;
        HistoryDeal in = make_deal(0, closed_at - 1800, DEAL_TYPE_BUY, DEAL_ENTRY_IN, 0);
        HistoryDeal out = make_deal(0, closed_at, DEAL_TYPE_SELL, DEAL_ENTRY_OUT, profit);
        out.deal.commission = -0.10;
        for (HistoryDeal* d : {&in, &out}) {
            d->symbol = "EURUSD";
            d->volume = 0.01;
            d->position = 900 + j;
        }
        closed_sum += profit + out.deal.commission;
        trades.push_back(in);
        trades.push_back(out);
    }
    a.deals.push_back(make_deal(deal_ticket++, server_now - 30 * DAY, DEAL_TYPE_BALANCE, DEAL_ENTRY_IN,
                                round_cents(a.balance - closed_sum)));
    for (auto& d : trades) {
        d.deal.ticket = deal_ticket++;
        a.deals.push_back(d);
    }

    for (std::int64_t i = 0; i < 2 + n % 3; ++i) {
        const SymbolSpec& s = a.symbols[static_cast<std::size_t>(i % 4)];
        OpenPosition p;
        p.ticket = 1001 + i;
        p.symbol = s.name;
        p.volume = 0.01 * static_cast<double>(i + 1);
        p.type = i % 2 == 0 ? POSITION_TYPE_BUY : POSITION_TYPE_SELL;
        const double k = static_cast<double>((n + i) % 21 - 10) * 10.0 * s.point;
        p.open_price = p.type == POSITION_TYPE_BUY ? s.bid - k : s.ask + k;
        p.magic = KORVEL_MAGIC;
        p.time = server_now - (i + 1) * 600;
        a.positions.push_back(p);
        a.deals.push_back(opening_deal(deal_ticket++, p));
    }
    return a;
}

AccountSetup account_from_json(const std::string& json_text, const Login& login, double now) {
    json doc = json::parse(json_text, nullptr, false);
    if (!doc.is_object())
        refuse("not a JSON object");
    AccountSetup a;
    a.login = login.login;
    a.server = login.server;
    a.seed = static_cast<std::uint64_t>(login.login);
    a.balance = get_or(doc, "balance", DEFAULT_BALANCE);
    a.server_offset = get_or<std::int64_t>(doc, "server_offset", GENERATED_OFFSET);
    a.ticks_move = get_or(doc, "ticks_move", false);
    const std::int64_t start = static_cast<std::int64_t>(std::floor(now)) + a.server_offset;

    if (doc.contains("symbols")) {
        for (const auto& s : object_list(doc, "symbols"))
            a.symbols.push_back(symbol_from(s, a.server_offset));
    } else {
        a.symbols = generated_symbols(a.server_offset);
    }
    for (const auto& p : object_list(doc, "positions"))
        a.positions.push_back(position_from(p, a.symbols, start));
    if (doc.contains("deals")) {
        for (const auto& d : object_list(doc, "deals"))
            a.deals.push_back(deal_from(d));
    } else {
        a.deals.push_back(make_deal(0, start, DEAL_TYPE_BALANCE, DEAL_ENTRY_IN, a.balance));
    }
    number_tickets(a);
    return a;
}

AccountSetup load_account(const std::string& data_dir, const Login& login, double now) {
    const std::string path = winpath::join(data_dir, CONFIG_DIR, ACCOUNT_FILE);
    if (!os::exists(path))
        return generated_account(login, now);
    auto bytes = os::read_file(path);
    if (!bytes)
        refuse("cannot be read");
    return account_from_json(*bytes, login, now);
}

}  // namespace krv::standin
