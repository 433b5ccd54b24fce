#include "tests/manager/console_fixture.h"

#include "krv_core/base/winpath.h"
#include "krv_core/expert/command_channel.h"
#include "krv_core/expert/terminal_client.h"
#include "krv_core/os/files.h"
#include "krv_core/text/numbers.h"
#include "krv_manager/prompt.h"
#include "krv_manager/theme.h"
#include "standin/machine_builder.h"

namespace krv::test {

void ConsoleTest::SetUp() {
    MachineTest::SetUp();
    clock.wall = WEDNESDAY_NOON;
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
    standin::TerminalSpec wanted;
    wanted.program = standin::Program::placeholder;
    if (login) {
        wanted.login = text::parse_int(*login);
        EXPECT_TRUE(wanted.login.has_value()) << "a login is a number: " << *login;
    }
    wanted.server = server;
    standin::make_portable_terminal(dir, wanted);
    return dir;
}

void ConsoleTest::write_status(const std::string& dir, const std::string& line) {
    machine().write(winpath::join(dir, "MQL5", "Files", std::string(STATUS_FILE)), line);
}

void ConsoleTest::age_status(const std::string& dir) {
    const std::string path = winpath::join(dir, "MQL5", "Files", std::string(STATUS_FILE));
    ASSERT_TRUE(os::set_mtime(path, clock.wall - 3600.0).ok());
}

void ConsoleTest::add_chart(const std::string& dir, const std::string& file, const std::string& expert) {
    standin::add_chart(dir, expert, "EURUSD", file);
}

MainWindow& ConsoleTest::open() {
    window_.reset();
    window_ = std::make_unique<MainWindow>(clock.clock(), make_terminal_client);
    return *window_;
}

}  // namespace krv::test
