#include "tests/support/machine_processes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "krv_core/base/winpath.h"
#include "krv_core/os/process.h"
#include "krv_core/text/case.h"
#include "tests/support/wait.h"

namespace krv::test {

// A quoted path may contain blanks: "C:\a b\x.exe" /q gives C:\a b\x.exe. If the closing quote is
// missing, the rest of the line is taken.
std::string program_of(const std::string& command_line) {
    if (!command_line.empty() && command_line.front() == '"') {
        const std::size_t close = command_line.find('"', 1);
        return command_line.substr(1, close == std::string::npos ? std::string::npos : close - 1);
    }
    return command_line.substr(0, command_line.find_first_of(" \t"));
}

// A process with an empty command line counts as not listed, and so does everything when the
// listing fails.
bool process_listed(std::uint32_t pid) {
    const auto all = os::list_processes();
    return all && std::any_of(all->begin(), all->end(), [&](const os::ProcessInfo& p) {
               return p.pid == pid && !p.command_line.empty();
           });
}

bool lies_under(const std::string& path, const std::vector<std::string>& folders) {
    // A path without a drive cannot be placed in a folder, so such processes are left alone.
    if (!winpath::has_drive(path))
        return false;
    const std::string normal = winpath::normalize(path);
    return std::any_of(folders.begin(), folders.end(), [&](const std::string& folder) {
        std::string prefix = winpath::normalize(folder);
        if (prefix.empty())
            return false;
        if (prefix.back() != '\\')
            prefix += '\\';
        // Only what is inside counts, not the folder itself nor a sibling that merely
        // begins with its name ("D:\MT5-1" against "D:\MT5-10").
        return normal.size() > prefix.size() && text::starts_with_icase(normal, prefix);
    });
}

void end_processes_under(const std::vector<std::string>& folders) {
    const auto all = os::list_processes();
    if (!all) {
        ADD_FAILURE() << "test machine: cannot list the processes to end what the test left running";
        return;
    }
    std::vector<std::uint32_t> ended;
    for (const os::ProcessInfo& p : *all) {
        // By the program file the process runs, not by its command line: Wine's own
        // processes on this host show command lines such as
        // C:\windows\system32\services.exe, which would read as lying on this
        // machine's C: drive.
        const os::Outcome<std::string> image = os::process_image_path(p.pid);
        if (!image || !lies_under(*image, folders))
            continue;
        // One that ended by itself meanwhile is gone all the same; the wait below tells.
        if (os::end_process(p.pid))
            ended.push_back(p.pid);
        else if (os::process_alive(p.pid))
            ADD_FAILURE() << "test machine: cannot end process " << p.pid << " (" << p.command_line << ")";
    }
    const bool gone = wait_until([&] {
        return std::none_of(ended.begin(), ended.end(),
                            [](std::uint32_t pid) { return os::process_alive(pid); });
    });
    if (!gone)
        ADD_FAILURE() << "test machine: a process the test left running did not end";
}

}  // namespace krv::test
