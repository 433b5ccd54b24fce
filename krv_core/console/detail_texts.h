#pragma once
// The texts of the account-detail dialog: its title and the 4 x 4 status grid of name
// and value pairs. The grid is filled once when the dialog opens, from the ledger row
// and the status read just before; the dialog does not refresh it.

#include <array>
#include <optional>
#include <string>

#include "krv_core/base/account_status.h"
#include "krv_core/records/ledger.h"

namespace krv {

// One name and its value, as the grid shows them side by side.
struct DetailField {
    std::string name;
    std::string value;

    bool operator==(const DetailField&) const = default;
};

// Four rows of two fields each: row r shows fields [r][0] in columns 0 and 1 and
// [r][1] in columns 2 and 3.
using DetailGrid = std::array<std::array<DetailField, 2>, 4>;

// "账户详情 - {name} (MT5-{idx})": the row's name, or its login when the name is empty.
std::string detail_title(const Account& acc, int idx);

// The grid: the login from the ledger row, the rest from the status as its text holds
// them. A missing status counts as an empty one; a missing or empty value shows a dash.
// In the weekend window the floating and today's P&L show a dash too (balance and
// equity stay). "暂停中" reads "是" only for paused exactly "1", else "否".
DetailGrid detail_grid(const Account& acc, const std::optional<AccountStatus>& st, bool weekend);

}  // namespace krv
