#include "krv_core/console/terminal_usage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "krv_core/records/ledger.h"
#include "krv_core/text/case.h"

namespace krv {

namespace {

constexpr double MEGABYTE = 1024.0 * 1024.0;
constexpr double GIGABYTE = 1024.0 * MEGABYTE;
constexpr const char* DASH_TEXT = "—";

std::string fixed(double value, int digits) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", digits, value);
    return text;
}

void add(TerminalUsage& sum, const os::ProcessResources& r) {
    sum.start_time = sum.processes == 0 ? r.start_time : std::min(sum.start_time, r.start_time);
    sum.working_set += r.working_set;
    sum.cpu_seconds += r.cpu_seconds;
    ++sum.processes;
}

}  // namespace

std::optional<TerminalUsage> terminal_usage(const Config& cfg, int idx, const ProcSnapshot& snapshot) {
    const std::string exe = text::to_lower(term_exe(cfg, idx));
    const std::string dir = text::to_lower(term_dir_path(cfg, idx));
    TerminalUsage by_dir;
    TerminalUsage by_exe;
    for (const ProcSnapshotEntry& p : snapshot) {
        if (!p.resources || !is_terminal_process(p, exe, dir))
            continue;
        add(is_terminal_process(p, {}, dir) ? by_dir : by_exe, *p.resources);
    }
    if (by_dir.processes > 0)
        return by_dir;
    if (by_exe.processes > 0)
        return by_exe;
    return std::nullopt;
}

UsageTracker::UsageTracker(unsigned cores) : cores_(std::max(cores, 1u)) {}

UsageMap UsageTracker::update(const Config& cfg, const ProcSnapshot& snapshot, double now) {
    UsageMap usage;
    const double span = now - last_time_;
    for (const Account& row : cfg.accounts) {
        auto read = terminal_usage(cfg, row.term_index, snapshot);
        if (!read)
            continue;
        // Only the same processes give a share: a restarted terminal starts counting anew.
        const auto before = last_.find(row.term_index);
        if (before != last_.end() && before->second.start_time == read->start_time && span > 0 &&
            read->cpu_seconds >= before->second.cpu_seconds)
            read->cpu_pct = (read->cpu_seconds - before->second.cpu_seconds) / span / cores_ * 100.0;
        usage[row.term_index] = *read;
    }
    last_ = usage;
    last_time_ = now;
    return usage;
}

std::string memory_text(std::uint64_t bytes) {
    const double b = static_cast<double>(bytes);
    if (b >= GIGABYTE)
        return fixed(b / GIGABYTE, 2) + " GB";
    return fixed(b / MEGABYTE, 1) + " MB";
}

std::string cpu_text(const std::optional<double>& pct) {
    if (!pct)
        return DASH_TEXT;
    return fixed(*pct, 1) + "%";
}

std::string uptime_text(double start_time, double now) {
    if (start_time <= 0 || now < start_time)
        return DASH_TEXT;
    const auto total_minutes = static_cast<long long>(std::floor((now - start_time) / 60.0));
    const long long days = total_minutes / (24 * 60);
    const long long hours = total_minutes / 60 % 24;
    const long long minutes = total_minutes % 60;
    if (days > 0)
        return std::to_string(days) + "天 " + std::to_string(hours) + "小时";
    if (hours > 0)
        return std::to_string(hours) + "小时 " + std::to_string(minutes) + "分";
    return std::to_string(minutes) + "分";
}

std::string usage_totals_text(const UsageMap& usage) {
    std::uint64_t memory = 0;
    double cpu = 0;
    for (const auto& [idx, u] : usage) {
        memory += u.working_set;
        cpu += u.cpu_pct.value_or(0.0);
    }
    return "终端 " + std::to_string(usage.size()) + " 个 · 内存合计 " + memory_text(memory) + " · CPU 合计 " +
           fixed(cpu, 1) + "%";
}

std::array<std::pair<std::string, std::string>, 3> usage_fields(const std::optional<TerminalUsage>& usage,
                                                                double now) {
    if (!usage)
        return {{{"内存", DASH_TEXT}, {"CPU", DASH_TEXT}, {"运行时长", DASH_TEXT}}};
    return {{{"内存", memory_text(usage->working_set)},
             {"CPU", cpu_text(usage->cpu_pct)},
             {"运行时长", uptime_text(usage->start_time, now)}}};
}

std::vector<UsageLine> usage_lines(const UsageMap& usage, double now) {
    std::vector<UsageLine> lines;
    for (const auto& [idx, u] : usage)
        lines.push_back({idx, memory_text(u.working_set), cpu_text(u.cpu_pct), uptime_text(u.start_time, now),
                         u.working_set});
    std::stable_sort(lines.begin(), lines.end(),
                     [](const UsageLine& a, const UsageLine& b) { return a.working_set > b.working_set; });
    return lines;
}

}  // namespace krv
