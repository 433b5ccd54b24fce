#pragma once
// The account ledger: one row per managed terminal, kept in config.json beside the
// program. The console owns the one Config; core operations change rows in place and
// never save.

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "krv_core/os/status.h"

namespace krv {

inline constexpr std::string_view APP_NAME = "KorvelMT5多开管理器";
inline constexpr std::string_view CONFIG_FILE = "config.json";
inline constexpr std::string_view DEFAULT_TERM_ROOT = "D:\\";

// Field defaults of a row.
inline constexpr std::string_view DEFAULT_SERVER = "DooTechnology-Demo";
inline constexpr std::string_view DEFAULT_SYMBOL = "XAUUSD.c";

struct Account {
    std::string name;
    std::string login;     // always text; a number in the file becomes its decimal text
    std::string password;  // plain in memory, protected in the file
    std::string server{DEFAULT_SERVER};
    std::string symbol{DEFAULT_SYMBOL};
    std::string term_dir;
    std::string term_exe;
    bool portable = true;
    int term_index = 0;  // the fixed terminal number; 0 = not yet numbered
    bool enabled = true;

    Account() = default;

    // A row from its map form; each missing member takes its default. Throws
    // std::invalid_argument when the value is not an object.
    static Account from_dict(const nlohmann::ordered_json& d);

    // The row's map form, the ten fields in file order, password as in memory.
    nlohmann::ordered_json to_dict() const;

    bool operator==(const Account&) const = default;
};

struct Config {
    std::string term_root{DEFAULT_TERM_ROOT};
    std::vector<Account> accounts;
    int term_width = 512;
    int term_height = 456;
    std::string layout = "grid";
    std::string tree_header;
    std::string mgmt_header;
    int header_ver = 0;

    // A ledger with all defaults, filled from config.json at once.
    Config();

    // A ledger with all defaults, the disk left alone.
    struct NoLoad {};
    explicit Config(NoLoad) {}

    // Fills the ledger from config.json. A damaged file prints
    // "配置读取失败: {error}" and keeps what was read before the failure.
    void load();

    // Writes the ledger to config.json through a temporary file, so that a failure
    // half-way leaves the old file whole. A refused write (Err::access_denied, the file
    // read-only) changes nothing; the console drops that failure without a word, any
    // other it may report.
    [[nodiscard]] os::Status save() const;
};

// The folder that holds the program (home of config.json and terminals.ini).
std::string app_dir();

// The path of config.json.
std::string config_path();

// A root folder on a drive that exists, else "C:\".
std::string valid_term_root(std::string_view root);

// The first row with the number, or nullptr.
Account* acct_by_index(Config& cfg, int idx);
const Account* acct_by_index(const Config& cfg, int idx);

// <term_root>\MT5-<idx>: the folder of the portable terminal the manager makes with
// that number.
std::string portable_dir(const Config& cfg, int idx);

// The terminal's data folder: the row's term_dir, or <term_root>\MT5-<idx>.
std::string term_dir_path(const Config& cfg, int idx);

// The terminal's program file: the row's term_exe, or term_dir_path joined with terminal64.exe.
std::string term_exe(const Config& cfg, int idx);

}  // namespace krv
