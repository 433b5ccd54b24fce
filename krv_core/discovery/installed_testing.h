#pragma once
// Test seam of the installed-terminal location: the steps by which the main terminal is
// chosen among the candidates, so that each rule can be checked on its own.

#include <string>
#include <string_view>
#include <vector>

namespace krv {

// Location rank of a program folder, smaller is better: 0, 1, 2, 4 or 9.
int installed_rank(std::string_view program_dir);

// True when a data folder bound to the program folder holds MQL5\Experts\KorvelPro7.mq5.
bool has_krv_source(const std::string& inst_dir);

// The chosen program folder (folder-key form) among the candidates, or empty.
std::string pick_best_installed(const std::vector<std::string>& cands);

}  // namespace krv
