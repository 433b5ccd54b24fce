// The test machine's tear-down: what a test left running from the machine ends with it,
// and nothing else does.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "krv_core/os/files.h"
#include "krv_core/os/process.h"
#include "tests/support/machine_processes.h"
#include "tests/support/sleeper_path.h"
#include "tests/support/test_machine.h"
#include "tests/support/wait.h"

namespace krv::test {
namespace {

// Ends the process when the test leaves, however it leaves.
class Started {
public:
    explicit Started(std::uint32_t pid) : pid_(pid) {}
    ~Started() {
        if (os::process_alive(pid_) && !os::end_process(pid_))
            ADD_FAILURE() << "cannot end process " << pid_;
    }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;
    std::uint32_t pid() const { return pid_; }

private:
    std::uint32_t pid_;
};

TEST(MachineProcesses, OnlyProgramsInsideTheFoldersAreTheMachines) {
    struct Case {
        const char* command_line;
        std::vector<std::string> folders;
        bool inside;
    };
    const Case cases[] = {
        {"\"D:\\MT5 7\\terminal64.exe\" /portable", {"D:\\"}, true},
        {"d:\\mt5-1\\terminal64.exe /portable", {"D:\\MT5-1"}, true},
        {"D:/MT5-1/terminal64.exe", {"C:\\Tools", "d:\\mt5-1\\"}, true},
        {"D:\\MT5-10\\terminal64.exe", {"D:\\MT5-1"}, false},  // a sibling that begins alike
        {"D:\\MT5-1", {"D:\\MT5-1"}, false},                   // the folder itself is no program
        {"Z:\\build\\krv_test_sleeper D:\\MT5-1\\terminal64.exe", {"D:\\"}, false},  // names it only
        {"\"Z:\\build dir\\sleeper\" \"D:\\MT5-1\\terminal64.exe\"", {"D:\\"}, false},
        {"C:\\windows\\system32\\services.exe", {"D:\\", "C:\\KorvelMT5多开管理器"}, false},
        {"terminal64.exe /portable", {"D:\\"}, false},  // no folder at all
        {"", {"D:\\"}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lies_under(program_of(c.command_line), c.folders), c.inside) << c.command_line;
}

TEST(MachineProcesses, TearDownEndsWhatRunsFromTheMachineAndNothingElse) {
    const std::string exe = "D:\\MT5-1\\terminal64.exe";
    std::uint32_t inside = 0;
    std::optional<Started> outside;
    {
        TestMachine machine;
        machine.mkdir("D:\\MT5-1");
        ASSERT_TRUE(os::copy_file(sleeper_path(), exe));
        const auto left = os::start_process(exe, {"/portable"}, os::SHOW_NORMAL);
        ASSERT_TRUE(left.has_value()) << exe;
        inside = *left;
        // A program elsewhere that only names the machine's program in its arguments.
        const auto other = os::start_process(sleeper_path(), {exe}, os::SHOW_NORMAL);
        ASSERT_TRUE(other.has_value()) << sleeper_path();
        outside.emplace(*other);
        // The tear-down can only end what the process list shows.
        KRV_ASSERT_EVENTUALLY(process_listed(inside) && process_listed(outside->pid()));
    }
    EXPECT_FALSE(os::process_alive(inside)) << "the program left running from drive D: was ended";
    EXPECT_TRUE(os::process_alive(outside->pid())) << "a program outside the machine stays";
}

// Wine's own processes on the host show command lines such as
// C:\windows\system32\services.exe: text that reads as a program on the machine's C:
// drive, while the program they run is Wine's. Such a process is left alone.
TEST(MachineProcesses, ACommandLineThatOnlyNamesTheMachineIsLeftAlone) {
#ifdef _WIN32
    GTEST_SKIP() << "a command line naming another program than the one that runs is made with bash";
#else
    std::optional<Started> lookalike;
    {
        TestMachine machine;
        const auto started = os::start_process(
            "Z:\\bin\\bash", {"-c", "exec -a 'C:\\windows\\system32\\services.exe' sleep 60"},
            os::SHOW_NORMAL);
        ASSERT_TRUE(started.has_value());
        lookalike.emplace(*started);
        KRV_ASSERT_EVENTUALLY([&] {
            const auto all = os::list_processes();
            return all && std::any_of(all->begin(), all->end(), [&](const os::ProcessInfo& p) {
                       return p.pid == *started &&
                              program_of(p.command_line) == "C:\\windows\\system32\\services.exe";
                   });
        }());
    }
    EXPECT_TRUE(os::process_alive(lookalike->pid())) << "a process that runs no program of the machine stays";
#endif
}

}  // namespace
}  // namespace krv::test
