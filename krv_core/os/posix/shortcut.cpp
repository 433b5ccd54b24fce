// Shortcuts on the stand-in machine: the shell's file format written by hand (see
// shortcut_format.h), saved in one step so that a shortcut that is being replaced is
// never seen half written.

#include "krv_core/os/shortcut.h"

#include <optional>

#include "krv_core/os/files.h"
#include "krv_core/os/posix/shortcut_format.h"

namespace krv::os {

namespace {

// What the shell reads from the target when the shortcut is saved; nothing for a
// target that does not exist (yet).
posix::LinkTargetFacts facts_of(const std::string& target) {
    posix::LinkTargetFacts facts;
    if (is_dir(target)) {
        facts.attributes = posix::FILE_ATTRIBUTE_DIRECTORY_BIT;
    } else if (is_file(target)) {
        facts.attributes = posix::FILE_ATTRIBUTE_ARCHIVE_BIT;
        if (is_readonly(target).value_or(false))
            facts.attributes |= posix::FILE_ATTRIBUTE_READONLY_BIT;
    } else {
        return facts;
    }
    if (const std::optional<double> written = mtime(target))
        facts.write_time = posix::filetime_of(*written);
    return facts;
}

}  // namespace

Status save_shortcut(const std::string& lnk_path, const ShellLink& link) {
    Outcome<std::string> bytes = posix::shell_link_bytes(link, facts_of(link.target_path));
    if (!bytes)
        return bytes.status();
    return write_file_atomic(lnk_path, *bytes);
}

}  // namespace krv::os
