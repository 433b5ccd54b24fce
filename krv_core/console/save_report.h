#pragma once
// What the console tells the user when a save did not reach the disk. A ledger that the
// user made read-only refuses every write on purpose, so that refusal is passed over
// without a word; any other failure is told, since the change would be lost at exit.

#include <optional>
#include <string>

#include "krv_core/os/status.h"

namespace krv {

struct SyncReport;

// "配置保存失败: {reason}" for a failed save of config.json; absent when it was saved or
// the write was refused for lack of permission.
std::optional<std::string> ledger_save_message(const os::Status& saved);

// "终端编号保存失败: {reason}" for a failed save of terminals.ini; absent when it was saved.
std::optional<std::string> registry_save_message(const os::Status& saved);

// Both messages of a synchronisation's two saves in one line, the numbers first.
std::optional<std::string> sync_save_message(const SyncReport& report);

}  // namespace krv
