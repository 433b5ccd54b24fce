#include "krv_core/console/terminal_jobs.h"

#include <algorithm>
#include <functional>

#include "krv_core/base/terminal_files.h"
#include "krv_core/base/winpath.h"
#include "krv_core/console/group_runs.h"
#include "krv_core/console/save_report.h"
#include "krv_core/discovery/installed.h"
#include "krv_core/os/files.h"
#include "krv_core/provisioning/copy_tree.h"
#include "krv_core/provisioning/creation.h"
#include "krv_core/provisioning/removal.h"
#include "krv_core/provisioning/shortcut.h"
#include "krv_core/records/ledger.h"
#include "krv_core/records/registry.h"

namespace krv {

namespace {

constexpr std::size_t MAX_FAILURE_LINES = 10;

std::string terminal_name(int n) {
    return "MT5-" + std::to_string(n);
}

std::string joined(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i)
            out += sep;
        out += parts[i];
    }
    return out;
}

// "205 MB", "2.0 GB": megabytes below a gigabyte, else gigabytes with one decimal.
std::string size_text(std::uint64_t bytes) {
    constexpr double MB = 1024.0 * 1024.0;
    constexpr double GB = MB * 1024.0;
    const double b = static_cast<double>(bytes);
    if (b < GB) {
        const auto mb = static_cast<std::uint64_t>(b / MB + 0.5);
        return std::to_string(mb == 0 && bytes > 0 ? 1 : mb) + " MB";
    }
    const auto tenths = static_cast<std::uint64_t>(b / GB * 10.0 + 0.5);
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " GB";
}

// The number stays taken (terminals.ini keeps it, so the next creation takes the next
// free number) and the folder is never loaded as a terminal: only the user removes it.
std::string leftover_line(int n, const std::string& folder) {
    return terminal_name(n) + ": 未完成的文件夹留在 " + folder +
           "（缺 terminal64.exe，不会被当作终端加载；编号 " + std::to_string(n) +
           " 仍被占用，新建终端会用下一个编号；不需要时可在资源管理器里删除这个文件夹）";
}

}  // namespace

std::optional<std::string> creation_count_problem(int count) {
    if (count >= CREATE_MIN && count <= CREATE_MAX)
        return std::nullopt;
    return "数量 " + std::to_string(count) + " 超出范围：请输入 " + std::to_string(CREATE_MIN) + " 到 " +
           std::to_string(CREATE_MAX) + " 之间的整数";
}

std::optional<std::uint64_t> new_terminal_size() {
    const std::string inst_dir = find_installed_dir();
    if (inst_dir.empty())
        return std::nullopt;
    const std::string data_dir = find_installed_data_dir();
    std::uint64_t bytes = os::file_size(winpath::join(inst_dir, TERM_EXE)).value_or(0);
    if (!data_dir.empty())
        bytes += clean_copy_size(data_dir);
    return bytes;
}

std::string creation_question(int count, std::optional<std::uint64_t> each) {
    std::string text = "将创建 " + std::to_string(count) + " 个终端";
    if (each)
        text += "，约占用 " + size_text(*each * static_cast<std::uint64_t>(count)) + " 磁盘空间（每个约 " +
                size_text(*each) + "）";
    return text + "，继续？";
}

CreationRun create_terminals(WorkCopy& work, int count, ProgressSink* sink) {
    CreationRun run;
    Progress progress(sink);
    Config& cfg = work.config();
    for (int k = 1; k <= count; ++k) {
        if (progress.stop_requested()) {
            run.stopped = true;
            break;
        }
        NewIndex reserved = alloc_new_index(cfg);
        const int n = reserved.index;
        if (const auto problem = registry_save_message(reserved.saved))
            run.warnings.push_back(terminal_name(n) + ": " + *problem);
        const std::string part = "创建 " + terminal_name(n) +
                                 of_count(static_cast<std::size_t>(k), static_cast<std::size_t>(count));
        progress.step(part);
        PrefixedSink named(sink, part);
        Result r = deploy_terminal(cfg, n, &named);
        if (!r.ok) {
            run.failure_lines.push_back(terminal_name(n) + ": " + r.message);
            // The program file is copied last: a folder without it is a half copy.
            if (os::is_dir(reserved.folder) && !os::is_file(winpath::join(reserved.folder, TERM_EXE)))
                run.leftovers.push_back(leftover_line(n, reserved.folder));
            continue;
        }
        run.created.push_back(n);
        run.changes.changed.push_back(n);
        // The terminal works, but lacks what these say (the allow-list, the expert).
        for (std::string& w : warning_lines(r.message))
            run.warnings.push_back(terminal_name(n) + ": " + std::move(w));
        if (!make_shortcut(cfg, n, n != 1))
            run.warnings.push_back(terminal_name(n) + ": 桌面快捷方式未能创建");
    }
    return run;
}

std::string creation_result_text(const CreationRun& run) {
    std::vector<std::string> names;
    for (const int n : run.created)
        names.push_back(terminal_name(n));
    std::string text = "创建完成 " + std::to_string(run.created.size()) + " 个终端（编号 " +
                       joined(names, "、") + "，干净空白）";
    if (!run.failure_lines.empty()) {
        const std::size_t shown = std::min(run.failure_lines.size(), MAX_FAILURE_LINES);
        text += "\n失败:\n" + joined({run.failure_lines.begin(),
                                      run.failure_lines.begin() + static_cast<std::ptrdiff_t>(shown)},
                                     "\n");
    }
    for (const std::string& line : run.leftovers)
        text += "\n" + line;
    text = with_warnings(std::move(text), run.warnings);
    if (run.stopped)
        text += "\n（已按要求停止）";
    return text;
}

std::vector<int> deletion_order(const Config& cfg, const std::vector<int>& selected) {
    std::vector<int> numbers;
    for (const int idx : selected) {
        const Account* row = acct_by_index(cfg, idx);
        numbers.push_back(row && row->term_index ? row->term_index : idx);
    }
    std::sort(numbers.begin(), numbers.end(), std::greater<>());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

DeletionTargets removable_numbers(const std::vector<int>& numbers) {
    DeletionTargets out;
    for (const int n : numbers) {
        if (n == MAIN_TERMINAL_NUMBER)
            out.main_left_out = true;
        else
            out.numbers.push_back(n);
    }
    return out;
}

std::string deletion_question(const std::vector<int>& numbers) {
    std::vector<std::string> parts;
    for (const int n : numbers)
        parts.push_back(std::to_string(n));
    return "删除终端 " + joined(parts, "、") +
           "？\n将连同数据文件夹一起【送进回收站】（万一删错可从回收站恢复）。";
}

RemovalRun remove_terminals(WorkCopy& work, const std::vector<int>& numbers, ProgressSink* sink) {
    RemovalRun run;
    std::size_t k = 0;
    Progress progress(sink);
    for (const int n : numbers) {
        if (progress.stop_requested()) {
            run.stopped = true;
            run.errors.push_back(terminal_name(n) + ": " + std::string(STOPPED_TEXT));
            continue;
        }
        const std::string part = "删除 " + terminal_name(n) + of_count(++k, numbers.size());
        progress.step(part);
        PrefixedSink named(sink, part);
        const bool had_row = acct_by_index(work.config(), n) != nullptr;
        Result r = remove_terminal(work.config(), n, work.snapshots(), false, &named);
        if (had_row && !acct_by_index(work.config(), n))
            run.changes.removed.push_back(n);
        if (!r.ok) {
            // Several terminals may fail alike ("找不到该终端"): each line names its own.
            const std::string name = terminal_name(n);
            run.errors.push_back(r.message.find(name) == std::string::npos ? name + ": " + r.message
                                                                           : std::move(r.message));
        } else if (r.message.find(TAIL_GONE) != std::string::npos)
            run.deleted_without_bin.push_back(std::move(r.message));
        else if (r.message.find(WARNING_MARK) != std::string::npos)
            run.not_deleted.push_back(std::move(r.message));
        else
            run.done.push_back(std::move(r.message));
    }
    return run;
}

std::string not_deleted_text(const std::vector<std::string>& messages) {
    return "以下终端【台账已移除，但终端文件夹仍在磁盘上】：\n\n" + joined(messages, "\n\n") +
           "\n\n请关闭占用它的程序（MT5/编辑器/资源管理器窗口），再手动删除列出的文件夹。";
}

std::string deleted_without_bin_text(const std::vector<std::string>& messages) {
    return "以下终端的数据文件夹【已删除，但没有进入回收站】（回收站可能被关闭或容量超限），"
           "无法从回收站恢复：\n\n" +
           joined(messages, "\n\n");
}

}  // namespace krv
