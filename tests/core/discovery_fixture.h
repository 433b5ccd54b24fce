#pragma once
// Terminal folders on the test machine, laid out by the machine builder as the trading
// terminal leaves them: portable folders, installed program folders and the data
// folders bound to them. None of them is started, so the program file is a placeholder.

#include <optional>
#include <string>
#include <string_view>

#include "krv_core/base/terminal_files.h"
#include "krv_core/base/winpath.h"
#include "krv_core/discovery/installed.h"
#include "krv_core/os/files.h"
#include "krv_core/os/system.h"
#include "krv_core/text/encoding.h"
#include "krv_core/text/numbers.h"
#include "standin/machine_builder.h"
#include "tests/support/test_machine.h"

namespace krv::test {

class DiscoveryTest : public MachineTest {
protected:
    // A portable terminal: the program, Config with common.ini and the MQL5 layout; the
    // Login and Server lines when given.
    void make_portable(const std::string& dir, std::string_view login = {}, std::string_view server = {}) {
        standin::make_portable_terminal(dir, wanted_terminal(login, server));
    }

    // An installed program folder: the program without an MQL5 folder.
    void make_program_dir(const std::string& dir) {
        standin::place_program_files(dir, standin::Program::placeholder);
    }

    // A data folder %APPDATA%\MetaQuotes\Terminal\<id> bound to the program folder by
    // origin.txt, written in UTF-16LE with its mark as the terminal writes it.
    std::string make_data_dir(std::string_view id, const std::string& program_dir) {
        return standin::add_data_dir(program_dir, std::string(id), wanted_terminal({}, {}));
    }

    // A program folder and one data folder bound to it.
    std::string make_installed(const std::string& program_dir, std::string_view id) {
        make_program_dir(program_dir);
        return make_data_dir(id, program_dir);
    }

    // Config\common.ini of the terminal folder with the Login and Server lines given.
    void write_common_ini(const std::string& dir, std::string_view login, std::string_view server) {
        const TerminalSpec wanted = wanted_terminal(login, server);
        standin::write_common_ini(dir, wanted.login, wanted.server);
    }

    // Makes the drive where the machine can change drives; the Windows leg has C: to G:.
    void ensure_drive(char letter) {
        if (TestMachine::can_change_drives() && !os::drive_exists(letter))
            machine().add_drive(letter);
    }

    // A folder of the user's profile (Desktop, Documents, ...).
    std::string profile_dir(std::string_view sub) {
        return winpath::join(os::get_env("USERPROFILE").value_or("C:\\Users\\user"), sub);
    }

private:
    using TerminalSpec = standin::TerminalSpec;

    // A terminal that only lies on disk, with the lines given (none for empty texts).
    static TerminalSpec wanted_terminal(std::string_view login, std::string_view server) {
        TerminalSpec wanted;
        wanted.program = standin::Program::placeholder;
        if (!login.empty()) {
            wanted.login = text::parse_int(login);
            EXPECT_TRUE(wanted.login.has_value()) << "a login is a number: " << login;
        }
        wanted.server = server.empty() ? std::nullopt : std::optional<std::string>(server);
        return wanted;
    }
};

}  // namespace krv::test
