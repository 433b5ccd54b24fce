#include "krv_core/expert/global_risk.h"

#include <cmath>
#include <utility>

#include "krv_core/base/winpath.h"
#include "krv_core/os/files.h"
#include "krv_core/records/ledger.h"
#include "krv_core/text/case.h"
#include "krv_core/text/numbers.h"

namespace krv {

namespace {

using Json = nlohmann::json;

// The member of an object; nullptr when the value is no object or lacks it.
const Json* member(const Json& object, const char* key) {
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// A figure of the status: a missing member or one that is not a number counts as 0.
double figure(const Json& object, const char* key) {
    const Json* value = member(object, key);
    return value && value->is_number() ? value->get<double>() : 0.0;
}

void take_status(RiskTerminal& terminal, const ReporterStatus& status) {
    static const Json none = Json::object();
    const Json* account = member(status, "account");
    const Json& figures = account ? *account : none;
    terminal.balance = figure(figures, "balance");
    terminal.equity = figure(figures, "equity");
    terminal.float_pl = figure(figures, "floating_pl");
    terminal.margin = figure(figures, "margin");
    terminal.margin_free = figure(figures, "margin_free");
    if (const Json* charts = member(status, "charts"))
        terminal.charts = *charts;
    if (const Json* orders = member(status, "orders"))
        terminal.orders = *orders;
    if (const Json* flags = member(status, "terminal"))
        if (const Json* algo = member(*flags, "algo_trade_allowed"))
            terminal.algo_trade_allowed = *algo;
}

std::string percent(double fraction) {
    return text::format_fixed2(fraction * 100) + "%";
}

}  // namespace

GlobalRisk collect_global_risk(const Config& cfg, double now, double fresh_sec) {
    GlobalRisk risk;
    for (const Account& row : cfg.accounts) {
        if (!row.enabled)
            continue;
        RiskTerminal terminal;
        terminal.idx = row.term_index;
        terminal.login = row.login;
        terminal.server = row.server;
        // Only a live reporter's figures count, so a silent one is not even read.
        terminal.online = reporter_online(cfg, row.term_index, now, fresh_sec);
        if (terminal.online) {
            if (const auto status = read_reporter(cfg, row.term_index))
                take_status(terminal, *status);
        }
        risk.terminals[row.term_index] = std::move(terminal);
    }
    // Summed over the entries, not the rows: two rows with one number read the same
    // terminal and must not count its money twice.
    for (const auto& [idx, terminal] : risk.terminals) {
        if (!terminal.online)
            continue;
        risk.total_balance += terminal.balance;
        risk.total_equity += terminal.equity;
        risk.total_float_pl += terminal.float_pl;
    }
    return risk;
}

std::string global_peak_path() {
    return winpath::join(app_dir(), GLOBAL_PEAK_FILE);
}

double get_global_peak() {
    const auto bytes = os::read_file(global_peak_path());
    if (!bytes)
        return 0;
    const auto value = text::parse_number(text::trim(*bytes));
    return value && std::isfinite(*value) ? *value : 0;
}

os::Status set_global_peak(double v) {
    return os::write_file_atomic(global_peak_path(), text::format_shortest(v));
}

GlobalRiskVerdict evaluate_global_risk(const Config& cfg, double now, std::optional<double> max_day_loss,
                                       std::optional<double> max_drawdown, std::optional<double> peak) {
    const GlobalRisk risk = collect_global_risk(cfg, now, REPORTER_FRESH_SEC);
    double high = peak ? *peak : get_global_peak();
    if (risk.total_equity > high) {
        high = risk.total_equity;
        // A peak that cannot be stored is found again by the next evaluation, which
        // sees the same equity; the verdict does not depend on the stored copy.
        static_cast<void>(set_global_peak(high));
    }
    GlobalRiskVerdict verdict;
    GlobalRiskSummary& summary = verdict.summary;
    summary.total_balance = risk.total_balance;
    summary.total_equity = risk.total_equity;
    summary.total_float_pl = risk.total_float_pl;
    summary.peak = high;
    summary.current_drawdown = high > 0 ? (high - risk.total_equity) / high : 0.0;
    for (const auto& [idx, terminal] : risk.terminals)
        summary.online_count += terminal.online ? 1 : 0;

    if (max_day_loss && summary.total_float_pl < *max_day_loss) {
        verdict.triggered = true;
        verdict.reason = "整机浮动盈亏 " + text::format_fixed2(summary.total_float_pl) + " 低于阈值 " +
                         text::format_fixed2(*max_day_loss);
    } else if (max_drawdown && summary.current_drawdown > *max_drawdown) {
        verdict.triggered = true;
        verdict.reason =
            "整机回撤 " + percent(summary.current_drawdown) + " 超过阈值 " + percent(*max_drawdown);
    }
    return verdict;
}

std::map<int, bool> trigger_global_risk_action(const Config& cfg, double now, bool disable_autotrade,
                                               std::optional<std::int64_t> close_magic) {
    std::map<int, bool> written;
    for (const Account& row : cfg.accounts) {
        if (row.enabled && reporter_online(cfg, row.term_index, now, REPORTER_FRESH_SEC))
            written[row.term_index] =
                write_reporter_cmd(cfg, row.term_index, disable_autotrade, close_magic).ok();
    }
    return written;
}

}  // namespace krv
