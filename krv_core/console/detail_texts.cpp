#include "krv_core/console/detail_texts.h"

#include "krv_core/console/tone.h"

namespace krv {

namespace {

std::string value_or_dash(const std::string& text) {
    return text.empty() ? std::string(DASH) : text;
}

std::string status_value(const AccountStatus& st, const char* key) {
    const auto it = st.find(key);
    return value_or_dash(it == st.end() ? std::string() : it->second);
}

}  // namespace

std::string detail_title(const Account& acc, int idx) {
    const std::string& name = acc.name.empty() ? acc.login : acc.name;
    return "账户详情 - " + name + " (MT5-" + std::to_string(idx) + ")";
}

DetailGrid detail_grid(const Account& acc, const std::optional<AccountStatus>& st, bool weekend) {
    const AccountStatus empty;
    const AccountStatus& s = st ? *st : empty;
    const auto pnl = [&](const char* key) { return weekend ? std::string(DASH) : status_value(s, key); };
    const auto paused = s.find("paused");
    const bool is_paused = paused != s.end() && paused->second == "1";
    return {{
        {{{"账号", value_or_dash(acc.login)}, {"余额", status_value(s, "balance")}}},
        {{{"净值", status_value(s, "equity")}, {"浮动盈亏", pnl("pnl")}}},
        {{{"今日实现", pnl("day_pnl")}, {"篮子单数", status_value(s, "basket")}}},
        {{{"方向", status_value(s, "dir")}, {"暂停中", is_paused ? "是" : "否"}}},
    }};
}

}  // namespace krv
