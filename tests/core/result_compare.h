#pragma once
// Lets tests compare and print the result pairs of user-started operations.

#include <ostream>

#include "krv_core/result.h"

namespace krv {

inline bool operator==(const Result& a, const Result& b) { return a.ok == b.ok && a.message == b.message; }

inline void PrintTo(const Result& r, std::ostream* os) { *os << "{" << (r.ok ? "ok" : "failed") << ", \"" << r.message << "\"}"; }

}  // namespace krv
