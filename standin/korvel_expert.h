#pragma once
// The Korvel expert: rewrites MQL5\Files\krv_status.txt every 2 seconds (one line of
// key=value pairs joined by "|", UTF-16LE with the mark FF FE, numbers with two
// decimals) and carries out the lines of krv_cmd.txt in order.
//
// It takes the command file by renaming it to krv_cmd.txt.taking before reading, so a
// line the console appends meanwhile lands in a fresh krv_cmd.txt and is taken in the
// next round instead of being lost; the taken file is deleted once its lines are
// carried out. A taken file left by a terminal that was killed is carried out at the
// next start (the commands are harmless to repeat).

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "standin/expert.h"

namespace krv::standin {

class KorvelExpert final : public Expert {
public:
    explicit KorvelExpert(ExpertContext context);
    void step(double now) override;

    // The status line as the expert writes it.
    std::string status_line() const;
    // Carries out one command line.
    void carry_out(std::string_view line);

private:
    std::string cmd_path() const;
    std::string taking_path() const;
    void take_commands();
    void carry_out_taken();
    void write_status();

    ExpertContext ctx_;
    bool paused_ = false;
    std::vector<std::pair<std::string, std::string>> params_;  // the last set_param
    double next_status_ = 0;
    double next_commands_ = 0;
};

}  // namespace krv::standin
