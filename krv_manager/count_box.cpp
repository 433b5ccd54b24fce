#include "krv_manager/count_box.h"

#include <algorithm>

namespace krv {

namespace {

// Three digits: enough to show any count a user means, with 0 and 100 among them.
constexpr int TYPED_MAX = 999;

}  // namespace

CountBox::CountBox(int minimum, int maximum, QWidget* parent)
    : QSpinBox(parent), min_(minimum), max_(maximum) {
    setRange(0, TYPED_MAX);
    setValue(minimum);
}

void CountBox::stepBy(int steps) {
    setValue(std::clamp(value() + steps, min_, max_));
    selectAll();
}

QAbstractSpinBox::StepEnabled CountBox::stepEnabled() const {
    StepEnabled enabled = StepNone;
    if (value() < max_)
        enabled |= StepUpEnabled;
    if (value() > min_)
        enabled |= StepDownEnabled;
    return enabled;
}

}  // namespace krv
