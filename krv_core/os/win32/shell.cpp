// Opening a folder with the shell's "open" verb.

#include "krv_core/os/shell.h"

#include "krv_core/os/files.h"
#include "krv_core/os/win32/wide.h"
#include "krv_core/os/win32/win.h"

#include <shellapi.h>

namespace krv::os {

Status open_folder(const std::string& path) {
    if (!is_dir(path))
        return Status::failure(Err::not_found, "文件夹不存在: " + path);
    // ShellExecuteW gives a value above 32 on success and a small error code otherwise;
    // GetLastError carries the system's reason for it.
    const auto result = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(nullptr, L"open", win32::widen(path).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    if (result > 32)
        return Status::success();
    const DWORD code = ::GetLastError();
    return win32::error_status(code != 0 ? code : static_cast<DWORD>(result));
}

}  // namespace krv::os
