#pragma once
// The reporter expert's channel. The reporter writes MQL5\Files\mt_status.json and
// takes MQL5\Files\control_command.json; the whole-machine risk check built on it is in
// global_risk.h.

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "krv_core/os/status.h"

namespace krv {

struct Config;

inline constexpr std::string_view REPORTER_JSON = "mt_status.json";
inline constexpr std::string_view REPORTER_CMD = "control_command.json";

// A reporter whose status file is at most this many seconds old is alive.
inline constexpr double REPORTER_FRESH_SEC = 15.0;
inline constexpr int REPORTER_RETRIES = 3;
inline constexpr double REPORTER_RETRY_DELAY = 0.15;

// The parsed mt_status.json: always a JSON object (nlohmann/json.hpp to use it).
using ReporterStatus = nlohmann::json;

// The reporter's status, or absent when the file is missing (at once) or stayed empty,
// unreadable, undecodable or not a JSON object over all tries; a failed try waits delay
// seconds before the next.
std::optional<ReporterStatus> read_reporter(const Config& cfg, int n, int retries = REPORTER_RETRIES,
                                            double delay = REPORTER_RETRY_DELAY);

// True when mt_status.json exists and is at most fresh_sec seconds old at the UNIX
// time now.
bool reporter_online(const Config& cfg, int n, double now, double fresh_sec = REPORTER_FRESH_SEC);

// Replaces control_command.json in one step, so the reporter never sees half a command:
// {"disable_all_autotrade": <flag>, "close_all_by_magic": <flag>, "target_magic":
// <magic or -1>} on one line without a line end. A failure, the creation of the files
// folder included, says why.
[[nodiscard]] os::Status write_reporter_cmd(const Config& cfg, int n, bool disable_autotrade = false,
                                            std::optional<std::int64_t> close_magic = std::nullopt);

}  // namespace krv
