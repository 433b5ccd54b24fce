// Lays out the demo machine (KRV_MACHINE_ROOT on the stand-in) and starts its running
// terminals: an installed main terminal and six portable ones, most with the Korvel
// expert, one with the sibling expert, one without an expert, two not running.
//
// The started terminals outlive this program: it prints "pid <n>" for each on standard
// output, and whoever ran it ends them by those ids. Exit status 1 with the reason on
// standard error when the machine cannot be laid out or a terminal does not start.

#include <cstdint>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "krv_core/base/terminal_files.h"
#include "krv_core/base/winpath.h"
#include "krv_core/os/process.h"
#include "standin/machine_builder.h"

namespace {

using krv::standin::TerminalSpec;

struct DemoTerminal {
    std::string dir;  // a portable folder; empty for the installed main terminal
    std::optional<std::int64_t> login;
    std::string server;
    std::string expert;
    bool running;
};

const std::vector<DemoTerminal> DEMO_TERMINALS = {
    {"", 51000001, "DooTechnology-Live", "KorvelPro9", true},
    {"D:\\MT5-2", 51000002, "DooTechnology-Demo", "KorvelPro9", true},
    {"D:\\MT5-3", 61200033, "Exness-MT5Real8", "KorvelPro9", true},
    {"D:\\MT5-4", 73000044, "AmillexGlobal-Major", "VantroPro7", true},
    {"D:\\MT5-5", 51000005, "DooTechnology-Live", "KorvelPro9", false},
    {"D:\\MT5-6", 88000066, "ICMarketsSC-Demo", "", true},
    {"D:\\MT5-7", std::nullopt, "DooTechnology-Demo", "", false},
};

constexpr const char* INSTALLED_DIR = "C:\\Program Files\\MetaTrader 5";

TerminalSpec spec_of(const DemoTerminal& t) {
    TerminalSpec wanted;
    wanted.login = t.login;
    wanted.server = t.server;
    wanted.expert = t.expert;
    return wanted;
}

// Starts the terminal minimised, so that the console stays in front, and waits until
// it is ready.
std::uint32_t start(const std::string& exe, const std::string& data_dir, bool portable) {
    std::vector<std::string> args;
    if (portable)
        args.emplace_back(krv::PORTABLE_SWITCH);
    const auto pid = krv::os::start_process(exe, args, krv::os::SHOW_MINIMIZED);
    if (!pid)
        throw krv::standin::BuildError("cannot start " + exe + ": " + pid.status().message);
    if (!krv::standin::wait_ready(data_dir, *pid)) {
        const krv::os::Status ended = krv::os::end_process(*pid);
        throw krv::standin::BuildError(exe + " was not ready in time" +
                                       (ended ? std::string() : "; ending it failed: " + ended.message));
    }
    return *pid;
}

}  // namespace

int main() {
    std::vector<std::uint32_t> started;
    try {
        for (const DemoTerminal& t : DEMO_TERMINALS) {
            std::string exe, data_dir;
            const bool portable = !t.dir.empty();
            if (portable) {
                exe = krv::standin::make_portable_terminal(t.dir, spec_of(t));
                data_dir = t.dir;
            } else {
                const krv::standin::InstalledTerminal inst =
                    krv::standin::install_terminal(INSTALLED_DIR, spec_of(t));
                exe = inst.exe;
                data_dir = inst.data_dir;
            }
            if (!t.running)
                continue;
            started.push_back(start(exe, data_dir, portable));
            std::cout << "pid " << started.back() << std::endl;
        }
    } catch (const std::exception& e) {
        std::cerr << "krv_demo_machine: " << e.what() << "\n";
        for (std::uint32_t pid : started) {
            if (const krv::os::Status ended = krv::os::end_process(pid); !ended)
                std::cerr << "krv_demo_machine: cannot end pid " << pid << ": " << ended.message << "\n";
        }
        return 1;
    }
    return 0;
}
