#pragma once
// Shell shortcuts (".lnk" files): which program a double click starts, with which
// arguments, in which working folder, under which description and in which window.
//
// The Win32 side fills in and saves the shell's own shortcut object. The POSIX
// stand-in writes the same file itself in the public Shell Link binary format, so that
// any reader of .lnk files, on Windows or elsewhere, finds the same properties there.
// No icon is set on either side: the shell then shows the program's own.

#include <string>

#include "krv_core/os/status.h"

namespace krv::os {

// The window a shortcut opens, as the shell stores it.
enum class LinkShow : int {
    normal = 1,     // SW_SHOWNORMAL
    minimized = 7,  // SW_SHOWMINNOACTIVE: minimised, and the active window stays active
};

struct ShellLink {
    std::string target_path;  // the program, a full Windows path
    std::string arguments;    // the command line after the program, as one text
    std::string working_dir;  // the folder the program starts in
    std::string description;  // the tip the shell shows over the shortcut
    LinkShow show = LinkShow::normal;
};

// Creates the shortcut file, or replaces the one that is there. The folder must exist.
// Fails with the system's reason when the file cannot be written; on the stand-in also
// when the target is not a path on a drive ("D:\..."), the only kind it can describe.
[[nodiscard]] Status save_shortcut(const std::string& lnk_path, const ShellLink& link);

}  // namespace krv::os
