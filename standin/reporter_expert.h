#pragma once
// The reporter expert (krv_reporter): every 2 seconds it carries out
// MQL5\Files\control_command.json when one is there, then rewrites mt_status.json.
//
// The status file is replaced in steps, as the reporter does it: a temporary file is
// written, the old file deleted and the temporary one renamed, so a reader can meet the
// file missing for a moment. Its content (UTF-8 JSON):
//   {"time": <server clock>,
//    "account": {"login", "server", "balance", "equity", "floating_pl", "margin", "margin_free"},
//    "terminal": {"algo_trade_allowed": bool, "connected": true},
//    "charts": [{"chart": <file stem>, "symbol", "expert"}, ...],
//    "orders": [{"ticket", "symbol", "type": "buy"|"sell", "volume", "price_open", "profit", "magic"}, ...]}
//
// A command {"disable_all_autotrade": b, "close_all_by_magic": b, "target_magic": n}
// first closes the positions of the magic number (when asked), then switches automated
// trading off (when asked), and is deleted once carried out. A command that does not
// parse is logged and deleted: it can never be carried out.

#include <string>

#include "standin/expert.h"

namespace krv::standin {

class ReporterExpert final : public Expert {
public:
    explicit ReporterExpert(ExpertContext context);
    void step(double now) override;

    std::string status_json() const;

private:
    void take_command();
    void write_status();

    ExpertContext ctx_;
    double next_round_ = 0;
};

}  // namespace krv::standin
