#pragma once
// The outcome of an operation the user started: a success flag and a Chinese message
// that the console shows as it stands.

#include <string>

namespace krv {

struct Result {
    bool ok = false;
    std::string message;

    bool operator==(const Result&) const = default;
};

}  // namespace krv
