#include "krv_core/console/loss_alarm.h"

#include <algorithm>
#include <cmath>

#include "krv_core/base/winpath.h"
#include "krv_core/console/weekend.h"
#include "krv_core/os/files.h"
#include "krv_core/os/system.h"
#include "krv_core/text/case.h"
#include "krv_core/text/encoding.h"
#include "krv_core/text/numbers.h"

namespace krv {

namespace {

// The full-width sign and point an input method gives along with full-width digits;
// the digits themselves the number reader takes as they are.
constexpr char32_t FULLWIDTH_PLUS = 0xFF0B;
constexpr char32_t FULLWIDTH_MINUS = 0xFF0D;
constexpr char32_t FULLWIDTH_POINT = 0xFF0E;

// The text with the full-width sign and point made ASCII. Bytes that are no UTF-8 stay
// as they are; the number reader refuses them.
std::string ascii_signs(std::string_view s) {
    std::string out;
    std::size_t pos = 0;
    while (pos < s.size()) {
        const std::size_t start = pos;
        const std::optional<char32_t> cp = text::next_code_point(s, pos);
        if (cp == FULLWIDTH_PLUS)
            out.push_back('+');
        else if (cp == FULLWIDTH_MINUS)
            out.push_back('-');
        else if (cp == FULLWIDTH_POINT)
            out.push_back('.');
        else
            out.append(s.substr(start, pos - start));
    }
    return out;
}

// A figure of the status: 0 when the key is missing or its value empty, absent when
// the value is there but no finite number.
std::optional<double> figure(const AccountStatus& st, const std::string& key) {
    const auto it = st.find(key);
    if (it == st.end() || text::trim(it->second).empty())
        return 0.0;
    const std::optional<double> value = text::parse_number(it->second);
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return value;
}

// The status a check goes by: the last refresh's while it is recent enough (an absent
// one counts as empty), else a fresh reading.
AccountStatus status_for(const LossSources& src, int idx, double now) {
    if (const CachedStatus* cached = src.cache.recent(idx, now))
        return cached->status.value_or(AccountStatus{});
    if (!src.read_status)
        return {};
    return src.read_status(idx).value_or(AccountStatus{});
}

}  // namespace

std::string risk_pct_path() {
    return winpath::join(os::app_dir(), std::string(RISK_PCT_FILE));
}

std::string load_risk_pct() {
    const os::Outcome<std::string> read = os::read_file(risk_pct_path());
    if (!read)
        return std::string(DEFAULT_RISK_PCT);
    const std::string_view text = text::trim(*read);
    return text.empty() ? std::string(DEFAULT_RISK_PCT) : std::string(text);
}

os::Status save_risk_pct(std::string_view text) {
    return os::write_file_atomic(risk_pct_path(), text);
}

double risk_threshold(std::string_view text) {
    const std::optional<double> value = text::parse_number(ascii_signs(text));
    return value ? std::fabs(*value) : 0.0;
}

namespace {

// Every account a check can judge: a positive balance and figures that are numbers.
std::vector<AccountLoss> account_losses(const LossSources& src, double now) {
    std::vector<AccountLoss> out;
    for (const Account& acc : src.rows) {
        const AccountStatus st = status_for(src, acc.term_index, now);
        const std::optional<double> balance = figure(st, "balance");
        const std::optional<double> pnl = figure(st, "pnl");
        const std::optional<double> day_pnl = figure(st, "day_pnl");
        if (!balance || !pnl || !day_pnl || !(*balance > 0.0))
            continue;
        const double result = *day_pnl + *pnl;
        out.push_back({acc.term_index, acc.login, result / *balance * 100.0, -result});
    }
    return out;
}

LossFigures figures_of(const std::vector<AccountLoss>& losses) {
    LossFigures worst;
    for (const AccountLoss& a : losses) {
        worst.worst_pct = std::min(worst.worst_pct, a.pct);
        worst.worst_loss = std::max(worst.worst_loss, a.loss);
    }
    return worst;
}

std::vector<AccountLoss> crossing_of(std::vector<AccountLoss> losses, double threshold) {
    std::erase_if(losses, [&](const AccountLoss& a) { return !(a.pct <= -threshold); });
    std::stable_sort(losses.begin(), losses.end(),
                     [](const AccountLoss& a, const AccountLoss& b) { return a.pct < b.pct; });
    return losses;
}

}  // namespace

LossFigures worst_losses(const LossSources& src, double now) {
    return figures_of(account_losses(src, now));
}

std::vector<AccountLoss> crossing_accounts(const LossSources& src, double now, double threshold) {
    return crossing_of(account_losses(src, now), threshold);
}

bool loss_condition(double threshold, const LossFigures& figures, double acked_worst) {
    return threshold > 0.0 && figures.worst_pct <= -threshold && figures.worst_loss >= RISK_MIN_LOSS &&
           figures.worst_pct < acked_worst;
}

bool LossAlarm::check(double now, const LossSources& src) {
    // An alarm that is on stays on whatever the figures say, so there is nothing to read.
    if (alarming_ || in_weekend_window(now) || now < cooldown_until_)
        return false;
    const double threshold = risk_threshold(load_risk_pct());
    // A silenced alarm need not read any terminal.
    if (!(threshold > 0.0))
        return false;
    // One reading of every account for the condition and for the names it reports.
    std::vector<AccountLoss> losses = account_losses(src, now);
    if (!loss_condition(threshold, figures_of(losses), acked_worst_))
        return false;
    alarming_ = true;
    crossing_ = crossing_of(std::move(losses), threshold);
    raised_threshold_ = threshold;
    return true;
}

bool LossAlarm::acknowledge(double now, const LossSources& src) {
    if (!alarming_)
        return false;
    acked_worst_ = std::min(acked_worst_, worst_losses(src, now).worst_pct);
    alarming_ = false;
    crossing_.clear();
    cooldown_until_ = now + RISK_COOLDOWN;
    return true;
}

LossAlarm::State LossAlarm::state(double now) const {
    if (alarming_)
        return State::alarming;
    return now < cooldown_until_ ? State::cooling_down : State::quiet;
}

}  // namespace krv
