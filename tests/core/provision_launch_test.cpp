// Starting terminals by number: the main installed terminal as it is, other installed
// terminals converted first, portable ones with "/portable", minimised when asked. The
// terminals started here are real stand-in processes; each test takes charge of the
// ones it started so that they end with it.

#include "krv_core/provisioning/launch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "krv_core/base/terminal_files.h"
#include "krv_core/base/winpath.h"
#include "krv_core/discovery/scan.h"
#include "krv_core/os/files.h"
#include "krv_core/os/process.h"
#include "krv_core/records/registry.h"
#include "krv_core/text/case.h"
#include "krv_core/text/encoding.h"
#include "standin/machine_builder.h"
#include "standin/standin_files.h"
#include "tests/core/provision_fixture.h"
#include "tests/core/result_compare.h"
#include "tests/support/machine_processes.h"
#include "tests/support/wait.h"

namespace krv {
namespace {

using standin::RunningTerminal;
using test::ProvisionTest;
using test::StepRecorder;

constexpr const char* FOUR_PROGRAM_DIR = "C:\\Program Files\\MetaTrader 5 Four";
constexpr const char* STARTED = "已启动";
constexpr const char* NO_PROGRAM = "终端程序不存在";

class LaunchTest : public ProvisionTest {
protected:
    // Installed terminal number 4 with the stand-in as its program, in the ledger.
    standin::InstalledTerminal install_four() {
        const auto four = standin::install_terminal(FOUR_PROGRAM_DIR, standin::TerminalSpec{});
        add_row(4, four.data_dir, four.exe, false);
        return four;
    }

    // Takes charge of the terminal that a launch started in the data folder, once it is
    // ready; it ends with the test.
    std::unique_ptr<RunningTerminal> started_in(const std::string& data_dir) {
        if (!test::wait_until([&] { return standin::ready_pid(data_dir).has_value(); }))
            return nullptr;
        return std::make_unique<RunningTerminal>(*standin::ready_pid(data_dir), data_dir);
    }

    // The command line of the process as the system lists it; empty when it is not listed.
    static std::string command_line_of(std::uint32_t pid) {
        std::string line;
        static_cast<void>(test::wait_until([&] {
            for (const os::ProcessInfo& p : os::list_processes().value_or(std::vector<os::ProcessInfo>{}))
                if (p.pid == pid)
                    line = p.command_line;
            return !line.empty();
        }));
        return line;
    }

    // The show-window flag the terminal of the data folder logged at its start.
    static std::optional<int> logged_show_flag(const std::string& data_dir) {
        const std::string logs = winpath::join(data_dir, LOGS_DIR);
        for (const os::DirEntry& e : os::list_dir(logs).value_or(std::vector<os::DirEntry>{})) {
            const auto bytes = os::read_file(winpath::join(logs, e.name));
            const std::string log = bytes ? text::decode_lenient(*bytes).text : std::string();
            const std::size_t at = log.rfind(standin::SHOW_WINDOW_LOG);
            if (at != std::string::npos)
                return std::stoi(log.substr(at + standin::SHOW_WINDOW_LOG.size()));
        }
        return std::nullopt;
    }
};

TEST_F(LaunchTest, MainInstalledTerminalStartsFromItsProgramWithoutArgument) {
    const auto main = install_main(standin::TerminalSpec{});
    const Account before = add_row(1, main.data_dir, main.exe, false);

    EXPECT_EQ(launch_terminal(cfg_, 1), (Result{true, STARTED}));

    const auto started = started_in(main.data_dir);
    ASSERT_NE(started, nullptr) << "no terminal came up in " << main.data_dir;
    EXPECT_TRUE(os::process_alive(started->pid()));
    EXPECT_TRUE(text::iequals(command_line_of(started->pid()), os::quote_command_line(main.exe, {})));
    EXPECT_EQ(logged_show_flag(main.data_dir), os::SHOW_NORMAL);
    EXPECT_EQ(*acct_by_index(cfg_, 1), before) << "the main terminal is never converted";
    EXPECT_FALSE(os::exists(target_of(1)));
}

TEST_F(LaunchTest, RunningInstalledTerminalIsLeftAlone) {
    const auto four = install_four();
    const Account before = *acct_by_index(cfg_, 4);
    RunningTerminal running(four.exe, false);

    EXPECT_EQ(launch_terminal(cfg_, 4),
              (Result{false, "该终端正在运行，暂不转换（下次关闭后再自动转便携）"}));

    EXPECT_EQ(*acct_by_index(cfg_, 4), before);
    EXPECT_FALSE(os::exists(target_of(4)));
    EXPECT_FALSE(is_disabled(four.data_dir));
    EXPECT_TRUE(os::is_file(four.exe));
    EXPECT_TRUE(os::process_alive(running.pid()));
}

TEST_F(LaunchTest, InstalledTerminalIsConvertedThenStartedPortable) {
    const auto four = install_four();
    StepRecorder sink;

    EXPECT_EQ(launch_terminal(cfg_, 4, false, &sink), (Result{true, STARTED}));

    const std::string target = target_of(4);
    const std::string exe = winpath::join(target, TERM_EXE);
    const Account& row = *acct_by_index(cfg_, 4);
    EXPECT_EQ(row.term_dir, target);
    EXPECT_EQ(row.term_exe, exe);
    EXPECT_TRUE(row.portable);
    EXPECT_EQ(load_term_indexes().entries(), (std::vector<TermIndexMap::Entry>{{norm_key(target), 4}}));
    EXPECT_FALSE(sink.step_texts().empty()) << "the conversion was heard of";

    const auto started = started_in(target);
    ASSERT_NE(started, nullptr) << "no terminal came up in " << target;
    EXPECT_TRUE(text::iequals(command_line_of(started->pid()),
                              os::quote_command_line(exe, {std::string(PORTABLE_SWITCH)})));
    EXPECT_FALSE(standin::ready_pid(four.data_dir).has_value()) << "the old data folder stays idle";
}

TEST_F(LaunchTest, NumberWithoutRowStartsItsPortableFolder) {
    const std::string exe = standin::make_portable_terminal(target_of(7), standin::TerminalSpec{});

    EXPECT_EQ(launch_terminal(cfg_, 7), (Result{true, STARTED}));

    const auto started = started_in(target_of(7));
    ASSERT_NE(started, nullptr);
    EXPECT_TRUE(text::iequals(command_line_of(started->pid()),
                              os::quote_command_line(exe, {std::string(PORTABLE_SWITCH)})));
    EXPECT_TRUE(cfg_.accounts.empty());
}

TEST_F(LaunchTest, MinimisedFlagReachesTheStartedTerminal) {
    const struct {
        int n;
        bool minimized;
        int flag;
    } cases[] = {{5, true, os::SHOW_MINIMIZED}, {6, false, os::SHOW_NORMAL}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        const std::string exe = standin::make_portable_terminal(target_of(c.n), standin::TerminalSpec{});
        add_row(c.n, target_of(c.n), exe, true);

        EXPECT_EQ(launch_terminal(cfg_, c.n, c.minimized), (Result{true, STARTED}));

        const auto started = started_in(target_of(c.n));
        ASSERT_NE(started, nullptr);
        EXPECT_EQ(logged_show_flag(target_of(c.n)), c.flag);
    }
}

TEST_F(LaunchTest, FailuresSayWhyAndStartNothing) {
    // A portable terminal whose folder was deleted.
    add_row(3, target_of(3), winpath::join(target_of(3), TERM_EXE), true);
    EXPECT_EQ(launch_terminal(cfg_, 3), (Result{false, NO_PROGRAM}));
    // A number without a row and without a folder.
    EXPECT_EQ(launch_terminal(cfg_, 8), (Result{false, NO_PROGRAM}));
    // The main installed terminal whose program is gone.
    add_row(1, "C:\\Users\\Gone\\Terminal\\ABC", "C:\\Program Files\\Gone\\terminal64.exe", false);
    EXPECT_EQ(launch_terminal(cfg_, 1), (Result{false, NO_PROGRAM}));
    // An installed row without a data folder goes straight to the conversion.
    const auto four = standin::install_terminal(FOUR_PROGRAM_DIR, placeholder_spec());
    add_row(4, "", four.exe, false);
    EXPECT_EQ(launch_terminal(cfg_, 4), (Result{false, "转便携失败: 找不到该安装版的数据目录"}));
    EXPECT_FALSE(os::exists(target_of(4)));
    EXPECT_FALSE(acct_by_index(cfg_, 4)->portable);
}

TEST_F(LaunchTest, ProgramThatCannotStartGivesTheSystemsReason) {
    // A placeholder program: a file of the right name that is no program at all.
    standin::make_portable_terminal(target_of(2), placeholder_spec());
    const std::string exe = winpath::join(target_of(2), TERM_EXE);
    add_row(2, target_of(2), exe, true);
    const auto direct = os::start_process(exe, {std::string(PORTABLE_SWITCH)}, os::SHOW_NORMAL);
    ASSERT_FALSE(direct.has_value()) << "the placeholder started";
    ASSERT_FALSE(direct.status().message.empty());

    EXPECT_EQ(launch_terminal(cfg_, 2), (Result{false, direct.status().message}));
}

TEST_F(LaunchTest, ConversionWarningEndsTheMessage) {
    install_four();
    TermIndexMap map;
    map.set(norm_key("C:\\Main"), 1);
    ASSERT_TRUE(save_term_indexes(map));
    ASSERT_TRUE(os::set_readonly(index_file(), true));

    const Result r = launch_terminal(cfg_, 4);

    EXPECT_TRUE(r.ok);
    EXPECT_TRUE(r.message.starts_with(std::string(STARTED) + "\n⚠ ")) << r.message;
    EXPECT_NE(r.message.find("terminals.ini"), std::string::npos) << r.message;
    EXPECT_NE(started_in(target_of(4)), nullptr);
    ASSERT_TRUE(os::set_readonly(index_file(), false));
}

}  // namespace
}  // namespace krv
