// The Recycle Bin through the shell.

#include "krv_core/os/recycle_bin.h"

#include <cstdio>

#include "krv_core/os/win32/wide.h"
#include "krv_core/os/win32/win.h"

#include <shellapi.h>

namespace krv::os {

using win32::last_error_status;
using win32::widen;

namespace {

std::string hex_code(unsigned long code) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08lX", code);
    return buf;
}

// The shell wants a full path; a relative one would be taken from
// whatever folder the process happens to be in.
std::wstring full_path(const std::wstring& path) {
    const DWORD need = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (need == 0)
        return path;
    std::wstring full(need, L'\0');
    const DWORD got = GetFullPathNameW(path.c_str(), need, full.data(), nullptr);
    if (got == 0 || got >= need)
        return path;
    full.resize(got);
    return full;
}

}  // namespace

Status recycle_path(const std::string& path) {
    const std::wstring wpath = full_path(widen(path));
    if (GetFileAttributesW(wpath.c_str()) == INVALID_FILE_ATTRIBUTES)
        return last_error_status();
    // The source is a list of names, each NUL-terminated, ended by one more NUL; the
    // string's own terminator supplies the last one.
    std::wstring from = wpath;
    from.push_back(L'\0');
    SHFILEOPSTRUCTW op{};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    // Into the bin, and never a dialog: no user sits in front of a background removal.
    op.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
    const int rc = SHFileOperationW(&op);
    if (op.fAnyOperationsAborted)
        return Status::failure(Err::aborted, "The move to the Recycle Bin was aborted.");
    if (rc != 0) {
        const DWORD code = static_cast<DWORD>(rc);
        return Status::failure(win32::map_error(code) == Err::none ? Err::other : win32::map_error(code),
                               "The shell did not move the item to the Recycle Bin (code " + hex_code(code) +
                                   "): " + win32::system_message(code));
    }
    return Status::success();
}

Outcome<std::int64_t> recycle_bin_count(const std::string& drive_root) {
    const std::wstring root = widen(drive_root);
    SHQUERYRBINFO info{};
    info.cbSize = sizeof info;
    const HRESULT hr = SHQueryRecycleBinW(root.empty() ? nullptr : root.c_str(), &info);
    // Only S_OK carries a count; any other answer, S_FALSE included, leaves it unknown.
    if (hr != S_OK) {
        const auto code = static_cast<DWORD>(hr);
        return Status::failure(Err::other, "The Recycle Bin could not be read (" + hex_code(code) +
                                               "): " + win32::system_message(code));
    }
    return static_cast<std::int64_t>(info.i64NumItems);
}

}  // namespace krv::os
