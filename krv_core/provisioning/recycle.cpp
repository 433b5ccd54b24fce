#include "krv_core/provisioning/recycle.h"

#include <iostream>

#include "krv_core/base/winpath.h"
#include "krv_core/os/files.h"
#include "krv_core/os/recycle_bin.h"
#include "krv_core/os/walk.h"

namespace krv {

namespace {

// "D:\" for a path on drive D, empty for one without a drive letter.
std::string drive_root_of(const std::string& path) {
    if (!winpath::has_drive(path))
        return {};
    return path.substr(0, 2) + "\\";
}

std::int64_t count_or_unknown(const std::string& drive_root) {
    return drive_root.empty() ? -1 : recycle_bin_count(drive_root);
}

void report_gone_not_binned(const std::string& path) {
    std::string line(GONE_NOT_BINNED_LINE);
    const std::string_view slot = "{path}";
    line.replace(line.find(slot), slot.size(), path);
    std::cout << line << std::endl;
}

}  // namespace

std::int64_t recycle_bin_count(const std::string& drive_root) {
    return os::recycle_bin_count(drive_root).value_or(-1);
}

bool recycle_path(const std::string& path) {
    const std::string target = winpath::normalize(path);
    if (target.empty() || !os::exists(target))
        return false;
    const std::string root = drive_root_of(target);
    const std::int64_t before = count_or_unknown(root);
    // The shell can report an error for a folder it did move, so only a move it called
    // off and the path's presence afterwards decide.
    const os::Status moved = os::recycle_path(target);
    if (moved.err == os::Err::aborted)
        return false;
    if (os::exists(target))
        return false;
    const std::int64_t after = count_or_unknown(root);
    if (before != -1 && after != -1 && after <= before) {
        report_gone_not_binned(target);
        return false;
    }
    return true;
}

int make_writable(const std::string& folder) {
    int changed = 0;
    os::walk_folders(folder, [&](os::WalkedFolder& visited) {
        // Files first, then the subfolders, in listing order.
        for (const bool folders : {false, true}) {
            for (const os::DirEntry& entry : visited.entries) {
                if (entry.is_dir != folders || entry.is_link)
                    continue;
                // Only an entry that was read-only and is no longer counts.
                const std::string path = winpath::join(visited.path, entry.name);
                if (os::is_readonly(path).value_or(false) && os::set_readonly(path, false))
                    ++changed;
            }
        }
        return changed > MAKE_WRITABLE_LIMIT ? os::WalkNext::stop : os::WalkNext::go_on;
    });
    return changed;
}

}  // namespace krv
