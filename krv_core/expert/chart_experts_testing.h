#pragma once
// Test seam of the chart expert configuration: the chart file's text rules, so that
// decoding, finding and switching the expert block can be checked without files.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace krv {

struct Config;

// The text of a chart file: UTF-16LE when it starts with FF FE (mark dropped), else
// UTF-8 (a UTF-8 mark kept as a character); bytes that do not decode are skipped.
std::string decode_chr(std::string_view bytes);

// The trimmed name of the first expert block whose name line holds at least one
// character; empty when there is none or that name is blank.
std::string chart_ea_name(std::string_view text);

// The text with every complete expert block switched to the expert: its name, and
// ea_path as the path (without one, "Experts\<name>.ex5"). A block that names the
// expert already stays as it is and counts as switched. Absent when no block was
// switched.
std::optional<std::string> switch_chart_ea(std::string_view text, std::string_view ea_name,
                                           std::optional<std::string_view> ea_path = std::nullopt);

// The path a chart file gives for the expert: "Experts\" followed by the place of
// "<ea_name>.ex5" (letter case aside) below the experts folder, found top-down with
// each folder's own files first and its subfolders in name order; empty when there is
// no such file.
std::string find_expert_path(const std::string& experts_dir, std::string_view ea_name);

// Every such path, in that order.
std::vector<std::string> find_expert_paths(const std::string& experts_dir, std::string_view ea_name);

// The paths that the text's complete expert blocks naming the expert give, trimmed, in
// the order of the text.
std::vector<std::string> named_expert_paths(std::string_view text, std::string_view ea_name);

// The path set_chart_ea writes for the expert: of several files of its name below the
// terminal's MQL5\Experts, the first that a chart file names for it, else the first
// that a template (".tpl" below MQL5\Profiles\Templates) names, else the first found;
// empty when there is no such file.
std::string preferred_expert_path(const Config& cfg, int idx, std::string_view ea_name);

}  // namespace krv
