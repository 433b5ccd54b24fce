// Processes through the OS layer: start, list and end a small helper program (built
// beside the tests), and the Windows quoting of command lines. The same tests run
// against the stand-in and against the Win32 side.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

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
#include "tests/support/fake_bridge_helper_path.h"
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

// A helper on pipes: what it writes comes back line by line, a read waits no longer than
// its limit, and ending the helper leaves no process behind.
class OsPipedProcess : public MachineTest {};

TEST_F(OsPipedProcess, LinesGoBothWaysAndTheEndOfInputEndsTheHelper) {
    auto helper = os::start_piped_process(test::fake_bridge_helper_path(), {"echo"});
    ASSERT_TRUE(helper) << helper.status().message;
    auto& h = **helper;
    const std::string long_line(200000, 'a');
    for (const std::string& line : {std::string("{\"id\": 1}"), std::string("多开器平仓"), long_line}) {
        ASSERT_TRUE(h.write_line(line).ok());
        const os::IpcRead r = h.read_line(10000);
        ASSERT_EQ(r.kind, os::IpcRead::Kind::line);
        EXPECT_EQ(r.line, line);
    }
    h.finish(10000);
    EXPECT_FALSE(os::process_alive(h.pid()));
    EXPECT_EQ(h.read_line(100).kind, os::IpcRead::Kind::closed);
    EXPECT_FALSE(h.write_line("after the end").ok());
}

TEST_F(OsPipedProcess, AReadWaitsOnlyItsLimitAndASilentHelperIsEnded) {
    auto helper = os::start_piped_process(test::fake_bridge_helper_path(), {"silent"});
    ASSERT_TRUE(helper) << helper.status().message;
    auto& h = **helper;
    EXPECT_EQ(h.read_line(200).kind, os::IpcRead::Kind::timeout);
    ASSERT_TRUE(os::process_alive(h.pid()));
    // It does not read its input: finishing gives up on it and ends it.
    h.finish(200);
    EXPECT_FALSE(os::process_alive(h.pid()));
}

TEST_F(OsPipedProcess, WhatTheHelperWritesToItsStandardErrorNeitherBlocksItNorReachesTheLines) {
    auto helper = os::start_piped_process(test::fake_bridge_helper_path(), {"noisy_echo"});
    ASSERT_TRUE(helper) << helper.status().message;
    auto& h = **helper;
    ASSERT_TRUE(h.write_line("after the noise").ok());
    const os::IpcRead r = h.read_line(10000);
    ASSERT_EQ(r.kind, os::IpcRead::Kind::line);
    EXPECT_EQ(r.line, "after the noise");
}

TEST_F(OsPipedProcess, DestroyingTheHelperEndsIt) {
    std::uint32_t pid = 0;
    {
        auto helper = os::start_piped_process(test::fake_bridge_helper_path(), {"silent"});
        ASSERT_TRUE(helper) << helper.status().message;
        pid = (*helper)->pid();
        ASSERT_TRUE(os::process_alive(pid));
    }
    EXPECT_FALSE(os::process_alive(pid));
}

TEST_F(OsPipedProcess, AProgramThatIsNotThereFailsWithTheReason) {
    const auto helper = os::start_piped_process("D:\\no such\\python.exe", {"-B", "x.py"});
    ASSERT_FALSE(helper);
    EXPECT_EQ(helper.status().err, os::Err::not_found) << helper.status().message;
}

TEST_F(OsPipedProcess, ProgramsAreFoundOnlyInTheAbsoluteFoldersOfThePath) {
#ifdef _WIN32
    const std::string name = "krv-python.exe";
    const char sep = ';';
#else
    const std::string name = "krv-python";
    const char sep = ':';
#endif
    machine().write(winpath::join("D:\\second", name), "MZ");
    machine().write(winpath::join("D:\\first", "other.exe"), "MZ");
    const std::string second = machine().native_path("D:\\second");
    const std::string first = machine().native_path("D:\\first");
#ifdef _WIN32
    const std::string path = std::string("relative") + sep + "D:\\first" + sep + "D:\\second\\";
#else
    // The stand-in's programs need the execute bit that a Windows file does not.
    ASSERT_EQ(::chmod((second + "/" + name).c_str(), 0755), 0);
    const std::string path = std::string("relative") + sep + first + sep + second;
#endif
    const auto saved = os::get_env("PATH");
    os::set_env("PATH", path);
    const auto found = os::find_on_path(name);
    const auto missing = os::find_on_path("krv-none");
    os::set_env("PATH", saved);
    ASSERT_TRUE(found);
    EXPECT_EQ(text::to_lower(*found), text::to_lower(winpath::join("D:\\second", name)));
    EXPECT_FALSE(missing);
}

}  // namespace
}  // namespace krv
