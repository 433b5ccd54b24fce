#include "krv_core/console/group_runs.h"

#include <algorithm>
#include <exception>

#include "krv_core/expert/command_channel.h"
#include "krv_core/provisioning/launch.h"
#include "krv_core/records/ledger.h"

namespace krv {

namespace {

std::string terminal_name(int idx) {
    return "MT5-" + std::to_string(idx);
}

// Runs one terminal's part of a group command and keeps its failure: a command line
// that cannot be written, or a client interface that breaks off in the middle of a
// close, ends that terminal's part, never the loop.
template <typename Work>
void run_one(std::vector<TerminalFailure>& failures, int idx, Work&& work) {
    try {
        Result r = work();
        if (!r.ok)
            failures.push_back({idx, std::move(r.message)});
    } catch (const std::exception& e) {
        // IoError from the command file, or whatever the client interface threw.
        failures.push_back({idx, e.what()});
    }
}

}  // namespace

std::vector<int> all_targets(const Config& cfg) {
    std::vector<int> out;
    out.reserve(cfg.accounts.size());
    for (const Account& a : cfg.accounts)
        out.push_back(a.term_index);
    return out;
}

Targets selection_targets(const Config& cfg, const std::vector<int>& selected) {
    if (selected.empty())
        return {all_targets(cfg), true};
    std::vector<int> idxs = selected;
    std::sort(idxs.begin(), idxs.end());
    idxs.erase(std::unique(idxs.begin(), idxs.end()), idxs.end());
    return {std::move(idxs), false};
}

GroupRun close_each(WorkCopy& work, const std::vector<int>& targets, std::string_view cmd,
                    ProgressSink* sink) {
    GroupRun run;
    run.targets = targets.size();
    Progress progress(sink);
    std::size_t k = 0;
    for (const int idx : targets) {
        if (progress.stop_requested()) {
            run.stopped = true;
            break;
        }
        progress.step(terminal_name(idx) + of_count(++k, targets.size()));
        run_one(run.failures, idx, [&] { return close_positions(work.config(), idx, work.readings(), cmd); });
    }
    return run;
}

GroupRun write_each(const Config& cfg, const std::vector<int>& targets, std::string_view cmd) {
    GroupRun run;
    run.targets = targets.size();
    for (const int idx : targets) {
        run_one(run.failures, idx, [&] {
            write_cmd(cfg, idx, cmd);
            return Result{true, {}};
        });
    }
    return run;
}

StartRun start_each(WorkCopy& work, const std::vector<int>& targets, const RunningMap& running,
                    ProgressSink* sink) {
    StartRun run;
    Progress progress(sink);
    const auto online = [&](int idx) {
        const auto seen = running.find(idx);
        return seen != running.end() && seen->second;
    };
    const auto to_start = static_cast<std::size_t>(
        std::count_if(targets.begin(), targets.end(), [&](int idx) { return !online(idx); }));
    std::size_t k = 0;
    for (const int idx : targets) {
        if (online(idx)) {
            run.already_online.push_back(idx);
            continue;
        }
        if (progress.stop_requested()) {
            run.stopped = true;
            break;
        }
        const std::string part = "启动 " + terminal_name(idx) + of_count(++k, to_start);
        progress.step(part);
        PrefixedSink named(sink, part);
        Result r = start_one(work, idx, run.changes, &named);
        if (r.ok) {
            ++run.started;
            // Started, but a conversion before it left something undone (its number).
            for (std::string& w : warning_lines(r.message))
                run.warnings.push_back(terminal_name(idx) + ": " + std::move(w));
        } else
            run.failures.push_back({idx, std::move(r.message)});
    }
    return run;
}

Result start_one(WorkCopy& work, int idx, LedgerChanges& changes, ProgressSink* sink, bool minimized) {
    const Account* before = acct_by_index(work.config(), idx);
    const std::optional<Account> row_before = before ? std::optional<Account>(*before) : std::nullopt;
    Result r = launch_terminal(work.config(), idx, minimized, sink);
    const Account* after = acct_by_index(work.config(), idx);
    if (after && (!row_before || *after != *row_before))
        changes.changed.push_back(idx);
    return r;
}

// --- texts ---

std::string all_accounts_question(std::size_t n, std::string_view label) {
    return "未选中账户，将对全部 " + std::to_string(n) + " 个执行「" + std::string(label) + "」？";
}

std::string close_all_warning(std::size_t n) {
    return "即将对 " + std::to_string(n) +
           " 个账户执行「一键全平」！\n\n此操作会立即平掉所有持仓，且不可撤销。\n\n确定继续吗？";
}

std::string group_done_text(std::size_t n, std::string_view label) {
    return "已对 " + std::to_string(n) + " 个账户执行「" + std::string(label) + "」";
}

std::string toggle_done_text(std::size_t n, bool on) {
    return "已向 " + std::to_string(n) + " 个终端发送「" + (on ? "恢复开仓" : "暂停开仓") + "」";
}

std::string algo_label(bool on) {
    return on ? "算法交易:开" : "算法交易:关";
}

std::string start_done_text(std::size_t n) {
    return "已启动 " + std::to_string(n) + " 个终端";
}

std::string start_done_text(const StartRun& run) {
    std::string text = start_done_text(run.started);
    if (run.already_online.empty())
        return text;
    text += "（已在线，未重复启动：";
    for (std::size_t i = 0; i < run.already_online.size(); ++i) {
        if (i)
            text += "、";
        text += terminal_name(run.already_online[i]);
    }
    return text + "）";
}

std::string exit_done_text(int n) {
    return "已退出 " + std::to_string(n) + " 个终端进程";
}

std::string minimized_text(int n) {
    return "已最小化 " + std::to_string(n) + " 个窗口";
}

std::string restored_text(int n) {
    return "已还原 " + std::to_string(n) + " 个窗口";
}

std::vector<std::string> warning_lines(const std::string& message) {
    std::vector<std::string> out;
    std::size_t start = message.find('\n');
    while (start != std::string::npos) {
        ++start;
        const std::size_t end = message.find('\n', start);
        std::string line = message.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (line.starts_with(WARNING_MARK)) {
            line.erase(0, WARNING_MARK.size());
            line.erase(0, line.find_first_not_of(' '));
        }
        if (!line.empty())
            out.push_back(std::move(line));
        start = end;
    }
    return out;
}

std::string with_warnings(std::string text, const std::vector<std::string>& warnings) {
    for (const std::string& w : warnings)
        text += "\n" + std::string(WARNING_MARK) + " " + w;
    return text;
}

std::string failure_lines(const std::vector<TerminalFailure>& failures) {
    std::string out;
    for (const TerminalFailure& f : failures) {
        if (!out.empty())
            out += '\n';
        out += terminal_name(f.idx) + ": " + f.reason;
    }
    return out;
}

std::string with_failures(const std::string& done, const std::vector<TerminalFailure>& failures,
                          bool stopped) {
    std::string out = done;
    if (!failures.empty())
        out += "，" + std::to_string(failures.size()) + " 个失败：\n" + failure_lines(failures);
    if (stopped)
        out += "\n（已按要求停止，其余终端未执行）";
    return out;
}

}  // namespace krv
