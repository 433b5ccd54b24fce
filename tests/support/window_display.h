#pragma once
// A display with a window manager for the tests of windows.
//
// Minimising, activation and stacking need a window manager, and tests that move and
// activate windows disturb every other test on the same display. The native leg runs
// its tests side by side (ctest -j, one process per test) on one shared virtual display
// without a window manager, so each window test suite gets a display of its own: an
// Xvfb of 1920 x 1080 on a free display number with openbox on it, started before the
// suite's first test and ended after its last. DISPLAY points there meanwhile, for the
// OS layer's connection and for the stand-in terminals the tests start; the suite's
// tests are skipped, with the reason, where Xvfb or openbox is missing.
//
// The Windows leg runs one test process on the display scripts/test-windows gives it,
// with openbox started there; Wine keeps its processes on that display, so a suite
// takes it as it is and nothing is started here.

#include <memory>
#include <optional>
#include <string>

#include "tests/support/test_machine.h"

namespace krv::test {

class WindowDisplay {
public:
    // Starts the display and its window manager; ready() tells whether that worked and
    // why_not() why not.
    WindowDisplay();
    ~WindowDisplay();
    WindowDisplay(const WindowDisplay&) = delete;
    WindowDisplay& operator=(const WindowDisplay&) = delete;

    [[nodiscard]] bool ready() const { return why_not_.empty(); }
    const std::string& why_not() const { return why_not_; }
    // The X display's name, e.g. ":12"; empty on the Windows leg.
    const std::string& name() const { return name_; }

    // Ends the X server at once, as a display that goes away under its clients; DISPLAY
    // stays as it was. Native leg only.
    void end_server();

private:
    std::string why_not_;
    std::string name_;
    std::optional<std::string> saved_display_;
    int server_pid_ = 0;
    int manager_pid_ = 0;
};

// A test suite whose tests work with windows: the suite's own display (above) and a
// fresh test machine per test.
class WindowTest : public MachineTest {
public:
    static void SetUpTestSuite() { suite_display() = std::make_unique<WindowDisplay>(); }
    static void TearDownTestSuite() { suite_display().reset(); }

protected:
    // Skips the test with the reason when the suite has no display.
    void SetUp() override {
        if (!suite_display()->ready())
            GTEST_SKIP() << suite_display()->why_not();
        MachineTest::SetUp();
    }

    static WindowDisplay& display() { return *suite_display(); }

private:
    static std::unique_ptr<WindowDisplay>& suite_display() {
        static std::unique_ptr<WindowDisplay> current;
        return current;
    }
};

}  // namespace krv::test
