#pragma once
// Small texts of the account views and the counter below the tree.

#include <cstddef>
#include <string>

#include "krv_core/console/terminal_health.h"
#include "krv_core/console/tone.h"

namespace krv {

// The terminal column: "主" for the main terminal (number 1), else the number.
std::string terminal_label(int idx);

// The tree's online column: "● 在线" as a gain, "○ 离线" as a loss.
Figure online_figure(bool online);
// The same for an online terminal that is unwell: "▲ 无响应", "▲ EA停止" as a loss.
Figure online_figure(bool online, TerminalHealth health);

// The table's login cell: the login, and "（无响应）" or "（EA停止）" after it when unwell.
std::string login_cell_text(const std::string& login, TerminalHealth health);

// "账户 {accounts} 个 | 在线 {online} | 选中 {checked}".
std::string count_line(std::size_t accounts, std::size_t online, std::size_t checked);

}  // namespace krv
