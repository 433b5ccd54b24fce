#pragma once
// The reporter expert's channel and the whole-machine risk check built on it. The
// reporter writes MQL5\Files\mt_status.json and takes MQL5\Files\control_command.json;
// a risk controller sums balance, equity and floating P&L over the live reporters,
// keeps the highest total equity ever seen beside the program, and can command every
// live reporter to switch automated trading off and close one magic number.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace krv {

struct Config;

inline constexpr std::string_view REPORTER_JSON = "mt_status.json";
inline constexpr std::string_view REPORTER_CMD = "control_command.json";
inline constexpr std::string_view GLOBAL_PEAK_FILE = "global_peak_equity.txt";

// A reporter whose status file is at most this many seconds old is alive.
inline constexpr double REPORTER_FRESH_SEC = 15.0;
inline constexpr int REPORTER_RETRIES = 3;
inline constexpr double REPORTER_RETRY_DELAY = 0.15;

// The parsed mt_status.json: always a JSON object.
using ReporterStatus = nlohmann::json;

// One enabled ledger row as the risk check sees it. The figures are 0, the lists empty
// and the trading flag absent unless taken from a live reporter's status.
struct RiskTerminal {
    int idx = 0;
    std::string login;
    std::string server;
    bool online = false;
    double balance = 0;
    double equity = 0;
    double float_pl = 0;
    double margin = 0;
    double margin_free = 0;
    nlohmann::json charts = nlohmann::json::array();
    nlohmann::json orders = nlohmann::json::array();
    std::optional<nlohmann::json> algo_trade_allowed;
};

struct GlobalRisk {
    std::map<int, RiskTerminal> terminals;
    double total_balance = 0;
    double total_equity = 0;
    double total_float_pl = 0;
};

struct GlobalRiskSummary {
    double total_balance = 0;
    double total_equity = 0;
    double total_float_pl = 0;
    double peak = 0;
    double current_drawdown = 0;  // a fraction: 0.25 is 25 %
    int online_count = 0;
};

struct GlobalRiskVerdict {
    GlobalRiskSummary summary;
    bool triggered = false;
    std::string reason;  // empty when not triggered
};

// The reporter's status, or absent when the file is missing (at once) or stayed empty,
// unreadable, undecodable or not a JSON object over all tries; a failed try waits delay
// seconds before the next.
std::optional<ReporterStatus> read_reporter(const Config& cfg, int n, int retries = REPORTER_RETRIES,
                                            double delay = REPORTER_RETRY_DELAY);

// True when mt_status.json exists and is at most fresh_sec seconds old.
bool reporter_online(const Config& cfg, int n, double fresh_sec = REPORTER_FRESH_SEC);

// The command text: {"disable_all_autotrade": <flag>, "close_all_by_magic": <flag>,
// "target_magic": <magic or -1>}, on one line without a line end.
std::string _reporter_cmd_text(bool disable_autotrade, std::optional<std::int64_t> close_magic);

// Replaces control_command.json in one step, so the reporter never sees half a command.
// False on any failure, the creation of the files folder included.
bool write_reporter_cmd(const Config& cfg, int n, bool disable_autotrade = false,
                        std::optional<std::int64_t> close_magic = std::nullopt);

// Every enabled ledger row, with figures from the live reporters; the totals sum those.
GlobalRisk collect_global_risk(const Config& cfg, double fresh_sec = REPORTER_FRESH_SEC);

// global_peak_equity.txt in the program's folder.
std::string _global_peak_path();

// The stored peak total equity, or 0 when the file is missing or unreadable.
double get_global_peak();

// Stores the peak; a failure is ignored.
void set_global_peak(double v);

// Sums the live reporters, raises the stored peak when the total equity passed it, and
// judges the floating-P&L floor (first) and the drawdown limit (second), both strictly.
GlobalRiskVerdict evaluate_global_risk(const Config& cfg, std::optional<double> max_day_loss = std::nullopt,
                                       std::optional<double> max_drawdown = std::nullopt,
                                       std::optional<double> peak = std::nullopt);

// Writes the command to every enabled row whose reporter is alive; terminal number ->
// whether its command was written. Rows with a silent reporter get no entry.
std::map<int, bool> trigger_global_risk_action(const Config& cfg, bool disable_autotrade = true,
                                               std::optional<std::int64_t> close_magic = std::nullopt);

}  // namespace krv
