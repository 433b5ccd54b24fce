#include "krv_core/console/totals.h"

#include <string>

#include "krv_core/text/numbers.h"

namespace krv {

namespace {

Figure signed_figure(double v) {
    return {text::format_money(v, text::Sign::always), v >= 0 ? Tone::gain : Tone::loss};
}

}  // namespace

double status_number(const std::optional<AccountStatus>& st, std::string_view key) {
    if (!st)
        return 0.0;
    const auto it = st->find(std::string(key));
    if (it == st->end())
        return 0.0;
    return text::parse_number(it->second).value_or(0.0);
}

void Totals::add(const std::optional<AccountStatus>& st) {
    const double account_equity = status_number(st, "equity");
    day += status_number(st, "day_pnl");
    equity += account_equity;
    flt += account_equity - status_number(st, "balance");
}

TotalsTexts totals_texts(const Totals& totals, bool weekend) {
    TotalsTexts t;
    t.equity = {text::format_money(totals.equity, text::Sign::negative_only), totals.equity > 0 ? Tone::gain
                                                                              : totals.equity < 0
                                                                                  ? Tone::loss
                                                                                  : Tone::neutral};
    if (weekend) {
        t.day = t.flt = {DASH, Tone::muted};
    } else {
        t.day = signed_figure(totals.day);
        t.flt = signed_figure(totals.flt);
    }
    return t;
}

}  // namespace krv
