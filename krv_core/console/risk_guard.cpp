#include "krv_core/console/risk_guard.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include <nlohmann/json.hpp>

#include "krv_core/base/winpath.h"
#include "krv_core/console/event_log.h"
#include "krv_core/console/kept_aside.h"
#include "krv_core/expert/command_channel.h"
#include "krv_core/expert/reporter.h"
#include "krv_core/os/files.h"
#include "krv_core/records/ledger.h"
#include "krv_core/text/case.h"
#include "krv_core/text/numbers.h"

namespace krv {

namespace {

using Json = nlohmann::json;

constexpr double MAX_PCT = 100.0;

std::string damaged_problem(std::string_view why) {
    return "整机风控设置文件 " + std::string(RISK_GUARD_FILE) + " " + std::string(why) +
           "，已按默认值（未启用）处理；下次保存前原文件将另存为 " +
           kept_aside_name(std::string(RISK_GUARD_FILE));
}

// What a settings file holds, and whether every member was taken as written.
struct Parsed {
    RiskGuardSettings settings;
    bool whole = true;
};

std::optional<Parsed> parse_settings(std::string_view bytes) {
    const Json doc = Json::parse(bytes, nullptr, false);
    if (!doc.is_object())
        return std::nullopt;
    Parsed parsed;
    RiskGuardSettings& s = parsed.settings;
    bool armed = false;
    for (const auto& [key, value] : doc.items()) {
        if (key == "max_float_loss") {
            if (value.is_number() && std::isfinite(value.get<double>()) && value.get<double>() >= 0)
                s.max_float_loss = value.get<double>();
            else
                parsed.whole = false;
        } else if (key == "max_drawdown_pct") {
            if (value.is_number() && value.get<double>() >= 0 && value.get<double>() <= MAX_PCT)
                s.max_drawdown_pct = value.get<double>();
            else
                parsed.whole = false;
        } else if (key == "close_magic") {
            if (value.is_number_unsigned() &&
                value.get<std::uint64_t>() <=
                    static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                s.close_magic = value.get<std::int64_t>();
            else if (!value.is_null())
                parsed.whole = false;
        } else if (key == "armed") {
            if (value.is_boolean())
                armed = value.get<bool>();
            else
                parsed.whole = false;
        }
    }
    // A file that was not written whole by this program arms nothing: a guard that acts
    // on limits the trader never saw would close positions on a guess.
    s.armed = parsed.whole && armed;
    return parsed;
}

std::string settings_text(const RiskGuardSettings& s) {
    nlohmann::ordered_json doc;
    doc["max_float_loss"] = s.max_float_loss;
    doc["max_drawdown_pct"] = s.max_drawdown_pct;
    doc["close_magic"] = s.close_magic ? nlohmann::ordered_json(*s.close_magic) : nlohmann::ordered_json();
    doc["armed"] = s.armed;
    return doc.dump(2) + "\r\n";
}

// A field's number with a typed minus dropped; absent for anything else, infinity
// included.
std::optional<double> magnitude(std::string_view text) {
    const auto value = text::parse_number(text);
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return std::fabs(*value);
}

// "#3(5003)": the terminal number and the login of its first ledger row.
std::string terminal_name(const Config& cfg, int idx) {
    std::string name = "#" + std::to_string(idx);
    const auto row = std::find_if(cfg.accounts.begin(), cfg.accounts.end(),
                                  [idx](const Account& a) { return a.term_index == idx; });
    if (row != cfg.accounts.end() && !row->login.empty())
        name += "(" + row->login + ")";
    return name;
}

std::string fired_report(const Config& cfg, const RiskGuardCheck& c, const RiskGuardSettings& sent) {
    const GlobalRiskSummary& s = c.summary;
    std::string answered;
    std::string failed;
    for (const auto& [idx, ok] : c.written) {
        std::string& list = ok ? answered : failed;
        list += (list.empty() ? "" : " ") + terminal_name(cfg, idx);
    }
    return "整机风控触发：" + c.reason + "。余额 " + text::format_fixed2(s.total_balance) + "，净值 " +
           text::format_fixed2(s.total_equity) + "，浮动盈亏 " + text::format_fixed2(s.total_float_pl) +
           "，峰值 " + text::format_fixed2(s.peak) + "，回撤 " +
           text::format_fixed2(s.current_drawdown * 100) + "%，在线报告 " + std::to_string(s.online_count) +
           " 个。已发送：关闭自动交易" +
           (sent.close_magic ? "，平仓魔术号 " + std::to_string(*sent.close_magic) : "，不平仓") +
           "。已写入：" + (answered.empty() ? "无" : answered) + "；写入失败：" +
           (failed.empty() ? "无" : failed) + "。风控已自动停用。";
}

// Enabled rows whose reporter has a status file that is no longer fresh: the terminal
// stopped, crashed or its reporter was taken off the chart. A terminal that never ran
// a reporter has no file and is not missed.
std::vector<int> silent_reporters(const Config& cfg, double now) {
    std::vector<int> out;
    for (const Account& a : cfg.accounts) {
        if (!a.enabled || std::find(out.begin(), out.end(), a.term_index) != out.end())
            continue;
        const std::string status = winpath::join(files_dir(cfg, a.term_index), std::string(REPORTER_JSON));
        if (os::exists(status) && !reporter_online(cfg, a.term_index, now))
            out.push_back(a.term_index);
    }
    return out;
}

}  // namespace

std::string risk_guard_path() {
    return winpath::join(app_dir(), RISK_GUARD_FILE);
}

RiskGuardLoad load_risk_guard() {
    const std::string path = risk_guard_path();
    if (!os::exists(path))
        return {};
    const auto bytes = os::read_file(path);
    if (!bytes)
        return {{}, damaged_problem("无法读取（" + bytes.status().message + "）")};
    const auto parsed = parse_settings(*bytes);
    if (!parsed)
        return {{}, damaged_problem("不是有效的设置")};
    if (!parsed->whole)
        return {parsed->settings, damaged_problem("有无效的项")};
    return {parsed->settings, {}};
}

os::Status save_risk_guard(const RiskGuardSettings& settings) {
    const std::string path = risk_guard_path();
    bool unreadable = false;
    if (os::exists(path)) {
        const auto bytes = os::read_file(path);
        const auto parsed = bytes ? parse_settings(*bytes) : std::nullopt;
        // Kept for the trader to look at; the settings are written only once it is.
        unreadable = !parsed || !parsed->whole;
    }
    return save_settings_file(path, settings_text(settings), unreadable);
}

std::optional<double> parse_loss_field(std::string_view text) {
    const std::string_view t = text::trim(text);
    if (t.empty())
        return 0.0;
    return magnitude(t);
}

std::optional<double> parse_drawdown_field(std::string_view text) {
    std::string_view t = text::trim(text);
    if (t.ends_with('%'))
        t = text::trim(t.substr(0, t.size() - 1));
    if (t.empty())
        return 0.0;
    const auto value = magnitude(t);
    if (!value || *value > MAX_PCT)
        return std::nullopt;
    return value;
}

MagicField parse_magic_field(std::string_view text) {
    const std::string_view t = text::trim(text);
    if (t.empty())
        return {true, std::nullopt};
    const auto value = text::parse_int(t);
    if (!value || *value < 0)
        return {};
    return {true, static_cast<std::int64_t>(*value)};
}

std::string silent_text(const std::vector<int>& silent) {
    if (silent.empty())
        return {};
    std::string names;
    for (const int idx : silent)
        names += (names.empty() ? "MT5-" : "、MT5-") + std::to_string(idx);
    return "回撤暂不判定：" + names +
           " 的报告已停止更新，其净值不在合计中；不再使用的终端请按「峰值重置为当前净值」";
}

RiskGuard::RiskGuard() : own_events_(std::make_unique<EventRecorder>()) {
    events_ = own_events_.get();
    load_settings();
}

RiskGuard::RiskGuard(EventRecorder& events) : events_(&events) {
    load_settings();
}

void RiskGuard::load_settings() {
    RiskGuardLoad loaded = load_risk_guard();
    settings_ = loaded.settings;
    load_problem_ = std::move(loaded.problem);
}

os::Status RiskGuard::update(const RiskGuardSettings& settings) {
    settings_ = settings;
    return save_risk_guard(settings_);
}

std::string RiskGuard::receipt_if_due(const Config& cfg, double now) {
    // A clock set back makes the firing look younger: it waits from now on.
    if (pending_ && now < pending_->fired_at)
        pending_->fired_at = now;
    if (!pending_ || now - pending_->fired_at < RISK_RECEIPT_WAIT)
        return {};
    std::string taken;
    std::string lying;
    for (const int idx : pending_->sent) {
        const bool left = os::exists(winpath::join(files_dir(cfg, idx), std::string(REPORTER_CMD)));
        std::string& list = left ? lying : taken;
        list += (list.empty() ? "" : " ") + terminal_name(cfg, idx);
    }
    pending_.reset();
    return "整机风控回执：已取走命令：" + (taken.empty() ? std::string("无") : taken) + "；仍未取走：" +
           (lying.empty() ? std::string("无") : lying) + "。";
}

RiskGuardCheck RiskGuard::check(const Config& cfg, double now) {
    std::optional<double> floor;
    if (settings_.max_float_loss > 0) {
        // The core's floor is strict; the guard's holds at the floor itself, so it asks
        // for the next value above it: a total below that is at or below the floor.
        floor = std::nextafter(-settings_.max_float_loss, 0.0);
    }
    std::optional<double> drawdown;
    if (settings_.max_drawdown_pct > 0)
        drawdown = settings_.max_drawdown_pct / 100.0;

    // Evaluated also while disarmed: the panel shows the figures and the peak follows
    // the equity either way.
    GlobalRiskVerdict verdict = evaluate_global_risk(cfg, now, floor, drawdown);
    RiskGuardCheck c;
    c.receipt = receipt_if_due(cfg, now);
    if (!c.receipt.empty())
        if (const os::Status logged =
                events_->record({now, MachineEventKind::GuardReceipt, 0, c.receipt, {}});
            !logged)
            c.problem = "风控日志未能写入：" + logged.message;
    c.summary = verdict.summary;
    c.crossed = verdict.triggered;
    c.reason = std::move(verdict.reason);
    c.silent = silent_reporters(cfg, now);
    const bool floor_crossed = floor && c.summary.total_float_pl < *floor;
    if (c.crossed && !floor_crossed && !c.silent.empty()) {
        // Only the drawdown is crossed, and part of the equity is missing from it.
        c.crossed = false;
        c.reason.clear();
    }
    if (!c.crossed || !settings_.armed)
        return c;
    if (c.summary.online_count == 0) {
        // Nobody to command: acting now would only disarm the guard and log a success.
        c.held = true;
        return c;
    }

    const RiskGuardSettings sent = settings_;
    c.written = trigger_global_risk_action(cfg, now, true, sent.close_magic);
    c.fired = true;
    pending_ = Pending{now, {}};
    for (const auto& [idx, ok] : c.written)
        if (ok)
            pending_->sent.push_back(idx);

    RiskGuardSettings disarmed = settings_;
    disarmed.armed = false;
    // Disarmed for this session even when the save fails, so that it acts only once.
    const os::Status saved = update(disarmed);
    c.report = fired_report(cfg, c, sent);
    if (!saved) {
        const std::string unsaved = "停用状态未能保存：" + saved.message;
        c.problem += (c.problem.empty() ? "" : "；") + unsaved;
        c.report += unsaved;
    }
    const os::Status logged = events_->record({now, MachineEventKind::GuardFired, 0, c.report, {}});
    if (!logged)
        c.problem += (c.problem.empty() ? "" : "；") + std::string("风控日志未能写入：") + logged.message;
    return c;
}

}  // namespace krv
