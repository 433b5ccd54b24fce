#pragma once
// The three totals over the online accounts (today's P&L, equity, floating P&L) and the
// texts and tones of the cards that show them.

#include <optional>
#include <string_view>

#include "krv_core/base/account_status.h"
#include "krv_core/console/tone.h"

namespace krv {

// A status value as a number; a missing key, and a value that is not a number, count 0,
// so that one odd figure never stops a refresh.
double status_number(const std::optional<AccountStatus>& st, std::string_view key);

struct Totals {
    double day = 0.0;
    double equity = 0.0;
    double flt = 0.0;

    // Adds one online account's figures: day_pnl, equity, and equity - balance.
    void add(const std::optional<AccountStatus>& st);

    bool operator==(const Totals&) const = default;
};

struct TotalsTexts {
    Figure day;
    Figure equity;
    Figure flt;

    bool operator==(const TotalsTexts&) const = default;
};

// Day and floating totals with an explicit sign, gain from zero up; the equity total
// with a sign only when negative, neutral when exactly zero. Inside the weekend window
// the day and floating totals show a muted dash; the equity total always shows.
TotalsTexts totals_texts(const Totals& totals, bool weekend);

}  // namespace krv
