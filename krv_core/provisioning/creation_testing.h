#pragma once
// Test seam of terminal creation: the building from installed folders given, as
// deploy_terminal does once it found the main installed terminal. Discovery only names a
// program folder that holds terminal64.exe, so a program file missing by the time the
// creation looks is otherwise a race a test cannot set up.

#include <string>

#include "krv_core/base/result.h"
#include "krv_core/provisioning/progress.h"

namespace krv {

struct Config;

Result deploy_terminal_from(Config& cfg, int n, const std::string& inst_dir, const std::string& data_dir,
                            ProgressSink* sink);

}  // namespace krv
