#pragma once
// The outcome of an operation the user started: a success flag and a Chinese message
// that the console shows as it stands. Never dropped: the message is the only word the
// user gets of what happened.

#include <string>

namespace krv {

struct [[nodiscard]] Result {
    bool ok = false;
    std::string message;

    bool operator==(const Result&) const = default;
};

}  // namespace krv
