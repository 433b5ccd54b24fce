#pragma once
// Creating and deleting terminals from the console: the loops over many terminals, run on
// a work copy of the ledger, and the texts of their result boxes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "krv_core/console/work_copy.h"
#include "krv_core/os/status.h"
#include "krv_core/provisioning/progress.h"

namespace krv {

// The count box of "创建 N 个终端" takes 1 to 50.
inline constexpr int CREATE_MIN = 1;
inline constexpr int CREATE_MAX = 50;

// Why the count typed cannot be used ("数量 0 超出范围：请输入 1 到 50 之间的整数"), or
// absent when it can: the number used is always the number shown.
std::optional<std::string> creation_count_problem(int count);

// The bytes one new terminal takes: the installed terminal's program file and the clean
// copy of its data folder; absent without an installed terminal. Walks the data folder.
std::optional<std::uint64_t> new_terminal_size();

// The question before creating more than one terminal: how many and how much space,
// "将创建 10 个终端，约占用 2.0 GB 磁盘空间（每个约 205 MB），继续？" (without the
// space when it is not known).
std::string creation_question(int count, std::optional<std::uint64_t> each);

// "创建 N 个终端": for each new terminal a number from alloc_new_index, deploy_terminal,
// and on success a desktop shortcut (minimised unless the number is 1).
struct CreationRun {
    std::vector<int> created;                // numbers created, in order
    std::vector<std::string> failure_lines;  // "MT5-{n}: {message}"
    std::vector<std::string> warnings;       // numbers not saved, shortcuts not made, the
                                             // creation's own warnings: "MT5-{n}: {text}"
    // Half-built folders that a failed or stopped creation left on disk, one line each
    // naming the folder: no terminal, but disk space the user should know of.
    std::vector<std::string> leftovers;
    LedgerChanges changes;
    bool stopped = false;
};
// Creates count terminals in turn on the work's ledger. The sink hears
// "创建 MT5-{n}（{k}/{count}）" before each and every step of the copy; a stop ends the
// copy between files and the loop before the next terminal.
CreationRun create_terminals(WorkCopy& work, int count, ProgressSink* sink = nullptr);

// "创建完成 {ok} 个终端（编号 MT5-a、MT5-b，干净空白）", then, with failures, a line break,
// "失败:", a line break and the first ten failure lines one per line, then the folders
// left half-built and the warnings.
std::string creation_result_text(const CreationRun& run);

// The numbers of "删除终端" in descending order: each selected number's ledger row's
// number, or the number itself when no row has it.
std::vector<int> deletion_order(const Config& cfg, const std::vector<int>& selected);
// The numbers of "删除终端" without the main terminal (number 1), which is never
// removed: it is left out before the question, and main_left_out says so.
struct DeletionTargets {
    std::vector<int> numbers;
    bool main_left_out = false;
};
DeletionTargets removable_numbers(const std::vector<int>& numbers);

// "删除终端 7、3？" + line break + "将连同数据文件夹一起【送进回收站】（万一删错可从回收站恢复）。"
std::string deletion_question(const std::vector<int>& numbers);

// remove_terminal for each number in the order given, sorted as the result boxes show
// them: failures; successes whose folder is gone without reaching the bin (a bin that is
// switched off or full deletes for good); other successes whose message holds "⚠" (row
// gone, folder still on disk); other successes.
struct RemovalRun {
    std::vector<std::string> done;
    std::vector<std::string> not_deleted;
    std::vector<std::string> deleted_without_bin;
    std::vector<std::string> errors;
    LedgerChanges changes;
    bool stopped = false;
};
RemovalRun remove_terminals(WorkCopy& work, const std::vector<int>& numbers, ProgressSink* sink = nullptr);

// The text of the "未完全删除" box.
std::string not_deleted_text(const std::vector<std::string>& messages);
// The text of the box for folders deleted without the bin: they are gone for good.
std::string deleted_without_bin_text(const std::vector<std::string>& messages);

}  // namespace krv
