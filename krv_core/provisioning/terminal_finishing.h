#pragma once
// The steps that turn a folder holding a copy of a terminal's data into a terminal of
// its own, shared by creation and conversion: the cleaning, the allow-list, the shipped
// expert, and the program file last. A folder that holds terminal64.exe counts as a
// finished terminal (creation refuses it as existing, conversion adopts it), so the
// program gets there only once everything else has; a failed or stopped attempt leaves
// a folder without it.

#include <string>

#include "krv_core/base/result.h"
#include "krv_core/provisioning/progress.h"

namespace krv {

struct Account;

// What the finishing leaves to tell beyond success.
struct Finished {
    Result allow_list;           // ensure_webrequest's outcome
    bool expert_placed = false;  // false when there was no shipped expert to place
};

// Runs the steps on the target, the allow-list taken from the data folder's common.ini.
// Throws IoError when the expert or the program file cannot be written, StopRequested
// when the progress asks for a stop between steps.
Finished finish_terminal_folder(const std::string& target, const std::string& data_dir,
                                const std::string& program_file, Progress& progress);

// Points the ledger row at the portable terminal in the folder.
void point_at_portable(Account& row, const std::string& folder);

}  // namespace krv
