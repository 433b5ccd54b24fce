#include "krv_core/windows/find_windows.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "krv_core/discovery/process_state.h"
#include "krv_core/os/process.h"
#include "krv_core/records/ledger.h"
#include "krv_core/text/case.h"
#include "krv_core/windows/find_windows_testing.h"

namespace krv {

namespace {

constexpr std::string_view LOGIN_END = " - ";
constexpr std::string_view PRODUCT_WORD = "metatrader";

// The account part of a logged-in terminal's title: the text before its first " - ",
// trimmed (the whole title when it has none).
std::string_view title_login(std::string_view title) {
    return text::trim(title.substr(0, title.find(LOGIN_END)));
}

bool names_product(std::string_view title) {
    return text::to_lower(title).find(PRODUCT_WORD) != std::string::npos;
}

}  // namespace

std::vector<os::WindowHandle> match_windows(const std::vector<os::TopWindow>& windows, std::string_view login,
                                            std::string_view exe, const WindowOwners& owners) {
    const std::string_view wanted_login = text::trim(login);
    const std::string wanted_exe = text::to_lower(text::trim(exe));
    std::vector<os::WindowHandle> found;
    auto take = [&](os::WindowHandle h) {
        if (std::find(found.begin(), found.end(), h) == found.end())
            found.push_back(h);
    };
    for (const os::TopWindow& w : windows) {
        if (w.title.empty())
            continue;
        if (!wanted_login.empty() && title_login(w.title) == wanted_login) {
            // Another terminal logged in with the same account runs another program
            // file; a program that cannot be read gives the title the benefit.
            if (!wanted_exe.empty()) {
                const std::optional<std::string> image = owners.image_path(w.pid);
                if (image && text::to_lower(text::trim(*image)) != wanted_exe)
                    continue;
            }
            take(w.handle);
            continue;
        }
        if (wanted_exe.empty() || !names_product(w.title))
            continue;
        if (owners.command_lines(w.pid).find(wanted_exe) != std::string::npos)
            take(w.handle);
    }
    return found;
}

WindowSearch::WindowSearch(ProcessSnapshots& snapshots) : snapshots_(snapshots) {
    if (auto listed = os::list_windows())
        windows_ = std::move(*listed);
}

std::optional<std::string> WindowSearch::image_path(std::uint32_t pid) {
    const auto known = images_.find(pid);
    if (known != images_.end())
        return known->second;
    std::optional<std::string> path = os::process_image_path(pid);
    images_.emplace(pid, path);
    return path;
}

std::vector<os::WindowHandle> WindowSearch::windows_of(const Config& cfg, int idx) {
    const Account* row = acct_by_index(cfg, idx);
    const std::string login = row ? row->login : std::string();
    const std::string exe = term_exe(cfg, idx);

    // The snapshot is taken only when a title calls for the program match, and then
    // once for the terminal.
    std::optional<ProcSnapshot> snapshot;
    WindowOwners owners;
    owners.image_path = [this](std::uint32_t pid) { return image_path(pid); };
    owners.command_lines = [&](std::uint32_t pid) {
        if (!snapshot)
            snapshot = snapshots_.proc_snapshot();
        std::string joined;
        for (const ProcSnapshotEntry& p : *snapshot) {
            if (p.pid != pid)
                continue;
            if (!joined.empty())
                joined += ' ';
            joined += p.cmdline;
        }
        return joined;
    };
    return match_windows(windows_, login, exe, owners);
}

std::vector<os::WindowHandle> find_windows(const Config& cfg, int idx, ProcessSnapshots& snapshots) {
    WindowSearch search(snapshots);
    return search.windows_of(cfg, idx);
}

}  // namespace krv
