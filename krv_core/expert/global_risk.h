#pragma once
// The whole-machine risk check over the reporters (reporter.h): sums balance, equity and
// floating P&L over the live reporters, keeps the highest total equity ever seen beside
// the program, and can command every live reporter to switch automated trading off and
// close one magic number. No console calls it; it is the core's interface for a risk
// controller. The reporter's chart and order lists pass through as JSON values, hence
// the whole JSON header here.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "krv_core/expert/reporter.h"

namespace krv {

struct Config;

inline constexpr std::string_view GLOBAL_PEAK_FILE = "global_peak_equity.txt";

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

struct [[nodiscard]] GlobalRiskVerdict {
    GlobalRiskSummary summary;
    bool triggered = false;
    std::string reason;  // empty when not triggered
};

// Every enabled ledger row, with figures from the reporters alive at the UNIX time now;
// the totals sum those.
GlobalRisk collect_global_risk(const Config& cfg, double now, double fresh_sec = REPORTER_FRESH_SEC);

// global_peak_equity.txt in the program's folder.
std::string global_peak_path();

// The stored peak total equity, or 0 when the file is missing or unreadable.
double get_global_peak();

// Stores the peak in one step; the status says why it could not.
[[nodiscard]] os::Status set_global_peak(double v);

// Sums the live reporters, raises the stored peak when the total equity passed it, and
// judges the floating-P&L floor (first) and the drawdown limit (second), both strictly.
GlobalRiskVerdict evaluate_global_risk(const Config& cfg, double now,
                                       std::optional<double> max_day_loss = std::nullopt,
                                       std::optional<double> max_drawdown = std::nullopt,
                                       std::optional<double> peak = std::nullopt);

// Writes the command to every enabled row whose reporter is alive; terminal number ->
// whether its command was written. Rows with a silent reporter get no entry.
[[nodiscard]] std::map<int, bool> trigger_global_risk_action(
    const Config& cfg, double now, bool disable_autotrade = true,
    std::optional<std::int64_t> close_magic = std::nullopt);

}  // namespace krv
