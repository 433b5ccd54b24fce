#pragma once
// What every benchmark shares: the build it measures, printed first, since figures of
// an unoptimised build say nothing; shell commands for the references; medians.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "krv_core/os/system.h"

#ifndef KRV_BENCH_BUILD_TYPE
#define KRV_BENCH_BUILD_TYPE "unknown"
#endif
#ifndef KRV_BENCH_CXX_FLAGS
#define KRV_BENCH_CXX_FLAGS "unknown"
#endif
#ifndef KRV_BENCH_COMPILER
#define KRV_BENCH_COMPILER "unknown"
#endif

namespace krv::bench {

// The first line of every benchmark's report.
inline void print_build(const char* name) {
    std::printf("%s: build type %s, compiler %s, flags %s\n", name, KRV_BENCH_BUILD_TYPE, KRV_BENCH_COMPILER,
                KRV_BENCH_CXX_FLAGS);
#ifndef NDEBUG
    std::printf("%s: assertions are on: this is not the build the figures are meant for\n", name);
#endif
    std::fflush(stdout);
}

inline bool run(const std::string& cmd) {
    return std::system(cmd.c_str()) == 0;
}

inline std::string quoted(const std::string& path) {
    std::string out = "'";
    for (const char c : path)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

template <typename Op>
double timed(Op&& op) {
    const double start = os::monotonic();
    op();
    return os::monotonic() - start;
}

// Two operations timed in turns, after one warming run of each, so that both meet the
// same state of the caches and of the machine; the medians of each.
struct Pair {
    double first = 0;
    double second = 0;
    double ratio() const { return second > 0 ? first / second : 0; }
};

template <typename First, typename Second>
Pair median_pair(int runs, First&& first, Second&& second) {
    first();
    second();
    std::vector<double> a;
    std::vector<double> b;
    for (int i = 0; i < runs; ++i) {
        a.push_back(timed(first));
        b.push_back(timed(second));
    }
    return {median(a), median(b)};
}

}  // namespace krv::bench
