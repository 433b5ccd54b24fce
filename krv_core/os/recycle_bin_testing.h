#pragma once
// Test seam of the stand-in's Recycle Bin: what its check for held files did.

#include <cstddef>

namespace krv::os {

// While one lives (one at a time), recycle_path counts the files under the path that
// its check for held files opens and tests one by one.
class HeldCheckProbe {
public:
    HeldCheckProbe();
    ~HeldCheckProbe();
    HeldCheckProbe(const HeldCheckProbe&) = delete;
    HeldCheckProbe& operator=(const HeldCheckProbe&) = delete;

    std::size_t files_tested() const { return files_; }
    void count_file() { ++files_; }

private:
    std::size_t files_ = 0;
};

}  // namespace krv::os
