#pragma once
// What each terminal costs the machine: its memory in use, its share of the processor
// since the last refresh, and how long it has run, read from the process snapshot the
// refresh holds anyway (never a second pass over the processes). The detail dialog and
// the resources panel show these texts; the memory limit of the preventive restarts
// reads the same figures.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "krv_core/discovery/process_state.h"

namespace krv {

struct Config;

struct TerminalUsage {
    std::uint64_t working_set = 0;  // bytes, over the terminal's processes
    double cpu_seconds = 0;         // processor time used so far
    double start_time = 0;          // the earliest start among its processes
    // Percent of the whole machine's processor time since the reading before (all its
    // cores together, as the task manager counts); absent at the first reading of the
    // process or when the clock did not move forward.
    std::optional<double> cpu_pct;
    int processes = 0;

    bool operator==(const TerminalUsage&) const = default;
};

// Terminal number -> its usage; a terminal without a process that could be read has no
// entry.
using UsageMap = std::map<int, TerminalUsage>;

// The terminal's processes in the snapshot summed: those naming its folder, else those
// started from its program file (installed terminals share one). Absent when none runs
// or none could be asked.
std::optional<TerminalUsage> terminal_usage(const Config& cfg, int idx, const ProcSnapshot& snapshot);

// Keeps the last reading of every terminal, for the processor share between two.
class UsageTracker {
public:
    // cores: the machine's logical processors (at least 1).
    explicit UsageTracker(unsigned cores);

    // Every ledger row's usage from the snapshot at the UNIX time now.
    UsageMap update(const Config& cfg, const ProcSnapshot& snapshot, double now);
    const UsageMap& last() const { return last_; }

private:
    unsigned cores_;
    double last_time_ = 0;
    UsageMap last_;
};

// "812.4 MB", "1.25 GB".
std::string memory_text(std::uint64_t bytes);
// "3.5%"; "—" when there is no share yet.
std::string cpu_text(const std::optional<double>& pct);
// "2天 3小时", "5小时 12分", "7分"; "—" for a start that lies ahead.
std::string uptime_text(double start_time, double now);

// The machine's totals over the terminals: "终端 12 个 · 内存合计 9.6 GB · CPU 合计 14.2%".
std::string usage_totals_text(const UsageMap& usage);

// The detail dialog's resources: memory, processor share over the last refresh and
// uptime, each with its name; dashes when the terminal does not run.
std::array<std::pair<std::string, std::string>, 3> usage_fields(const std::optional<TerminalUsage>& usage,
                                                                double now);

// One line of the resources panel.
struct UsageLine {
    int idx = 0;
    std::string memory;
    std::string cpu;
    std::string uptime;
    std::uint64_t working_set = 0;
};
// The panel's lines, the largest memory first (ties by terminal number).
std::vector<UsageLine> usage_lines(const UsageMap& usage, double now);

}  // namespace krv
