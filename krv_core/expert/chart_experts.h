#pragma once
// Which expert a terminal runs, which experts can be chosen for it, and switching the
// expert on all of a terminal's charts by rewriting its chart files (the terminal loads
// the new expert at its next start).
//
// Chart files (".chr", any depth below MQL5\Profiles\Charts) are walked top-down: a
// folder's own files in listing order, then each subfolder in listing order, each one
// fully before the next; links to folders are not followed. Of a chart file only the
// expert block is read:
//   <expert>
//   name=<expert name>
//   path=Experts\<place below MQL5\Experts>\<expert name>.ex5
// with only white space between the marker, the name line and the path line.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "krv_core/base/result.h"

namespace krv {

struct Config;

inline constexpr std::string_view VQ_STATUS_FILE = "vq_status.txt";

// Names reported when an expert's status file proves it runs.
inline constexpr std::string_view KRV_STATUS_EA = "KorvelPro7";
inline constexpr std::string_view VQ_STATUS_EA = "VantroPro7";

// Source tags of a detection.
inline constexpr std::string_view SRC_STATUS_KRV = "status_krv";
inline constexpr std::string_view SRC_STATUS_VQ = "status_vq";
inline constexpr std::string_view SRC_CHART = "chart";
inline constexpr std::string_view SRC_FOLDER = "folder";

// A status file at most this many seconds old proves its expert runs.
inline constexpr double EA_STATUS_FRESH_SEC = 600.0;

// The expert a terminal runs and where that was learned; both absent when nothing was
// found.
struct EaDetection {
    std::optional<std::string> name;
    std::optional<std::string> source;

    bool operator==(const EaDetection&) const = default;
};

// The terminal's MQL5\Profiles\Charts folder.
std::string chart_dir(const Config& cfg, int idx);

// Distinct expert names on the terminal's charts in order of first appearance; empty
// when the chart folder is missing.
std::vector<std::string> read_ea_names(const Config& cfg, int idx);

// Expert names in the terminal's own MQL5\Experts, newest file first (equal times keep
// listing order, an unreadable time sorts last); empty when the folder is missing.
// Throws IoError when the folder exists but cannot be listed.
std::vector<std::string> list_terminal_experts(const Config& cfg, int idx);

// The first of: a fresh krv_status.txt, a fresh vq_status.txt (at most fresh_sec
// seconds old at the UNIX time now), the charts' first expert, the newest expert file.
// Throws IoError like list_terminal_experts.
EaDetection detect_running_ea(const Config& cfg, int idx, double now, double fresh_sec = EA_STATUS_FRESH_SEC);

// Expert names in the installed terminal's MQL5\Experts, sorted by character code;
// empty without an installed terminal. Throws IoError when that folder exists but
// cannot be listed.
std::vector<std::string> list_experts(const Config& cfg);

// Puts the expert on every chart that has a complete expert block, with the path of its
// file below the terminal's MQL5\Experts (subfolders searched; of several files of its
// name, the place the terminal's charts or templates already run it from:
// preferred_expert_path in the test seam), else Experts\<name>.ex5; a chart that runs
// the expert already keeps its block as it is. Failure texts:
// "该终端无 Charts 目录", "未找到可切换的图表(<expert> 段)". Throws IoError when a chart
// file cannot be written; the files rewritten before it stay rewritten.
[[nodiscard]] Result set_chart_ea(const Config& cfg, int idx, const std::string& ea_name);

// Chart file stem -> expert name, for every chart with a non-blank expert name; a stem
// met again later in the walk replaces the earlier entry.
std::map<std::string, std::string> merge_chart_ea(const Config& cfg, int idx);

}  // namespace krv
