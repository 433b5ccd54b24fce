// The figures the console shows: the three totals cards and the three number cells of a
// table row, with their tones.

#include <gtest/gtest.h>

#include "krv_core/console/pnl_cells.h"
#include "krv_core/console/totals.h"

namespace krv {
namespace {

constexpr Tone PLAIN = Tone::plain;
constexpr Tone MUTED = Tone::muted;
constexpr Tone GAIN = Tone::gain;
constexpr Tone LOSS = Tone::loss;
constexpr Tone NEUTRAL = Tone::neutral;

TEST(ConsoleTotals, TextsAndTones) {
    struct Case {
        Totals sums;
        bool weekend;
        TotalsTexts shown;
    };
    const Case cases[] = {
        {{1234567.891, -1234.5, -0.004},
         false,
         {{"+1,234,567.89", GAIN}, {"-1,234.50", LOSS}, {"-0.00", LOSS}}},
        {{0.0, 12345.6, 0.0}, false, {{"+0.00", GAIN}, {"12,345.60", GAIN}, {"+0.00", GAIN}}},
        {{-0.5, -7.25, 2.5}, false, {{"-0.50", LOSS}, {"-7.25", LOSS}, {"+2.50", GAIN}}},
        // A zero equity total is neither gain nor loss.
        {{0.0, 0.0, 0.0}, false, {{"+0.00", GAIN}, {"0.00", NEUTRAL}, {"+0.00", GAIN}}},
        // Inside the weekend window only the equity total shows.
        {{100.0, 500.0, -3.0}, true, {{"—", MUTED}, {"500.00", GAIN}, {"—", MUTED}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(totals_texts(c.sums, c.weekend), c.shown) << c.shown.equity.text;
}

TEST(ConsoleTotals, FiguresThatAreNotNumbersCountNothing) {
    Totals t;
    t.add(AccountStatus{{"day_pnl", "abc"}, {"equity", "1,000.5"}, {"balance", ""}});
    t.add(AccountStatus{{"day_pnl", " 7 "}, {"equity", "200"}, {"balance", "100"}});
    t.add(std::nullopt);
    EXPECT_EQ(t, (Totals{7.0, 200.0, 100.0}));
}

TEST(ConsolePnlCells, TextsAndTones) {
    struct Case {
        const char* what;
        std::optional<AccountStatus> st;
        bool online;
        bool hidden;
        PnlCells cells;
    };
    const AccountStatus full{{"day_pnl", "10000.5"}, {"balance", "5000"}, {"equity", "5000.10"}};
    const Figure dash{"—", MUTED};
    const Case cases[] = {
        {"offline shows dashes whatever it holds", full, false, false, {dash, dash, dash}},
        {"online", full, true, false, {{{"+10,000.50", GAIN}, {"5000.10", PLAIN}, {"+0.10", GAIN}}}},
        {"hidden: all but equity", full, true, true, {{dash, {"5000.10", PLAIN}, dash}}},
        {"tiny loss", AccountStatus{{"day_pnl", "-0.004"}}, true, false, {{{"-0.00", LOSS}, dash, dash}}},
        {"negative zero", AccountStatus{{"day_pnl", "-0.00"}}, true, false, {{{"-0.00", GAIN}, dash, dash}}},
        {"not a number",
         AccountStatus{{"day_pnl", "1,000.5"}},
         true,
         false,
         {{{"1,000.5", NEUTRAL}, dash, dash}}},
        {"white space around a number",
         AccountStatus{{"day_pnl", " 7 "}, {"equity", "1e3"}, {"balance", "900"}},
         true,
         false,
         {{{"+7.00", GAIN}, {"1e3", PLAIN}, {"+100.00", GAIN}}}},
        {"loss",
         AccountStatus{{"equity", "90"}, {"balance", "100"}},
         true,
         false,
         {{dash, {"90", PLAIN}, {"-10.00", LOSS}}}},
        {"balance missing", AccountStatus{{"equity", "90"}}, true, false, {{dash, {"90", PLAIN}, dash}}},
        {"balance not a number",
         AccountStatus{{"equity", "90"}, {"balance", "n/a"}},
         true,
         false,
         {{dash, {"90", PLAIN}, dash}}},
        {"no status", std::nullopt, true, false, {dash, dash, dash}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pnl_cells(c.st, c.online, c.hidden), c.cells) << c.what;
}

}  // namespace
}  // namespace krv
