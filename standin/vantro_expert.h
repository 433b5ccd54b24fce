#pragma once
// The sibling Vantro expert: rewrites MQL5\Files\vq_status.txt every 2 seconds with a
// line of its own account figures (UTF-16LE with the mark FF FE). It takes no commands.

#include "standin/expert.h"

namespace krv::standin {

class VantroExpert final : public Expert {
public:
    explicit VantroExpert(ExpertContext context);
    void step(double now) override;

private:
    ExpertContext ctx_;
    double next_status_ = 0;
};

}  // namespace krv::standin
