#pragma once
// Test seam of the stand-in's Recycle Bin: what its check for held files did.

#include <cstddef>

namespace krv::os {

// While one lives (one at a time), recycle_path counts the entries under a folder that
// its check for held files looks at one by one. With hide_descriptors, no process's
// descriptors show where a locked file is open, as for another user's processes, so
// the check must look for held files in the folder itself.
class HeldCheckProbe {
public:
    explicit HeldCheckProbe(bool hide_descriptors = false);
    ~HeldCheckProbe();
    HeldCheckProbe(const HeldCheckProbe&) = delete;
    HeldCheckProbe& operator=(const HeldCheckProbe&) = delete;

    std::size_t entries_looked_at() const { return entries_; }
    bool hides_descriptors() const { return hide_descriptors_; }
    void count_entry() { ++entries_; }

private:
    bool hide_descriptors_;
    std::size_t entries_ = 0;
};

}  // namespace krv::os
