#pragma once
// What the system relies on of the trading terminal's folders and files.

#include <array>
#include <string_view>

namespace krv {

// Program files of a terminal folder.
inline constexpr std::string_view TERM_EXE = "terminal64.exe";
inline constexpr std::string_view EDITOR_EXE = "metaeditor64.exe";
inline constexpr std::string_view TESTER_EXE = "metatester64.exe";
inline constexpr std::string_view UNINSTALL_EXE = "uninstall.exe";
inline constexpr std::array<std::string_view, 4> TERM_PROGRAM_FILES = {TERM_EXE, EDITOR_EXE, TESTER_EXE,
                                                                       UNINSTALL_EXE};

// The one argument that makes a terminal keep its data in its own folder.
inline constexpr std::string_view PORTABLE_SWITCH = "/portable";

// An installed terminal's data folders live in %APPDATA%\MetaQuotes\Terminal\<id>;
// origin.txt there names the program folder.
inline constexpr std::string_view TERMINAL_DATA_ROOT = "MetaQuotes\\Terminal";
inline constexpr std::string_view ORIGIN_FILE = "origin.txt";

// Data folder layout.
inline constexpr std::string_view CONFIG_DIR = "Config";
inline constexpr std::string_view MQL5_DIR = "MQL5";
inline constexpr std::string_view COMMON_INI = "Config\\common.ini";
inline constexpr std::string_view ACCOUNTS_DAT = "Config\\accounts.dat";
inline constexpr std::string_view TERMINAL_INI = "Config\\terminal.ini";
inline constexpr std::string_view EXPERTS_DIR = "MQL5\\Experts";
inline constexpr std::string_view FILES_DIR = "MQL5\\Files";
inline constexpr std::string_view CHARTS_DIR = "MQL5\\Profiles\\Charts";
inline constexpr std::string_view TEMPLATES_DIR = "MQL5\\Profiles\\Templates";
inline constexpr std::string_view LOGS_DIR = "MQL5\\logs";

inline constexpr std::string_view LOG_EXT = ".log";
inline constexpr std::string_view CHART_EXT = ".chr";
inline constexpr std::string_view TEMPLATE_EXT = ".tpl";
inline constexpr std::string_view EX5_EXT = ".ex5";
inline constexpr std::string_view MQ5_EXT = ".mq5";

// Keys of common.ini, matched in any letter case.
inline constexpr std::string_view INI_LOGIN = "Login";
inline constexpr std::string_view INI_SERVER = "Server";
inline constexpr std::string_view INI_EXPERTS_SECTION = "[Experts]";

// The Korvel expert's channel in the data folder's MQL5\Files: the console appends
// command lines to the one file, the expert rewrites its one-line status in the other
// every few seconds while it runs.
inline constexpr std::string_view CMD_FILE = "krv_cmd.txt";
inline constexpr std::string_view STATUS_FILE = "krv_status.txt";

// A status file this many seconds old or older is stale: it neither proves its terminal
// online nor supplies figures.
inline constexpr double STATUS_MAX_AGE = 60.0;

}  // namespace krv
