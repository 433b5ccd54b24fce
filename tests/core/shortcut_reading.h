#pragma once
// Reads a shortcut file back with a reader that shares nothing with the code that wrote
// it: lnkinfo of liblnk (Debian package liblnk-utils), a parser of the public Shell Link
// format. On the native leg it reads the stand-in's file at its host path. Under Wine a
// test can still start a Linux program, by its Z: path, but cannot wait for it or take
// its output: the file is copied to a folder under Z:\tmp, a shell runs lnkinfo there
// into a file and renames that file when done, and the test waits for the name.
//
// lnkinfo of this release shows 0 for the window of every shortcut, so the window is
// read from the header itself, at its place in the format.

#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "krv_core/base/winpath.h"
#include "krv_core/os/files.h"
#include "krv_core/os/process.h"
#include "krv_core/os/shortcut.h"
#include "krv_core/os/system.h"
#include "standin/wait_until.h"

namespace krv::test {

inline constexpr std::string_view LNKINFO = "Z:\\usr\\bin\\lnkinfo";
inline constexpr std::size_t LINK_SHOW_COMMAND_OFFSET = 0x3C;

// What lnkinfo showed: each "name : value" line of its report by name (the first line
// of a name wins), or why there is no report.
struct LnkReport {
    std::string error;  // empty when lnkinfo read the file
    std::string text;   // the whole report, for failure messages
    std::map<std::string, std::string> fields;

    [[nodiscard]] std::string field(const std::string& name) const {
        const auto it = fields.find(name);
        return it == fields.end() ? "<absent>" : it->second;
    }
};

namespace shortcut_reading_detail {

inline std::string trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = s.find_last_not_of(" \t\r");
    return std::string(s.substr(first, last - first + 1));
}

inline LnkReport parse(std::string text) {
    LnkReport report;
    std::erase(text, '\r');
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string_view line(text.data() + start, end - start);
        // "\tLocal path\t\t\t: D:\MT5-3\terminal64.exe": the name ends at the first colon.
        if (const auto colon = line.find(':'); colon != std::string_view::npos) {
            const std::string name = trimmed(line.substr(0, colon));
            std::string value(line.substr(colon + 1));
            if (!value.empty() && value.front() == ' ')
                value.erase(0, 1);
            if (!name.empty())
                report.fields.emplace(name, value);
        }
        start = end + 1;
    }
    report.text = std::move(text);
    return report;
}

// The text with "?" for every character outside ASCII, as a Western code page holds it.
inline std::string code_page_form(std::string_view utf8) {
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte < 0x80)
            out.push_back(static_cast<char>(byte));
        else if ((byte & 0xC0) != 0x80)
            out.push_back('?');  // the lead byte of a character; its continuation bytes go
    }
    return out;
}

// A shell word in single quotes.
inline std::string shell_word(std::string_view s) {
    std::string out = "'";
    for (const char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out.push_back(c);
    }
    return out + "'";
}

#ifdef _WIN32
inline LnkReport run_lnkinfo(const std::string& lnk_path) {
    static int serial = 0;
    const std::string name = "krv-lnkinfo-" + std::to_string(static_cast<long long>(os::now() * 1000)) + "-" +
                             std::to_string(++serial);
    const std::string dir = "Z:\\tmp\\" + name;
    const std::string host_dir = "/tmp/" + name;
    LnkReport failed;
    if (os::Status st = os::make_dirs(dir); !st) {
        failed.error = "cannot make " + dir + ": " + st.message;
        return failed;
    }
    if (os::Status st = os::copy_file(lnk_path, dir + "\\in.lnk"); !st) {
        failed.error = "cannot copy " + lnk_path + " to " + dir + ": " + st.message;
        static_cast<void>(os::remove_tree(dir));
        return failed;
    }
    const std::string part = shell_word(host_dir + "/report.part");
    const std::string script = "/usr/bin/lnkinfo " + shell_word(host_dir + "/in.lnk") + " >" + part +
                               " 2>&1; echo krv-exit: $? >>" + part + "; mv " + part + " " +
                               shell_word(host_dir + "/report.txt");
    const auto pid = os::start_process("Z:\\bin\\sh", {"-c", script}, os::SHOW_NORMAL);
    const std::string report_path = dir + "\\report.txt";
    if (!pid) {
        failed.error = "cannot start Z:\\bin\\sh under Wine: " + pid.status().message;
    } else if (!wait_until([&] { return os::exists(report_path); })) {
        failed.error = "lnkinfo under Wine wrote no report in " + dir;
    }
    if (!failed.error.empty()) {
        static_cast<void>(os::remove_tree(dir));
        return failed;
    }
    auto bytes = os::read_file(report_path);
    static_cast<void>(os::remove_tree(dir));
    if (!bytes) {
        failed.error = "cannot read the report of lnkinfo: " + bytes.status().message;
        return failed;
    }
    LnkReport report = parse(std::move(*bytes));
    if (report.field("krv-exit") != "0")
        report.error = "lnkinfo failed:\n" + report.text;
    return report;
}
#else
inline LnkReport run_lnkinfo(const std::string& lnk_path) {
    const std::string command = "/usr/bin/lnkinfo " + shell_word(os::host_path(lnk_path)) + " 2>&1";
    LnkReport failed;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        failed.error = "cannot run " + command;
        return failed;
    }
    std::string text;
    char buf[4096];
    while (const std::size_t n = std::fread(buf, 1, sizeof buf, pipe))
        text.append(buf, n);
    const int status = ::pclose(pipe);
    LnkReport report = parse(std::move(text));
    if (status != 0)
        report.error = "lnkinfo failed (status " + std::to_string(status) + "):\n" + report.text;
    return report;
}
#endif

}  // namespace shortcut_reading_detail

// The report of lnkinfo on the shortcut file (a Windows path); a report whose error is
// set when lnkinfo is missing, could not be run or could not read the file.
inline LnkReport read_with_lnkinfo(const std::string& lnk_path) {
    if (!os::is_file(std::string(LNKINFO))) {
        LnkReport missing;
        missing.error = "lnkinfo is not installed (Debian package liblnk-utils, see scripts/setup)";
        return missing;
    }
    return shortcut_reading_detail::run_lnkinfo(lnk_path);
}

// The window the shortcut opens, from its header; absent when the file is too short or
// cannot be read.
inline std::optional<std::uint32_t> header_show_command(const std::string& lnk_path) {
    const auto bytes = os::read_file(lnk_path);
    if (!bytes || bytes->size() < LINK_SHOW_COMMAND_OFFSET + 4)
        return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value |= std::uint32_t{static_cast<unsigned char>((*bytes)[LINK_SHOW_COMMAND_OFFSET + i])} << (8 * i);
    return value;
}

// Expects lnkinfo to find every property of the shortcut as wanted, and the header the
// window. The caller names the case with SCOPED_TRACE.
inline void expect_shortcut_reads(const std::string& lnk_path, const os::ShellLink& want) {
    const LnkReport report = read_with_lnkinfo(lnk_path);
    ASSERT_EQ(report.error, "") << lnk_path;
    const std::string target_read = report.field("Local path");
#ifdef _WIN32
    // Wine's shell stores the target only in the system code page, where a character
    // the page lacks becomes "?" (Windows stores the UTF-16 form beside it).
    if (target_read != want.target_path)
        EXPECT_EQ(target_read, shortcut_reading_detail::code_page_form(want.target_path)) << report.text;
#else
    EXPECT_EQ(target_read, want.target_path) << report.text;
#endif
    EXPECT_EQ(report.field("Command line arguments"), want.arguments) << report.text;
    EXPECT_EQ(report.field("Working directory"), want.working_dir) << report.text;
    EXPECT_EQ(report.field("Description"), want.description) << report.text;
    EXPECT_EQ(header_show_command(lnk_path), static_cast<std::uint32_t>(want.show));
}

}  // namespace krv::test
