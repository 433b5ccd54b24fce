#pragma once
// Test seam of terminal removal: the waits while the terminal's processes end and
// between Recycle Bin attempts. A test hands in its own wait, which sees every wait in
// order with its length and can change the folder between attempts, and so runs
// without sleeping.

#include <functional>

namespace krv {

// One wait of remove_terminal, in seconds.
using RemovalWait = std::function<void(double seconds)>;

// While an object of this class lives, remove_terminal waits by calling the function
// given instead of sleeping; when it goes, the wait it replaced comes back (real
// sleeping for the outermost one). For tests only, and from the thread that removes.
class ScopedRemovalWait {
public:
    explicit ScopedRemovalWait(RemovalWait wait);
    ~ScopedRemovalWait();
    ScopedRemovalWait(const ScopedRemovalWait&) = delete;
    ScopedRemovalWait& operator=(const ScopedRemovalWait&) = delete;

private:
    RemovalWait previous_;
};

}  // namespace krv
