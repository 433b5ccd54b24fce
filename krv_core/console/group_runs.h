#pragma once
// The group commands' work over many terminals and the texts they report. Every loop goes
// on past a terminal that fails and names it afterwards: a close that did not reach one
// terminal is exactly what a trader has to see.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "krv_core/base/result.h"
#include "krv_core/console/work_copy.h"
#include "krv_core/discovery/process_state.h"
#include "krv_core/provisioning/progress.h"

namespace krv {

struct Config;
class ClientReadings;

// Every ledger row's number in ledger order.
std::vector<int> all_targets(const Config& cfg);

// The targets of a command: the numbers selected in the views (ascending), or every
// ledger row's number when nothing is selected (`all` says which).
struct Targets {
    std::vector<int> idxs;
    bool all = false;
};
Targets selection_targets(const Config& cfg, const std::vector<int>& selected);

// One terminal the work did not reach, and why.
struct TerminalFailure {
    int idx = 0;
    std::string reason;

    bool operator==(const TerminalFailure&) const = default;
};

// A group command's outcome: how many targets it had, which failed, and whether a stop
// asked for ended it before the last target (the terminals not reached then are neither
// done nor failed).
struct GroupRun {
    std::size_t targets = 0;
    std::vector<TerminalFailure> failures;
    bool stopped = false;
};

// close_positions with the word for each target in order, on the work's ledger and
// client readings; a target whose command line cannot be written or whose close fails
// is a failure with its reason. The sink hears "MT5-{n}" before each target and may stop
// the loop between targets.
GroupRun close_each(WorkCopy& work, const std::vector<int>& targets, std::string_view cmd,
                    ProgressSink* sink = nullptr);

// write_cmd with the word for each target in order; a line that cannot be written is
// a failure with its reason.
GroupRun write_each(const Config& cfg, const std::vector<int>& targets, std::string_view cmd);

// One start on the work's ledger: launch_terminal, which may first convert an installed
// terminal; the number goes into changes when that changed its row.
Result start_one(WorkCopy& work, int idx, LedgerChanges& changes, ProgressSink* sink = nullptr,
                 bool minimized = false);

// The starts of "一键启动": each target in order that the running map does not mark
// online is started (not minimised) on the work's ledger; a launch may convert an
// installed terminal first, which changes its row.
struct StartRun {
    std::size_t started = 0;
    std::vector<int> already_online;  // passed over: the running map marks them online
    std::vector<TerminalFailure> failures;
    std::vector<std::string> warnings;  // "MT5-{n}: ..." of starts that went with a warning
    LedgerChanges changes;
    bool stopped = false;
};
StartRun start_each(WorkCopy& work, const std::vector<int>& targets, const RunningMap& running,
                    ProgressSink* sink = nullptr);

// --- texts ---

// "未选中账户，将对全部 {n} 个执行「{label}」？"
std::string all_accounts_question(std::size_t n, std::string_view label);
// The five lines of the warning before "一键全平".
std::string close_all_warning(std::size_t n);
// "已对 {n} 个账户执行「{label}」"
std::string group_done_text(std::size_t n, std::string_view label);
// "已向 {n} 个终端发送「{action}」", action "恢复开仓" when on, "暂停开仓" when off.
std::string toggle_done_text(std::size_t n, bool on);
// The toggle's label: "算法交易:开" / "算法交易:关".
std::string algo_label(bool on);
// "已启动 {n} 个终端"
std::string start_done_text(std::size_t n);
// The same, followed by "（已在线，未重复启动：MT5-2、MT5-5）" when some were passed over.
std::string start_done_text(const StartRun& run);
// "已退出 {n} 个终端进程"
std::string exit_done_text(int n);
// "已最小化 {n} 个窗口" / "已还原 {n} 个窗口"
std::string minimized_text(int n);
std::string restored_text(int n);

// The mark of a warning line after the first line of a success message.
inline constexpr std::string_view WARNING_MARK = "⚠";
// The lines after the first line of a success message ("部署完成\n⚠ ..."), each without
// its mark.
std::vector<std::string> warning_lines(const std::string& message);
// The text followed by one line "⚠ {w}" per warning.
std::string with_warnings(std::string text, const std::vector<std::string>& warnings);

// "MT5-{i}: {m}", one line per failure, joined by line breaks.
std::string failure_lines(const std::vector<TerminalFailure>& failures);
// The done text followed by "，{k} 个失败：", a line break and the failure lines; the
// done text alone without failures. A stop adds a line "（已按要求停止，其余终端未执行）".
std::string with_failures(const std::string& done, const std::vector<TerminalFailure>& failures,
                          bool stopped = false);

}  // namespace krv
