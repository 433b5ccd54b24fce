#pragma once
// A temporary Windows-like machine for one test: drives, an application folder and
// the user's folders, all empty at the start. Native leg: drives C: and D:.
//
// Native leg: a fresh machine root (KRV_MACHINE_ROOT) per machine, drives made and
// removed at will. Windows leg: the drives C: to G: are fixed by the Wine prefix that
// scripts/test-windows sets up; the machine empties D: to G: and removes at the end
// whatever the test added on C:. Tests that need another set of drives use
// KRV_REQUIRE_DRIVE_CONTROL(), which skips them there with the reason.
//
// When a machine ends, every process still running from it (a stand-in terminal that a
// failed test never stopped) is ended before its folders go, so that no process of a
// test outlives it holding the runner's output or the machine's files.

#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace krv::test {

class TestMachine {
public:
    TestMachine();
    ~TestMachine();
    TestMachine(const TestMachine&) = delete;
    TestMachine& operator=(const TestMachine&) = delete;

    // The application folder, set as the program's folder for the core.
    const std::string& app_dir() const { return app_dir_; }

    // Whether drives can be added and removed on this leg.
    static bool can_change_drives();
    void add_drive(char letter);
    void remove_drive(char letter);

    // Writes a file (creating its folders) and fails the test when that is not possible.
    void write(const std::string& path, std::string_view bytes);
    // Creates a folder with its parents.
    void mkdir(const std::string& path);
    // The whole file; fails the test when it cannot be read.
    std::string read(const std::string& path);

    // The folder on the host behind a Windows path (on Windows the path itself).
    std::string native_path(const std::string& path) const;

private:
    std::string root_;     // native leg: the machine root
    std::string app_dir_;  // Windows path
};

// A test fixture that gives every test its own machine.
class MachineTest : public ::testing::Test {
protected:
    void SetUp() override { machine_ = std::make_unique<TestMachine>(); }
    void TearDown() override { machine_.reset(); }
    TestMachine& machine() { return *machine_; }

private:
    std::unique_ptr<TestMachine> machine_;
};

}  // namespace krv::test

// Skips the calling test on legs where the drive letters are fixed.
#define KRV_REQUIRE_DRIVE_CONTROL()                                       \
    do {                                                                  \
        if (!::krv::test::TestMachine::can_change_drives())               \
            GTEST_SKIP() << "drive letters are fixed by the Wine prefix"; \
    } while (0)
