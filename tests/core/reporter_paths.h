#pragma once
// Where the reporter's files of test terminal n lie: D:\MT5-<n>\MQL5\Files, the folder a
// ledger row without a data folder of its own stands for on the test machine.

#include <string>

#include "krv_core/base/winpath.h"
#include "krv_core/expert/reporter.h"

namespace krv::test {

inline std::string files_of(int n) {
    return "D:\\MT5-" + std::to_string(n) + "\\MQL5\\Files";
}
// mt_status.json, which the reporter writes.
inline std::string status_of(int n) {
    return winpath::join(files_of(n), std::string(REPORTER_JSON));
}
// control_command.json, which the reporter takes.
inline std::string command_of(int n) {
    return winpath::join(files_of(n), std::string(REPORTER_CMD));
}

}  // namespace krv::test
