#pragma once
// The desktop shortcuts of the terminals the manager made, one "MT5-<n>.lnk" each in a
// folder of the user's desktop.

#include <string>
#include <string_view>

namespace krv {

struct Config;

// Below the user's profile folder (USERPROFILE).
inline constexpr std::string_view DESKTOP_SUBDIR = "Desktop\\KorvelMT5多开";
inline constexpr std::string_view SHORTCUT_DESCRIPTION = "Korvel终端 MT5-";  // followed by the number

// The folder that holds the shortcuts: DESKTOP_SUBDIR below the profile folder. Empty
// when USERPROFILE is unset or not a full path, so that no shortcut lands in whatever
// folder the program happens to run in.
std::string desktop_folder();

// The shortcut of terminal number n: "<desktop_folder>\MT5-<n>.lnk"; empty when there
// is no desktop folder.
std::string shortcut_path(int n);

// Creates or replaces the shortcut of terminal n: its program file with "/portable", its
// folder as working folder, "Korvel终端 MT5-<n>" as description, and a minimised (7) or
// normal (1) window. The folder is created when missing. False when there is no desktop
// folder, it cannot be created, or the shortcut cannot be saved.
[[nodiscard]] bool make_shortcut(const Config& cfg, int n, bool minimized = false);

}  // namespace krv
