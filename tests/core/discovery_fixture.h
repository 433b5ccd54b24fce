#pragma once
// Terminal folders on the test machine, laid out as the trading terminal leaves them:
// portable folders, installed program folders and the data folders bound to them.

#include <optional>
#include <string>
#include <string_view>

#include "krv_core/discovery/installed.h"
#include "krv_core/os/files.h"
#include "krv_core/os/system.h"
#include "krv_core/base/terminal_files.h"
#include "krv_core/text/encoding.h"
#include "krv_core/base/winpath.h"
#include "tests/support/test_machine.h"

namespace krv::test {

class DiscoveryTest : public MachineTest {
protected:
    // A portable terminal: the program and its Config folder, with the login lines when given.
    void make_portable(const std::string& dir, std::string_view login = {}, std::string_view server = {}) {
        machine().write(winpath::join(dir, TERM_EXE), "MZ");
        machine().mkdir(winpath::join(dir, CONFIG_DIR));
        if (!login.empty() || !server.empty())
            write_common_ini(dir, login, server);
    }

    // An installed program folder: the program without an MQL5 folder.
    void make_program_dir(const std::string& dir) { machine().write(winpath::join(dir, TERM_EXE), "MZ"); }

    // A data folder under %APPDATA%\MetaQuotes\Terminal bound to the program folder by
    // origin.txt, written in UTF-16LE with its mark as the terminal writes it.
    std::string make_data_dir(std::string_view id, const std::string& program_dir) {
        std::string dir = winpath::join(_terminal_data_root(), id);
        machine().write(winpath::join(dir, ORIGIN_FILE), text::encode(program_dir, text::Encoding::utf16le));
        machine().mkdir(winpath::join(dir, CONFIG_DIR));
        machine().mkdir(winpath::join(dir, EXPERTS_DIR));
        return dir;
    }

    // A program folder and one data folder bound to it.
    std::string make_installed(const std::string& program_dir, std::string_view id) {
        make_program_dir(program_dir);
        return make_data_dir(id, program_dir);
    }

    void write_common_ini(const std::string& dir, std::string_view login, std::string_view server) {
        std::string ini =
            "[Common]\r\nLogin=" + std::string(login) + "\r\nServer=" + std::string(server) + "\r\n";
        machine().write(winpath::join(dir, COMMON_INI), text::encode(ini, text::Encoding::utf16le));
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
};

}  // namespace krv::test
