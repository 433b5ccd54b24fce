#pragma once
// Lets tests print the result pairs of user-started operations.

#include <ostream>

#include "krv_core/base/result.h"

namespace krv {

inline void PrintTo(const Result& r, std::ostream* os) {
    *os << "{" << (r.ok ? "ok" : "failed") << ", \"" << r.message << "\"}";
}

}  // namespace krv
