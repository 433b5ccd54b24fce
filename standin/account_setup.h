#pragma once
// What the simulated account of a login holds at start.
//
// Without a Config\standin_account.json the account is generated from the login, so
// tests can predict it (n = the login):
//   - balance 10000 + 1000 * (n % 10); server clock UTC+2 (offset 7200); ticks move;
//   - symbols EURUSD, GBPUSD, XAUUSD, AUDUSD, all with ticks;
//   - 2 + n % 3 open positions; position i (from 0) on symbol i % 4, a buy when i is
//     even and a sell when odd, 0.01 * (i + 1) lots, ticket 1001 + i, opened by the
//     Korvel expert (KORVEL_MAGIC);
//   - history: a balance deal (the deposit), 1 + n % 3 closed trades (an opening and a
//     closing deal each, days ago) and the opening deal of every open position.
//
// The file form (every member optional):
//   {"balance": 5000.0,            // default 10000
//    "server_offset": 10800,       // default 7200
//    "ticks_move": true,           // default false: prices stay as given
//    "symbols": [{"name": "EURUSD", "bid": 1.1, "ask": 1.1002, "contract_size": 100000,
//                 "point": 0.00001, "tick": true, "time_offset": 10800}],
//    "positions": [{"ticket": 11, "symbol": "EURUSD", "volume": 0.1, "type": "buy",
//                   "open_price": 1.09, "magic": 0, "time": 1700000000}],
//    "deals": [{"ticket": 1, "time": 1700000000, "type": "balance", "entry": "in",
//               "profit": 5000, "commission": 0, "swap": 0}]}
// Without "symbols" the four generated symbols are used (at rest unless ticks_move);
// a symbol's "time_offset" defaults to "server_offset", "contract_size" to 100000,
// "point" to 0.00001. Types are "buy"/"sell"/"balance" (or the terminal's numbers),
// entries "in"/"out"/"inout"/"out_by"; "magic" defaults to KORVEL_MAGIC and a
// position's "time" to the start. Without "deals" the history is one balance deal of
// the balance. A file that does not parse or names an unknown symbol is refused.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "standin/account.h"
#include "standin/login.h"

namespace krv::standin {

// The magic number of the Korvel expert's own positions (its basket).
inline constexpr std::int64_t KORVEL_MAGIC = 20240917;

class AccountFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

AccountSetup generated_account(const Login& login, double now);

// The account from the file's text; throws AccountFileError with the reason.
AccountSetup account_from_json(const std::string& json_text, const Login& login, double now);

// The account of the data folder: from its Config\standin_account.json when there is
// one, else generated. Throws AccountFileError for a file that is refused.
AccountSetup load_account(const std::string& data_dir, const Login& login, double now);

}  // namespace krv::standin
