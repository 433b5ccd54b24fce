#pragma once
// Opening a folder for the user in the desktop's file manager.

#include <string>

#include "krv_core/os/status.h"

namespace krv::os {

// Opens the folder with the shell's default "open" verb (Win32: ShellExecuteW, a file
// manager window). The stand-in hands the folder's native path to the desktop's opener
// (xdg-open) without waiting for it, and fails with the reason when there is none. A
// folder that does not exist fails with Err::not_found. The path is passed as one
// argument, never through a command interpreter.
[[nodiscard]] Status open_folder(const std::string& path);

}  // namespace krv::os
