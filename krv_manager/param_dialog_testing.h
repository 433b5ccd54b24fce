#pragma once
// Test seam of ParamDialog: while a ScopedParamAnswer lives, ParamDialog::run() hands
// the dialog to its function instead of running it, so that a test can set the inputs
// and answer QDialog::Accepted or QDialog::Rejected without a user. The answer ends with
// its scope, so no test leaves it behind for the next.

#include <functional>
#include <utility>

namespace krv {

class ParamDialog;

using ParamAnswer = std::function<int(ParamDialog&)>;

// The answer in force; empty when the dialog runs for real.
ParamAnswer& param_answer();

class ScopedParamAnswer {
public:
    explicit ScopedParamAnswer(ParamAnswer answer)
        : previous_(std::exchange(param_answer(), std::move(answer))) {}
    ~ScopedParamAnswer() { param_answer() = std::move(previous_); }
    ScopedParamAnswer(const ScopedParamAnswer&) = delete;
    ScopedParamAnswer& operator=(const ScopedParamAnswer&) = delete;

private:
    ParamAnswer previous_;
};

}  // namespace krv
