#pragma once
// A machine for the provisioning tests: the terminal root on D:, a ledger that is never
// loaded from or saved to disk, and the main installed terminal on C: when a test asks
// for it.

#include <string>

#include "krv_core/base/terminal_files.h"
#include "krv_core/base/winpath.h"
#include "krv_core/records/ledger.h"
#include "standin/machine_builder.h"
#include "tests/core/discovery_fixture.h"

namespace krv::test {

inline constexpr std::string_view MAIN_PROGRAM_DIR = "C:\\Program Files\\MetaTrader 5";

class ProvisionTest : public DiscoveryTest {
protected:
    void SetUp() override {
        DiscoveryTest::SetUp();
        ensure_drive('D');
        cfg_.term_root = "D:\\";
    }

    // The main installed terminal: its program folder on C: and its data folder. The
    // program is a placeholder unless the spec asks for the stand-in.
    standin::InstalledTerminal install_main(standin::TerminalSpec wanted = placeholder_spec()) {
        return standin::install_terminal(std::string(MAIN_PROGRAM_DIR), wanted);
    }

    static standin::TerminalSpec placeholder_spec() {
        standin::TerminalSpec spec;
        spec.program = standin::Program::placeholder;
        return spec;
    }

    // <term_root>\MT5-<n>.
    std::string target_of(int n) const { return winpath::join(cfg_.term_root, "MT5-" + std::to_string(n)); }

    // A ledger row for terminal n with the folder and program given.
    Account& add_row(int n, const std::string& dir, const std::string& exe, bool portable) {
        Account row;
        row.term_index = n;
        row.term_dir = dir;
        row.term_exe = exe;
        row.portable = portable;
        cfg_.accounts.push_back(row);
        return cfg_.accounts.back();
    }

    Config cfg_{Config::NoLoad{}};
};

}  // namespace krv::test
