// The texts of the account-detail dialog: its title and the status grid, with absent
// statuses, missing and empty values, the weekend window and the pause flag.

#include <gtest/gtest.h>

#include "krv_core/console/detail_texts.h"

namespace krv {
namespace {

Account row(const std::string& name, const std::string& login) {
    Account a;
    a.name = name;
    a.login = login;
    return a;
}

// The grid's values in reading order: row by row, left pair then right pair.
std::vector<std::string> values(const DetailGrid& g) {
    std::vector<std::string> v;
    for (const auto& r : g) {
        for (const DetailField& f : r)
            v.push_back(f.value);
    }
    return v;
}

TEST(DetailTexts, TitleNamesTheRowOrItsLogin) {
    struct Case {
        const char* name;
        const char* login;
        int idx;
        const char* title;
    };
    const Case cases[] = {
        {"黄金一号", "5001", 2, "账户详情 - 黄金一号 (MT5-2)"},
        {"", "5004", 4, "账户详情 - 5004 (MT5-4)"},
        {"", "", 7, "账户详情 -  (MT5-7)"},
        {"Alpha", "", 12, "账户详情 - Alpha (MT5-12)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(detail_title(row(c.name, c.login), c.idx), c.title) << c.title;
}

TEST(DetailTexts, NamesStandInTheirGridPlaces) {
    const DetailGrid g = detail_grid(row("", "1"), std::nullopt, false);
    const char* names[4][2] = {
        {"账号", "余额"}, {"净值", "浮动盈亏"}, {"今日实现", "篮子单数"}, {"方向", "暂停中"}};
    for (std::size_t r = 0; r < 4; ++r) {
        for (std::size_t c = 0; c < 2; ++c)
            EXPECT_EQ(g[r][c].name, names[r][c]) << r << "," << c;
    }
}

TEST(DetailTexts, ValuesFromTheRowAndTheStatus) {
    const AccountStatus full{{"login", "9999"},  {"balance", "10000.00"}, {"equity", "9876.5"},
                             {"pnl", "-123.50"}, {"day_pnl", "+45.00"},   {"basket", "3"},
                             {"dir", "long"},    {"paused", "1"}};
    const AccountStatus partial{{"balance", ""}, {"equity", "800"}, {"dir", "short"}, {"paused", "0"}};
    struct Case {
        const char* what;
        std::optional<AccountStatus> st;
        bool weekend;
        std::vector<std::string> values;  // login, balance, equity, pnl, day, basket, dir, paused
    };
    const Case cases[] = {
        {"a full status on a weekday, the login from the row",
         full,
         false,
         {"1001", "10000.00", "9876.5", "-123.50", "+45.00", "3", "long", "是"}},
        {"the weekend hides only the two P&L figures",
         full,
         true,
         {"1001", "10000.00", "9876.5", "—", "—", "3", "long", "是"}},
        {"no status at all", std::nullopt, false, {"1001", "—", "—", "—", "—", "—", "—", "否"}},
        {"an empty status", AccountStatus{}, true, {"1001", "—", "—", "—", "—", "—", "—", "否"}},
        {"missing and empty values", partial, false, {"1001", "—", "800", "—", "—", "—", "short", "否"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(values(detail_grid(row("Gold", "1001"), c.st, c.weekend)), c.values) << c.what;
}

TEST(DetailTexts, PausedOnlyForExactlyOne) {
    struct Case {
        std::optional<std::string> paused;
        const char* shown;
    };
    const Case cases[] = {{"1", "是"},    {"0", "否"}, {" 1", "否"},        {"1 ", "否"},
                          {"true", "否"}, {"", "否"},  {std::nullopt, "否"}};
    for (const Case& c : cases) {
        AccountStatus st{{"equity", "1"}};
        if (c.paused)
            st["paused"] = *c.paused;
        EXPECT_EQ(detail_grid(row("", "1"), st, false)[3][1].value, c.shown)
            << "paused=" << c.paused.value_or("(missing)");
    }
}

TEST(DetailTexts, RowWithoutLoginShowsADash) {
    EXPECT_EQ(detail_grid(row("", ""), AccountStatus{{"login", "42"}}, false)[0][0].value, "—")
        << "the login comes from the ledger row, never from the status";
}

}  // namespace
}  // namespace krv
