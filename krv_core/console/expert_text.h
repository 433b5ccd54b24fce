#pragma once
// The account tree's expert column: the names a terminal runs, or a word that it runs
// none, marked when the name was only found among the terminal's expert files.

#include <optional>
#include <string>
#include <vector>

namespace krv {

inline constexpr char NO_EXPERT_TEXT[] = "未挂载";
inline constexpr char UNCONFIRMED_SUFFIX[] = "（未确认运行）";
inline constexpr char EXPERT_NAME_SEP[] = "、";

// The non-empty names joined by "、", or "未挂载" when none is left; with the source
// "folder" the suffix "（未确认运行）" follows.
std::string expert_text(const std::vector<std::string>& names, const std::optional<std::string>& source);

}  // namespace krv
