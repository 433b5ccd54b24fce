#include "tests/manager/console_fixture.h"

#include "krv_core/expert/placement.h"
#include "krv_core/expert/command_channel.h"
#include "krv_core/os/files.h"
#include "krv_core/os/system.h"
#include "krv_core/base/winpath.h"
#include "krv_manager/prompt.h"
#include "krv_manager/theme.h"

namespace krv::test {

void ConsoleTest::SetUp() {
    MachineTest::SetUp();
    init_theme();
    Prompt::instance().clear();
}

void ConsoleTest::TearDown() {
    window_.reset();
    Prompt::instance().clear();
    MachineTest::TearDown();
}

std::string ConsoleTest::add_terminal(const std::string& dir, std::optional<std::string> login,
                                      std::optional<std::string> server) {
    machine().write(winpath::join(dir, "terminal64.exe"), "MZ");
    std::string ini = "[Common]\r\n";
    if (login)
        ini += "Login=" + *login + "\r\n";
    if (server)
        ini += "Server=" + *server + "\r\n";
    machine().write(winpath::join(dir, "Config", "common.ini"), ini);
    machine().mkdir(winpath::join(dir, "MQL5", "Files"));
    return dir;
}

void ConsoleTest::write_status(const std::string& dir, const std::string& line) {
    machine().write(winpath::join(dir, "MQL5", "Files", std::string(STATUS_FILE)), line);
}

void ConsoleTest::age_status(const std::string& dir) {
    const std::string path = winpath::join(dir, "MQL5", "Files", std::string(STATUS_FILE));
    ASSERT_TRUE(os::set_mtime(path, os::now() - 3600.0).ok());
}

void ConsoleTest::add_chart(const std::string& dir, const std::string& file, const std::string& expert) {
    machine().write(winpath::join(dir, "MQL5", "Profiles", "Charts", "Default", file),
                    "<chart>\r\nsymbol=EURUSD\r\n<expert>\r\nname=" + expert + "\r\npath=Experts\\" + expert +
                        ".ex5\r\n</expert>\r\n</chart>\r\n");
}

void ConsoleTest::ship_expert() {
    machine().write(winpath::join(machine().app_dir(), std::string(RESOURCE_DIR), std::string(EX5_NAME)),
                    "shipped expert");
}

MainWindow& ConsoleTest::open() {
    window_.reset();
    window_ = std::make_unique<MainWindow>([this] { return clock; });
    return *window_;
}

}  // namespace krv::test
