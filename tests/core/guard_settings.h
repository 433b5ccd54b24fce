#pragma once
// The risk guard's settings as the tests write them: the floor in money, the drawdown in
// percent, the magic number to close (or none) and the armed switch.

#include <cstdint>
#include <optional>

#include "krv_core/console/risk_guard.h"

namespace krv::test {

inline RiskGuardSettings guard_settings(double loss, double drawdown_pct, std::optional<std::int64_t> magic,
                                        bool armed) {
    RiskGuardSettings s;
    s.max_float_loss = loss;
    s.max_drawdown_pct = drawdown_pct;
    s.close_magic = magic;
    s.armed = armed;
    return s;
}

}  // namespace krv::test
