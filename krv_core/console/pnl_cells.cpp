#include "krv_core/console/pnl_cells.h"

#include <string>

#include "krv_core/text/numbers.h"

namespace krv {

namespace {

const Figure DASH_CELL{DASH, Tone::muted};

std::string status_text(const AccountStatus& st, const char* key) {
    const auto it = st.find(key);
    return it == st.end() ? std::string() : it->second;
}

// A signed figure with two decimals and thousands separators, a gain from zero up.
Figure gain_cell(double v) {
    return {text::format_money(v, text::Sign::always), v >= 0 ? Tone::gain : Tone::loss};
}

}  // namespace

PnlCells pnl_cells(const std::optional<AccountStatus>& st, bool online, bool hidden) {
    if (!online)
        return {DASH_CELL, DASH_CELL, DASH_CELL};
    const AccountStatus empty;
    const AccountStatus& s = st ? *st : empty;
    const std::string day = status_text(s, "day_pnl");
    const std::string balance = status_text(s, "balance");
    const std::string equity = status_text(s, "equity");

    Figure day_cell = DASH_CELL;
    if (!hidden && !day.empty()) {
        const std::optional<double> v = text::parse_number(day);
        day_cell = v ? gain_cell(*v) : Figure{day, Tone::neutral};
    }
    // Equity is shown as the expert writes it, and also inside the weekend window.
    const Figure equity_cell = equity.empty() ? DASH_CELL : Figure{equity, Tone::plain};

    Figure floating_cell = DASH_CELL;
    if (!hidden && !balance.empty() && !equity.empty()) {
        const std::optional<double> b = text::parse_number(balance);
        const std::optional<double> e = text::parse_number(equity);
        if (b && e)
            floating_cell = gain_cell(*e - *b);
    }
    return {day_cell, equity_cell, floating_cell};
}

}  // namespace krv
