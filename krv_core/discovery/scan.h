#pragma once
// The terminal scan: every terminal the system manages, portable folders found by
// walking the data drives and the user's folders, and installed terminals' data
// folders. Also the disabled mark that takes a folder out of every later scan.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "krv_core/os/status.h"

namespace krv {

struct Config;

inline constexpr std::string_view KIND_PORTABLE = "portable";
inline constexpr std::string_view KIND_INSTALLED = "installed";

struct ScannedTerminal {
    std::string dir;  // the data folder, as found on disk
    std::string exe;  // its terminal64.exe (installed: inside the bound program folder)
    std::optional<std::string> login;
    std::optional<std::string> server;
    std::string kind;  // KIND_PORTABLE or KIND_INSTALLED
    bool is_master = false;

    bool operator==(const ScannedTerminal&) const = default;
};

// Texts that take a path out of the walk (matched in the lower-cased path).
inline constexpr std::array<std::string_view, 9> EXCLUDE_SCAN = {
    "$recycle.bin",
    "master",
    "母版",
    "program files",
    "windows",
    "recycler",
    "system volume information",
    "korvelmt5多开管理器",
    "korvelmt5终端安装器",
};

// The disabled mark: a folder holding this file is left out of every scan.
inline constexpr std::string_view DISABLED_MARK = "废弃终端不识别.txt";
inline constexpr std::string_view DISABLED_MARK_TEXT =
    "此终端已转便携，数据已搬入独立便携目录，多开器不再识别本目录。\r\n"
    "若要恢复识别，删除本文件即可。\r\n";

// How deep below a walk root a terminal folder may lie.
inline constexpr int SCAN_DEPTH = 6;

// Every terminal found: main installed terminals first, then the rest by lower-cased
// folder. The walk does not follow links to folders, so a terminal is found at its own
// place only. With a ledger, its term_root is walked too when it lies outside the fixed
// walk roots.
std::vector<ScannedTerminal> scan_terminals(const Config* cfg = nullptr);

struct LoginServer {
    std::optional<std::string> login;
    std::optional<std::string> server;
};

// The Login and Server values of a common.ini: from its [Common] section when it has
// one (section names in any letter case), else from the whole file; a later line
// replaces an earlier one. Each absent when there is no such line.
LoginServer read_login_file(const std::string& path);

// True when the path contains one of the EXCLUDE_SCAN texts.
bool excluded_path(std::string_view path);

// True when the folder holds the disabled mark.
bool is_disabled(const std::string& dir);

// Writes the disabled mark into the folder (created when missing), replacing an
// earlier mark. A failure says why; an empty path is refused.
[[nodiscard]] os::Status mark_disabled(const std::string& dir);

// True when the folder has a Config or an MQL5 subfolder.
bool is_term_dir(const std::string& dir);

}  // namespace krv
