#pragma once
// The file channel to the Korvel expert inside a terminal: the console appends command
// lines to MQL5\Files\krv_cmd.txt and reads the expert's one-line status from
// MQL5\Files\krv_status.txt (names in base/terminal_files.h). Terminals without the
// expert are read and closed through the client interface instead (client_reading.h).

#include <optional>
#include <string>
#include <string_view>

#include "krv_core/base/account_status.h"
#include "krv_core/base/result.h"
#include "krv_core/base/terminal_files.h"

namespace krv {

struct Config;
class ClientReadings;

// Every command word the console writes.
inline constexpr std::string_view CMD_CLOSE_ALL = "close_all";
inline constexpr std::string_view CMD_CLOSE_LONG = "close_long";
inline constexpr std::string_view CMD_CLOSE_SHORT = "close_short";
inline constexpr std::string_view CMD_CLOSE_MART = "close_mart";
inline constexpr std::string_view CMD_PAUSE = "pause";
inline constexpr std::string_view CMD_RESUME = "resume";
inline constexpr std::string_view CMD_SET_PARAM = "set_param";

// The terminal's MQL5\Files folder (not created here).
std::string files_dir(const Config& cfg, int idx);

// Appends one line "cmd" or "cmd:arg" (arg not empty) with CR LF to krv_cmd.txt,
// creating the folder and the file when missing. Throws IoError when the folder cannot
// be created or the line cannot be written; then no line is written. The console's
// handlers let it stop the handler at that account.
void write_cmd(const Config& cfg, int idx, std::string_view cmd, std::string_view arg = {});

// The argument of set_param: the four trading parameters in their fixed order, the
// first three in shortest round-trip form with a fraction ("300.0"), the last whole.
std::string set_param_arg(double trail_start, double trail_pct, double single_tp, int deep_trail_step);

// The terminal's status: the expert's file when it is younger than STATUS_MAX_AGE by the
// readings' wall clock and decodes, else the client-interface reading
// (readings.read_via_mt5_api). Absent when neither gives one.
std::optional<AccountStatus> read_status(const Config& cfg, int idx, ClientReadings& readings);

// True when krv_status.txt exists in the terminal's files folder, whatever its age.
bool is_krv_terminal(const Config& cfg, int idx);

// Closes positions: on a Korvel terminal the word goes to the expert's command file;
// otherwise the client interface closes them (close_long: buys, close_short: sells,
// any other word: all). Throws IoError when the command line cannot be written.
[[nodiscard]] Result close_positions(const Config& cfg, int idx, ClientReadings& readings,
                                     std::string_view cmd = CMD_CLOSE_MART);

}  // namespace krv
