// The desktop shortcuts of the terminals. Each one starts its terminal's program in
// portable mode from the terminal's own folder, so that a double click on the desktop
// opens the same terminal the console opens.

#include "krv_core/provisioning/shortcut.h"

#include <optional>
#include <string>

#include "krv_core/base/winpath.h"
#include "krv_core/os/files.h"
#include "krv_core/os/shortcut.h"
#include "krv_core/os/system.h"
#include "krv_core/records/ledger.h"

namespace krv {

namespace {

constexpr std::string_view PORTABLE_SWITCH = "/portable";

// A full path: on a drive ("C:\...") or a network share ("\\server\share").
bool is_full_path(std::string_view path) {
    const bool on_drive = path.size() >= 3 && winpath::has_drive(path) && winpath::is_sep(path[2]);
    const bool on_share = path.size() >= 3 && winpath::is_sep(path[0]) && winpath::is_sep(path[1]);
    return on_drive || on_share;
}

}  // namespace

std::string desktop_folder() {
    // Windows always names the profile. Without it (or with a relative name) there is
    // no desktop to speak of: the shortcut would land in whatever folder the program
    // runs in, so there is none, and making one fails.
    const std::string profile = os::get_env("USERPROFILE").value_or(std::string());
    if (!is_full_path(profile))
        return {};
    return winpath::join(profile, DESKTOP_SUBDIR);
}

std::string shortcut_path(int n) {
    const std::string folder = desktop_folder();
    if (folder.empty())
        return {};
    return winpath::join(folder, "MT5-" + std::to_string(n) + ".lnk");
}

bool make_shortcut(const Config& cfg, int n, bool minimized) {
    const std::string folder = desktop_folder();
    if (folder.empty())
        return false;
    if (!os::make_dirs(folder).ok())
        return false;
    os::ShellLink link;
    link.target_path = term_exe(cfg, n);
    link.arguments = std::string(PORTABLE_SWITCH);
    link.working_dir = term_dir_path(cfg, n);
    link.description = std::string(SHORTCUT_DESCRIPTION) + std::to_string(n);
    link.show = minimized ? os::LinkShow::minimized : os::LinkShow::normal;
    return os::save_shortcut(shortcut_path(n), link).ok();
}

}  // namespace krv
