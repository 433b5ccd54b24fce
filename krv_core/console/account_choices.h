#pragma once
// Decisions of the actions on one account: which folder "打开数据文件夹(放EA)" opens,
// which experts the chooser offers, and what a switch of expert reports.

#include <string>
#include <string_view>
#include <vector>

namespace krv {

struct Config;

// Experts offered after the terminal's own and the installed terminal's, in this order.
inline constexpr std::string_view BUILTIN_EXPERTS[] = {"KorvelPro7", "VantroPro7", "Lumera3.1"};

// The terminal's MQL5\Experts folder, or the terminal's folder itself when that
// subfolder does not exist.
std::string data_dir_to_open(const Config& cfg, int idx);

// The chooser's names: the terminal's own experts, then the installed terminal's, then
// the built-in ones, each name once, at its first place.
std::vector<std::string> expert_candidates(const std::vector<std::string>& own,
                                           const std::vector<std::string>& installed);

// "终端 {idx} 已切 EA 为 {ea}（重启终端后生效）"
std::string expert_switched_text(int idx, std::string_view ea);

}  // namespace krv
