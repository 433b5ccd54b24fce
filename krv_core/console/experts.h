#pragma once
// Which expert each terminal runs, as the account tree shows it. Detection reads every
// terminal's chart files and expert folder, so it runs at most every EA_SCAN_INTERVAL
// seconds; a refresh that comes sooner shows the names found last time.

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace krv {

struct Config;

inline constexpr double EA_SCAN_INTERVAL = 10.0;

// The console's word for an expert proven running by one of the status files.
inline constexpr std::string_view EA_SRC_STATUS = "status";

class ExpertCache {
public:
    // Detects the experts of every ledger row when more than EA_SCAN_INTERVAL seconds
    // have passed since the last detection (so always the first time); true when it ran.
    bool detect_if_due(const Config& cfg, double now);

    // Detects the experts of every ledger row now. A name from the charts brings all
    // the charts' names; a status file's name gives the source "status". A terminal
    // whose folders cannot be read is taken to run none.
    void detect(const Config& cfg, double now);

    // The names last found for the terminal; empty when none (or never detected).
    const std::vector<std::string>& names(int idx) const;
    // Where they were found: "folder", "chart", "status"; absent when nothing was.
    std::optional<std::string> source(int idx) const;
    // The tree's text for the terminal.
    std::string text(int idx) const;

    // After the user switched a terminal's expert: the one name, whatever the source.
    void set_names(int idx, std::vector<std::string> names);

    double last_scan() const { return last_scan_; }

private:
    std::map<int, std::vector<std::string>> names_;
    std::map<int, std::optional<std::string>> sources_;
    double last_scan_ = 0.0;
};

}  // namespace krv
