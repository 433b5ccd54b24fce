#include "krv_core/os/win32/wide.h"

#include <string>

namespace krv::os::win32 {

std::wstring widen(std::string_view utf8) {
    if (utf8.empty()) {
        return {};
    }
    const int in_len = static_cast<int>(utf8.size());
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), in_len, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), in_len, out.data(), n);
    return out;
}

std::string narrow(std::wstring_view wide) {
    if (wide.empty()) {
        return {};
    }
    const int in_len = static_cast<int>(wide.size());
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), in_len, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), in_len, out.data(), n, nullptr, nullptr);
    return out;
}

namespace {

// CreateDirectoryW leaves room for an 8.3 name below the classic limit.
constexpr std::size_t LONG_PATH_FROM = MAX_PATH - 12;

bool is_sep(wchar_t c) {
    return c == L'\\' || c == L'/';
}

bool is_absolute(const std::wstring& p) {
    const bool drive = p.size() >= 3 && p[1] == L':' && is_sep(p[2]);
    const bool unc = p.size() >= 3 && is_sep(p[0]) && is_sep(p[1]) && p[2] != L'?';
    return drive || unc;
}

}  // namespace

std::wstring wide_path(std::string_view path) {
    std::wstring p = widen(path);
    if (p.size() < LONG_PATH_FROM || !is_absolute(p)) {
        return p;
    }
    // The "\\?\" form skips the system's own clean-up of separators, "." and "..",
    // so the full path is made first.
    const DWORD need = GetFullPathNameW(p.c_str(), 0, nullptr, nullptr);
    if (need == 0) {
        return p;
    }
    std::wstring full(need, L'\0');
    const DWORD got = GetFullPathNameW(p.c_str(), need, full.data(), nullptr);
    if (got == 0 || got >= need) {
        return p;
    }
    full.resize(got);
    if (full.rfind(L"\\\\", 0) == 0) {
        return L"\\\\?\\UNC\\" + full.substr(2);
    }
    return L"\\\\?\\" + full;
}

Err map_error(DWORD code) {
    switch (code) {
        case ERROR_SUCCESS:
            return Err::none;
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
        case ERROR_INVALID_NAME:
        case ERROR_NOT_READY:
        case ERROR_DIRECTORY:
            return Err::not_found;
        case ERROR_ACCESS_DENIED:
        case ERROR_WRITE_PROTECT:
        case ERROR_PRIVILEGE_NOT_HELD:
        case ERROR_CANT_ACCESS_FILE:
            return Err::access_denied;
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_USER_MAPPED_FILE:
            return Err::sharing_violation;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return Err::already_exists;
        case ERROR_DIR_NOT_EMPTY:
            return Err::not_empty;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return Err::no_space;
        default:
            return Err::other;
    }
}

// Language 0 lets the system choose: the thread's language, then the user's, then the
// system's, so a Chinese Windows describes the failure in Chinese.
std::string system_message(DWORD code) {
    wchar_t* buf = nullptr;
    const DWORD flags =
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
    const DWORD n = FormatMessageW(flags, nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
    std::wstring text;
    if (n != 0 && buf != nullptr) {
        text.assign(buf, n);
    }
    LocalFree(buf);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
        text.pop_back();
    }
    if (text.empty()) {
        return "Windows 错误 " + std::to_string(code);
    }
    return narrow(text);
}

Status error_status(DWORD code) {
    if (code == ERROR_SUCCESS) {
        return Status::success();
    }
    return Status::failure(map_error(code), system_message(code));
}

Status last_error_status() {
    const DWORD code = GetLastError();
    // A failing call that left no code is still a failure.
    return code == ERROR_SUCCESS ? Status::failure(Err::other, "Windows 错误 0") : error_status(code);
}

}  // namespace krv::os::win32
