// The Recycle Bin through the shell.

#include "krv_core/os/recycle_bin.h"

#include <cstdio>
#include <cwchar>
#include <string_view>

#include "krv_core/os/win32/wide.h"
#include "krv_core/os/win32/win.h"

#include <shellapi.h>

namespace krv::os {

using win32::last_error_status;
using win32::narrow;
using win32::wide_path;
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

bool is_sep(wchar_t c) {
    return c == L'\\' || c == L'/';
}

bool same_name(std::wstring_view a, std::wstring_view b) {
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}

bool starts_with_name(std::wstring_view text, std::wstring_view prefix) {
    return text.size() >= prefix.size() && same_name(text.substr(0, prefix.size()), prefix);
}

// The root of the volume the full path lies on, with its closing separator: "D:\",
// "\\server\share\", or the folder a volume is mounted on; by the path's own text
// when the system cannot tell (a path past the classic length) or names a root that
// the path does not begin with.
std::wstring volume_root(const std::wstring& full) {
    std::wstring root(full.size() + 2, L'\0');
    if (GetVolumePathNameW(full.c_str(), root.data(), static_cast<DWORD>(root.size())) != 0) {
        root.resize(std::wcslen(root.c_str()));
        if (!root.empty() && !is_sep(root.back()))
            root.push_back(L'\\');
        if (starts_with_name(full + L"\\", root))
            return root;
    }
    if (full.size() >= 2 && full[1] == L':')
        return full.substr(0, 2) + L"\\";
    if (full.size() > 2 && is_sep(full[0]) && is_sep(full[1])) {
        // "\\server\share\": the end of the second name after the two separators.
        std::size_t end = full.find_first_of(L"\\/", 2);
        end = end == std::wstring::npos ? std::wstring::npos : full.find_first_of(L"\\/", end + 1);
        return (end == std::wstring::npos ? full : full.substr(0, end)) + L"\\";
    }
    return {};
}

// A volume's root, or its bin or anything in it: the shell would offer to delete the
// whole drive, or take the bin apart. The core's removal never asks for either, and the
// OS layer refuses them all the same.
bool is_root_or_bin(const std::wstring& full) {
    std::wstring path = full;
    while (path.size() > 1 && is_sep(path.back()))
        path.pop_back();
    const std::wstring root = volume_root(path);
    if (root.empty())
        return false;
    if (path.size() <= root.size())
        return true;
    std::wstring_view rest(path);
    rest.remove_prefix(root.size());
    const std::size_t sep = rest.find_first_of(L"\\/");
    return same_name(rest.substr(0, sep), L"$Recycle.Bin");
}

}  // namespace

Status recycle_path(const std::string& path) {
    const std::wstring wpath = full_path(widen(path));
    if (GetFileAttributesW(wide_path(path).c_str()) == INVALID_FILE_ATTRIBUTES)
        return last_error_status();
    if (is_root_or_bin(wpath))
        return Status::failure(Err::access_denied,
                               narrow(wpath) + " 是磁盘根目录或回收站本身, 不能送进回收站");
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
        return Status::failure(Err::aborted, "移入回收站的操作被中止");
    if (rc != 0) {
        const DWORD code = static_cast<DWORD>(rc);
        return Status::failure(
            win32::map_error(code) == Err::none ? Err::other : win32::map_error(code),
            "系统没能把它移入回收站 (代码 " + hex_code(code) + "): " + win32::system_message(code));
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
        return Status::failure(
            Err::other, "无法读取回收站 (代码 " + hex_code(code) + "): " + win32::system_message(code));
    }
    return static_cast<std::int64_t>(info.i64NumItems);
}

}  // namespace krv::os
