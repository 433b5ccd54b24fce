#pragma once
// Removing a terminal: its processes stopped, a portable terminal's folder sent to the
// Recycle Bin (never deleted otherwise), its shortcut, its number and its ledger row
// dropped.

#include <string_view>

#include "krv_core/base/result.h"
#include "krv_core/provisioning/progress.h"

namespace krv {

struct Config;
class ProcessSnapshots;

// The tail of a removal whose folder is gone without a confirmed arrival in the Recycle
// Bin (a bin switched off or full deletes for good): the console tells these apart
// from folders that are still on disk.
inline constexpr std::string_view TAIL_GONE = "（含数据文件夹，已删除，但未确认进入回收站）";

// Why number 1 is never removed: it is the main terminal, the master copy of new ones.
inline constexpr int MAIN_TERMINAL_NUMBER = 1;
inline constexpr std::string_view MAIN_NOT_REMOVABLE = "主终端(1号)不能删除";

// Removes terminal n from the ledger (not saved) and terminals.ini; with keep_files its
// folder is left on disk. The sink hears of the waits and attempts and may cut them
// short, which leaves the folder in place and says so.
Result remove_terminal(Config& cfg, int n, ProcessSnapshots& snapshots, bool keep_files = false,
                       ProgressSink* sink = nullptr);

}  // namespace krv
