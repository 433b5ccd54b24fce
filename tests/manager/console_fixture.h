#pragma once
// A temporary machine with portable terminals in it, and the console window opened on
// it offscreen with a clock the test sets. Message boxes are scripted (see main.cpp).
// Status files are written at the host's time, ahead of the test's clock, and count as
// fresh (see tests/core/console_fixture.h).

#include <memory>
#include <optional>
#include <string>

#include "krv_manager/main_window.h"
#include "tests/core/console_fixture.h"
#include "tests/core/fake_clock.h"
#include "tests/support/test_machine.h"

namespace krv::test {

class ConsoleTest : public MachineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A portable terminal folder laid out by the machine builder (never started, so its
    // terminal64.exe is a placeholder): Config\common.ini with the Login and Server lines
    // given, and the MQL5 layout. Returns the folder. Tests put their terminals below D:\Farm: a
    // process anywhere on the host whose command line names a folder makes that portable
    // terminal online, and terminals of other test runs under Wine are called D:\MT5-n.
    std::string add_terminal(const std::string& dir, std::optional<std::string> login = std::nullopt,
                             std::optional<std::string> server = std::nullopt);
    // The expert's status line, written now (the terminal counts as online).
    void write_status(const std::string& dir, const std::string& line);
    // Makes the status file an hour older than the test's clock: no longer online.
    void age_status(const std::string& dir);
    // A chart file of the profile "Default" naming the expert, and the expert's compiled
    // file (an empty name gives a chart without an expert).
    void add_chart(const std::string& dir, const std::string& file, const std::string& expert);

    // Opens a new window on the machine (closing any earlier one).
    MainWindow& open();
    MainWindow& win() { return *window_; }

    // Starts on WEDNESDAY_NOON.
    FakeClock clock;

private:
    std::unique_ptr<MainWindow> window_;
};

}  // namespace krv::test
