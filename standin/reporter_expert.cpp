#include "standin/reporter_expert.h"

#include <nlohmann/json.hpp>

#include "krv_core/base/terminal_files.h"
#include "krv_core/base/winpath.h"
#include "krv_core/expert/reporter.h"
#include "krv_core/os/files.h"

namespace krv::standin {

namespace {

using nlohmann::json;
using nlohmann::ordered_json;

constexpr double ROUND_PERIOD = 2.0;
constexpr std::string_view SOURCE = "krv_reporter";

std::string chart_stem(const std::string& file) {
    return file.size() > CHART_EXT.size() ? file.substr(0, file.size() - CHART_EXT.size()) : file;
}

}  // namespace

ReporterExpert::ReporterExpert(ExpertContext context) : ctx_(std::move(context)) {}

void ReporterExpert::step(double now) {
    if (now < next_round_)
        return;
    next_round_ = now + ROUND_PERIOD;
    take_command();
    write_status();
}

void ReporterExpert::take_command() {
    const std::string path = winpath::join(ctx_.files_dir, REPORTER_CMD);
    auto bytes = os::read_file(path);
    if (!bytes)
        return;
    json cmd = json::parse(*bytes, nullptr, false);
    if (!cmd.is_object()) {
        ctx_.log.write(SOURCE, "control command refused: " + *bytes);
        ctx_.log.write_failure(SOURCE, "cannot remove the control command", os::remove_file(path));
        return;
    }
    Account& account = ctx_.account;
    if (cmd.value("close_all_by_magic", false)) {
        const std::int64_t magic = cmd.value("target_magic", std::int64_t{-1});
        const int n = account.close_where([magic](const OpenPosition& p) { return p.magic == magic; });
        ctx_.log.write(SOURCE,
                       "closed " + std::to_string(n) + " positions of magic " + std::to_string(magic));
    }
    if (cmd.value("disable_all_autotrade", false)) {
        account.set_trade_allowed(false);
        ctx_.log.write(SOURCE, "automated trading switched off");
    }
    // A command left behind is carried out again next round; closing and switching off
    // twice changes nothing.
    ctx_.log.write_failure(SOURCE, "cannot remove the control command", os::remove_file(path));
}

std::string ReporterExpert::status_json() const {
    const Account& account = ctx_.account;
    const AccountInfo info = account.info();
    ordered_json charts = ordered_json::array();
    for (const auto& c : ctx_.charts)
        charts.push_back({{"chart", chart_stem(c.file)}, {"symbol", c.symbol}, {"expert", c.expert}});
    ordered_json orders = ordered_json::array();
    for (const auto& p : account.positions()) {
        orders.push_back({{"ticket", p.ticket},
                          {"symbol", p.symbol},
                          {"type", p.type == POSITION_TYPE_BUY ? "buy" : "sell"},
                          {"volume", p.volume},
                          {"price_open", p.open_price},
                          {"profit", p.profit},
                          {"magic", p.magic}});
    }
    ordered_json status = {
        {"time", account.server_time()},
        {"account",
         {{"login", info.login},
          {"server", account.server()},
          {"balance", info.balance},
          {"equity", round_cents(info.equity)},
          {"floating_pl", round_cents(info.profit)},
          {"margin", account.margin()},
          {"margin_free", round_cents(account.margin_free())}}},
        {"terminal", {{"algo_trade_allowed", account.trade_allowed()}, {"connected", true}}},
        {"charts", charts},
        {"orders", orders},
    };
    return status.dump();
}

void ReporterExpert::write_status() {
    const std::string path = winpath::join(ctx_.files_dir, REPORTER_JSON);
    const std::string tmp = path + ".tmp";
    if (!os::write_file(tmp, status_json()))
        return;
    // Either step may meet the file held by a reader; the rename then finds the old file
    // still there and refuses, and the next round tries again.
    static_cast<void>(os::remove_file(path));
    static_cast<void>(os::rename_path(tmp, path, false));
}

}  // namespace krv::standin
