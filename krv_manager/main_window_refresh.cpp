// Keeping the window's picture of the machine current: the ledger follows a fresh scan
// (synchronisation), and every refresh reads the experts, the online state and the
// account figures, fills the totals and rebuilds or updates the views.

#include <algorithm>
#include <cmath>
#include <exception>
#include <string_view>

#include <QLabel>
#include <QStringList>

#include "krv_core/expert/chart_experts.h"
#include "krv_core/expert/placement.h"
#include "krv_core/records/registry.h"
#include "krv_core/discovery/scan.h"
#include "krv_core/text/case.h"
#include "krv_core/text/numbers.h"
#include "krv_manager/main_window.h"
#include "krv_manager/prompt.h"
#include "krv_manager/stat_box.h"
#include "krv_manager/theme.h"

namespace krv {

namespace {

// The console's word for an expert proven running by one of the status files.
constexpr std::string_view EA_SRC_STATUS = "status";

// A status value as a number; a missing key, and a value that is not a number, count 0.
double _status_number(const std::optional<AccountStatus>& st, const char* key) {
    if (!st)
        return 0.0;
    const auto it = st->find(key);
    if (it == st->end())
        return 0.0;
    return text::parse_number(it->second).value_or(0.0);
}

QString _qs(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

}  // namespace

void MainWindow::_sync_terminals() {
    TermIndexMap map = load_term_indexes();
    const std::vector<ScannedTerminal> scanned = scan_terminals(&cfg);

    // The old rows by folder; of two rows with the same folder the later one counts.
    std::map<std::string, const Account*> old_rows;
    for (const Account& acc : cfg.accounts) {
        if (!acc.term_dir.empty())
            old_rows[norm_key(acc.term_dir)] = &acc;
    }

    std::set<std::string> handled;
    std::vector<Account> rows;
    for (const ScannedTerminal& found : scanned) {
        const std::string key = norm_key(found.dir);
        if (!handled.insert(key).second)
            continue;
        int number = 0;
        if (const int* known = map.find(key)) {
            number = *known;
        } else {
            // Entered at once, so that later terminals of this pass see the number taken.
            number = index_for_dir(found.dir, map);
            map.set(key, number);
        }

        Account acc;
        acc.term_dir = found.dir;
        acc.term_exe = found.exe;
        acc.portable = found.kind == KIND_PORTABLE;
        acc.term_index = number;
        if (found.login)
            acc.login = *found.login;
        if (found.server)
            acc.server = *found.server;
        if (const auto old = old_rows.find(key); old != old_rows.end()) {
            acc.password = old->second->password;
            acc.name = old->second->name;
            acc.symbol = old->second->symbol;
            if (!found.login)
                acc.login = old->second->login;
        }
        rows.push_back(std::move(acc));

        // A terminal that refuses the expert file is still managed.
        try {
            deploy_ex5_to_terminal(found.dir);
        } catch (const std::exception&) {
        }
    }

    std::stable_sort(rows.begin(), rows.end(),
                     [](const Account& a, const Account& b) { return a.term_index < b.term_index; });
    cfg.accounts = std::move(rows);
    save_term_indexes(map);
    cfg.save();
}

void MainWindow::load_terminals() {
    _sync_terminals();
    refresh();
    Prompt::instance().information(
        this, QStringLiteral("加载终端"),
        QStringLiteral("已重新扫描本机所有 MT5 终端\n当前共 %1 个，在线状态已刷新").arg(cfg.accounts.size()));
}

void MainWindow::_detect_experts(double now) {
    _ea_last_scan = now;
    for (const Account& acc : cfg.accounts) {
        const int t = acc.term_index;
        try {
            const EaDetection found = detect_running_ea(cfg, t);
            if (!found.name) {
                _ea_cache[t] = {};
                _ea_src[t] = std::nullopt;
            } else if (found.source == SRC_FOLDER) {
                _ea_cache[t] = {*found.name};
                _ea_src[t] = std::string(SRC_FOLDER);
            } else if (found.source == SRC_CHART) {
                std::vector<std::string> names = read_ea_names(cfg, t);
                if (names.empty())
                    names = {*found.name};
                _ea_cache[t] = std::move(names);
                _ea_src[t] = std::string(SRC_CHART);
            } else {
                _ea_cache[t] = {*found.name};
                _ea_src[t] = std::string(EA_SRC_STATUS);
            }
        } catch (const std::exception&) {
            _ea_cache[t] = {};
            _ea_src[t] = std::nullopt;
        }
    }
}

void MainWindow::refresh() {
    const double now = _now();
    if (now - _ea_last_scan > EA_SCAN_INTERVAL)
        _detect_experts(now);
    const std::set<int> checked = _checked_indices();
    _run_map = running_map(cfg);

    std::vector<RefreshRow> rows;
    double day_total = 0.0, equity_total = 0.0, floating_total = 0.0;
    bool ledger_changed = false;
    for (Account& acc : cfg.accounts) {
        const int t = acc.term_index;
        std::optional<AccountStatus> st = read_status(cfg, t);
        _st_cache[t] = {now, st};
        const auto run = _run_map.find(t);
        const bool online = run != _run_map.end() && run->second;

        if (st) {
            const auto login = st->find("login");
            if (login != st->end() && !login->second.empty() && acc.login.empty()) {
                acc.login = login->second;
                if (acc.term_dir.empty())
                    acc.term_dir = term_dir_path(cfg, t);
                ledger_changed = true;
            }
        }

        const double pnl = _status_number(st, "pnl");
        const double equity = _status_number(st, "equity");
        if (online) {
            day_total += _status_number(st, "day_pnl");
            equity_total += equity;
            floating_total += equity - _status_number(st, "balance");
        }
        rows.push_back({t, acc, std::move(st), online, pnl, equity});
    }
    if (ledger_changed)
        cfg.save();
    std::stable_sort(rows.begin(), rows.end(),
                     [](const RefreshRow& a, const RefreshRow& b) { return a.idx < b.idx; });

    const bool weekend = _in_weekend_window(now);
    const Totals totals = _totals_texts(day_total, equity_total, floating_total, weekend);
    statbox->set_vals(totals.day, totals.equity, totals.flt, totals.day_color, totals.eq_color,
                      totals.flt_color);

    ChangeSig sig = _change_sig(rows, weekend);
    if (!_last_sig || *_last_sig != sig) {
        _last_sig = std::move(sig);
        _rebuild_tree(rows, checked);
        _rebuild_mgmt(rows, checked, weekend);
    } else {
        _update_mgmt_values(rows, weekend);
    }

    const auto online_count =
        std::count_if(rows.begin(), rows.end(), [](const RefreshRow& r) { return r.online; });
    lbl_count->setText(QStringLiteral("账户 %1 个 | 在线 %2 | 选中 %3")
                           .arg(cfg.accounts.size())
                           .arg(online_count)
                           .arg(checked.size()));
}

Totals MainWindow::_totals_texts(double day, double equity, double flt, bool weekend) {
    auto gain_color = [](double v) { return QString::fromLatin1(v >= 0 ? GREEN : RED); };
    Totals t;
    t.equity = _qs(text::format_money(equity, text::Sign::negative_only));
    t.eq_color = QString::fromLatin1(equity > 0 ? GREEN : equity < 0 ? RED : FG);
    if (weekend) {
        t.day = t.flt = QStringLiteral("—");
        t.day_color = t.flt_color = QString::fromLatin1(FG2);
    } else {
        t.day = _qs(text::format_money(day, text::Sign::always));
        t.flt = _qs(text::format_money(flt, text::Sign::always));
        t.day_color = gain_color(day);
        t.flt_color = gain_color(flt);
    }
    return t;
}

ChangeSig MainWindow::_change_sig(const std::vector<RefreshRow>& rows, bool weekend) const {
    ChangeSig sig{weekend, {}};
    for (const RefreshRow& r : rows) {
        SigRow s;
        s.idx = r.idx;
        s.login = r.acc.login;
        if (const auto eas = _ea_cache.find(r.idx); eas != _ea_cache.end())
            s.eas = eas->second;
        if (const auto src = _ea_src.find(r.idx); src != _ea_src.end())
            s.src = src->second;
        s.online = r.online;
        if (r.st) {
            const auto paused = r.st->find("paused");
            s.paused = paused != r.st->end() && paused->second == "1";
        }
        sig.rows.push_back(std::move(s));
    }
    return sig;
}

QString MainWindow::_ea_text(int idx) const {
    QStringList names;
    if (const auto eas = _ea_cache.find(idx); eas != _ea_cache.end()) {
        for (const std::string& name : eas->second) {
            if (!name.empty())
                names << QString::fromStdString(name);
        }
    }
    QString text = names.isEmpty() ? QStringLiteral("未挂载") : names.join(QStringLiteral("、"));
    const auto src = _ea_src.find(idx);
    // The name was only found among the terminal's expert files, not seen running.
    if (src != _ea_src.end() && src->second == SRC_FOLDER)
        text += QStringLiteral("（未确认运行）");
    return text;
}

QString MainWindow::_broker_name(const std::string& server) {
    const std::string_view s = text::trim(server);
    if (s.empty())
        return {};
    const std::string lower = text::to_lower(s);
    if (lower.find("doo") != std::string::npos || lower.find("dprime") != std::string::npos)
        return QStringLiteral("德璞");
    if (lower.find("exness") != std::string::npos)
        return QStringLiteral("Exness");
    return _qs(s.substr(0, s.find('-')));
}

bool MainWindow::_in_weekend_window(double now) {
    // The window follows the broker's week at UTC+8, which has no daylight saving.
    constexpr double OFFSET = 8 * 3600.0;
    constexpr double DAY = 86400.0;
    const double local = now + OFFSET;
    const double days = std::floor(local / DAY);
    // 1970-01-01 was a Thursday: Monday is 0, Saturday 5, Sunday 6.
    const int weekday = static_cast<int>(std::fmod(days + 3.0, 7.0) + 7.0) % 7;
    const int hour = static_cast<int>(std::floor((local - days * DAY) / 3600.0));
    return (weekday == 5 && hour >= 8) || weekday == 6;
}

bool MainWindow::_in_weekend_window() const {
    return _in_weekend_window(_now());
}

bool MainWindow::_hide_pnl(const std::optional<AccountStatus>& /*st*/) const {
    return _in_weekend_window();
}

}  // namespace krv
