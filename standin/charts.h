#pragma once
// The charts the terminal opens at start: the chart files (".chr", any letter case) of
// its last profile, MQL5\Profiles\Charts\<profile>, where the profile is the
// "ProfileLast" of terminal.ini's [Charts] section or "Default". Chart files are
// UTF-16LE with the mark FF FE, or UTF-8. Changes to them take effect at the next start.

#include <string>
#include <string_view>
#include <vector>

namespace krv::standin {

struct Chart {
    std::string file;         // the chart file's name
    std::string symbol;       // its "symbol=" line
    std::string expert;       // the name of its expert block, trimmed; empty for none
    std::string expert_path;  // the block's "path=", relative to MQL5
};

// The expert block of a chart: the marker "<expert>", then (after white space only) a
// line "name=<name>" and (after white space only) a line "path=<file>". A block without
// a name line names no expert.
Chart parse_chart(std::string_view text);

std::string chart_profile(const std::string& data_dir);

// The charts of the profile in the order the folder lists them; files that cannot be
// read are left out.
std::vector<Chart> read_charts(const std::string& data_dir);

}  // namespace krv::standin
