#pragma once
// An expert running on the terminal's charts. The terminal calls step() from its main
// loop a few times a second; each expert keeps its own pace.

#include <memory>
#include <string>
#include <vector>

#include "standin/account.h"
#include "standin/charts.h"
#include "standin/terminal_log.h"

namespace krv::standin {

struct ExpertContext {
    Account& account;
    TerminalLog& log;
    std::string files_dir;      // MQL5\Files, the experts' file area
    std::vector<Chart> charts;  // every chart of the terminal
};

class Expert {
public:
    virtual ~Expert() = default;
    virtual void step(double now) = 0;
};

// One running expert per kind found on the charts (several charts with the same
// expert share one status file, so one instance serves them). A chart's expert runs
// only when its compiled file is in the terminal's MQL5 folder.
std::vector<std::unique_ptr<Expert>> start_experts(const ExpertContext& context, const std::string& data_dir);

}  // namespace krv::standin
