// Processes through the OS layer: start, list and end a small helper program (built
// beside the tests), and the Windows quoting of command lines. The same tests run
// against the stand-in and against the Win32 side.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "krv_core/base/winpath.h"
#include "krv_core/os/files.h"
#include "krv_core/os/process.h"
#include "krv_core/os/system.h"
#include "krv_core/text/case.h"
#include "tests/support/sleeper_path.h"
#include "tests/support/test_machine.h"
#include "tests/support/wait.h"

namespace krv {
namespace {

using test::MachineTest;

using test::sleeper_path;

std::optional<os::ProcessInfo> find_process(std::uint32_t pid) {
    const auto all = os::list_processes();
    if (!all)
        return std::nullopt;
    for (const os::ProcessInfo& p : *all) {
        if (p.pid == pid)
            return p;
    }
    return std::nullopt;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
        pos = end + 1;
    }
    return lines;
}

class OsProcess : public MachineTest {
protected:
    void TearDown() override {
        for (std::uint32_t pid : started_) {
            if (!os::process_alive(pid))
                continue;
            // It may end by itself in between.
            const os::Status ended = os::end_process(pid);
            EXPECT_TRUE(ended || ended.err == os::Err::not_found) << ended.message;
        }
        MachineTest::TearDown();
    }

    os::Outcome<std::uint32_t> start(const std::string& exe, const std::vector<std::string>& args,
                                     int show = os::SHOW_NORMAL) {
        const auto pid = os::start_process(exe, args, show);
        if (pid)
            started_.push_back(*pid);
        return pid;
    }

    // Starts the helper so that it writes its report and waits for the report.
    std::string report_of(const std::vector<std::string>& args, int show) {
        const std::string report = "D:\\out put\\report.txt";
        machine().mkdir("D:\\out put");
        std::vector<std::string> all{"--report", report};
        all.insert(all.end(), args.begin(), args.end());
        const auto pid = start(sleeper_path(), all, show);
        EXPECT_TRUE(pid.has_value()) << sleeper_path();
        KRV_EXPECT_EVENTUALLY(os::is_file(report)) << "the helper wrote no report";
        const std::string text = os::read_file(report).value_or("");
        EXPECT_TRUE(os::remove_file(report)) << "the next report would meet this one";
        return text;
    }

private:
    std::vector<std::uint32_t> started_;
};

TEST_F(OsProcess, AStartedProgramIsListedUntilEnded) {
    const std::string exe = "D:\\MT5 7\\terminal64.exe";
    machine().mkdir("D:\\MT5 7");
    ASSERT_TRUE(os::copy_file(sleeper_path(), exe));

    const auto pid = start(exe, {"/portable"});
    ASSERT_TRUE(pid.has_value());
    EXPECT_TRUE(os::process_alive(*pid));
    std::optional<os::ProcessInfo> seen;
    ASSERT_TRUE(test::wait_until([&] {
        seen = find_process(*pid);
        // A process caught while it starts its program shows no command line yet.
        return seen && text::iequals(seen->image_name, "terminal64.exe") && !seen->command_line.empty();
    })) << (seen ? seen->image_name : "not listed");
    EXPECT_TRUE(text::iequals(seen->command_line, "\"D:\\MT5 7\\terminal64.exe\" /portable"))
        << seen->command_line;

    ASSERT_TRUE(os::end_process(*pid));
    KRV_EXPECT_EVENTUALLY(!os::process_alive(*pid));
    KRV_EXPECT_EVENTUALLY(!find_process(*pid).has_value());
    EXPECT_FALSE(os::end_process(*pid));
}

TEST_F(OsProcess, ArgumentsAndTheShowFlagReachTheProgram) {
    machine().write("D:\\dir with blank\\input.txt", "input");
    const std::vector<std::string> args = {"/portable",
                                           "two words",
                                           "tab\there",
                                           "",
                                           "say \"hi\"",
                                           "trailing\\",
                                           "D:\\dir with blank\\input.txt"};
    const std::vector<std::string> lines = lines_of(report_of(args, os::SHOW_MINIMIZED));
    ASSERT_EQ(lines.size(), args.size() + 1);
    EXPECT_EQ(lines[0], "show=6");
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
        EXPECT_EQ(lines[i + 1], "0 " + args[i]);
    // The path reaches the program as a path it can open.
    EXPECT_TRUE(lines.back().starts_with("1 ")) << lines.back();

    EXPECT_EQ(lines_of(report_of({}, os::SHOW_NORMAL)), std::vector<std::string>{"show=1"});
}

TEST_F(OsProcess, TheListShowsTheCommandLineQuoted) {
    const auto pid = start(sleeper_path(), {"two words", "/portable", "plain"});
    ASSERT_TRUE(pid.has_value());
    std::optional<os::ProcessInfo> seen;
    ASSERT_TRUE(test::wait_until([&] {
        seen = find_process(*pid);
        return seen && !seen->command_line.empty();
    })) << "the helper is listed with its command line";
    EXPECT_TRUE(text::ends_with_icase(seen->command_line, " \"two words\" /portable plain"))
        << seen->command_line;
    EXPECT_TRUE(text::starts_with_icase(winpath::file_name(seen->image_name), "krv_test_sleeper"))
        << seen->image_name;
}

TEST_F(OsProcess, AProgramThatEndsByItselfIsGone) {
    const auto pid = start(sleeper_path(), {"--exit"});
    ASSERT_TRUE(pid.has_value());
    KRV_EXPECT_EVENTUALLY(!os::process_alive(*pid));
    EXPECT_FALSE(find_process(*pid).has_value());
}

TEST_F(OsProcess, StartingSomethingThatIsNoProgramFailsWithTheReason) {
    machine().write("D:\\fake\\terminal64.exe", "not a program");
    struct Case {
        const char* exe;
        std::optional<os::Err> err;  // none: any failure, as the system words it
    };
    const Case cases[] = {
        {"D:\\fake\\terminal64.exe", std::nullopt},
        {"D:\\missing\\terminal64.exe", os::Err::not_found},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exe);
        const auto started = start(c.exe, {"/portable"});
        ASSERT_FALSE(started.has_value());
        EXPECT_NE(started.status().err, os::Err::none);
        EXPECT_FALSE(started.status().message.empty());
        if (c.err) {
            EXPECT_EQ(started.status().err, *c.err) << started.status().message;
        }
    }
}

TEST(OsCommandLine, QuotingFollowsTheWindowsRules) {
    struct Case {
        std::string exe;
        std::vector<std::string> args;
        std::string line;
    };
    const Case cases[] = {
        {"D:\\MT5-1\\terminal64.exe", {"/portable"}, "D:\\MT5-1\\terminal64.exe /portable"},
        {"C:\\Program Files\\MT5\\terminal64.exe", {}, "\"C:\\Program Files\\MT5\\terminal64.exe\""},
        {"a.exe", {"two words", "tab\tx", ""}, "a.exe \"two words\" \"tab\tx\" \"\""},
        {"a.exe", {"say \"hi\""}, "a.exe \"say \\\"hi\\\"\""},
        {"a.exe", {"x\"y"}, "a.exe x\\\"y"},
        {"a.exe", {"a\\\"b"}, "a.exe a\\\\\\\"b"},
        // Backslashes are plain text except before a quotation mark, the closing one too.
        {"a.exe", {"C:\\plain\\"}, "a.exe C:\\plain\\"},
        {"a.exe", {"D:\\with blank\\"}, "a.exe \"D:\\with blank\\\\\""},
        {"a.exe", {"D:\\with blank\\x"}, "a.exe \"D:\\with blank\\x\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(os::quote_command_line(c.exe, c.args), c.line);
    }
}

}  // namespace
}  // namespace krv
