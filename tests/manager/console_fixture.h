#pragma once
// A temporary machine with portable terminals in it, and the console window opened on
// it offscreen with a clock the test sets. Message boxes are scripted (see main.cpp).

#include <memory>
#include <optional>
#include <string>

#include "krv_manager/main_window.h"
#include "tests/support/test_machine.h"

namespace krv::test {

// 2024-01-03 12:00 at UTC+8, a Wednesday: outside the weekend window.
inline constexpr double WEDNESDAY_NOON = 1704254400.0;
// 2024-01-06 08:00 at UTC+8, the Saturday the weekend window opens.
inline constexpr double SATURDAY_0800 = 1704499200.0;

class ConsoleTest : public MachineTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A portable terminal folder: terminal64.exe, Config\common.ini with the lines given,
    // and MQL5\Files. Returns the folder. Tests put their terminals below D:\Farm: a
    // process anywhere on the host whose command line names a folder makes that portable
    // terminal online, and terminals of other test runs under Wine are called D:\MT5-n.
    std::string add_terminal(const std::string& dir, std::optional<std::string> login = std::nullopt,
                             std::optional<std::string> server = std::nullopt);
    // The expert's status line, written now (the terminal counts as online).
    void write_status(const std::string& dir, const std::string& line);
    // Makes the status file older than the 60 s that count as online.
    void age_status(const std::string& dir);
    // A chart file naming the expert (an empty name gives an empty name line).
    void add_chart(const std::string& dir, const std::string& file, const std::string& expert);
    // Places the shipped expert in the program's resource folder.
    void ship_expert();

    // Opens a new window on the machine (closing any earlier one).
    MainWindow& open();
    MainWindow& win() { return *window_; }

    double clock = WEDNESDAY_NOON;

private:
    std::unique_ptr<MainWindow> window_;
};

}  // namespace krv::test
