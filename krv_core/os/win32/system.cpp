// Environment, program location, clocks and the Windows version.

#include "krv_core/os/system.h"
#include "krv_core/os/system_testing.h"

#include <string>

#include "krv_core/base/winpath.h"
#include "krv_core/os/win32/filetime.h"
#include "krv_core/os/win32/wide.h"
#include "krv_core/os/win32/win.h"

namespace krv::os {

using win32::narrow;
using win32::widen;

namespace {

std::string& app_dir_override() {
    static std::string path;
    return path;
}

}  // namespace

std::optional<std::string> get_env(const std::string& name) {
    const std::wstring wname = widen(name);
    std::wstring value(256, L'\0');
    while (true) {
        // An empty value also returns 0; only the error code tells it from a missing one.
        SetLastError(ERROR_SUCCESS);
        const DWORD n =
            GetEnvironmentVariableW(wname.c_str(), value.data(), static_cast<DWORD>(value.size()));
        if (n == 0) {
            if (GetLastError() == ERROR_ENVVAR_NOT_FOUND) {
                return std::nullopt;
            }
            return std::string();
        }
        if (n < value.size()) {
            value.resize(n);
            return narrow(value);
        }
        value.resize(n);  // n is the size needed, terminator included
    }
}

void set_env(const std::string& name, const std::optional<std::string>& value) {
    const std::wstring wname = widen(name);
    if (value) {
        SetEnvironmentVariableW(wname.c_str(), widen(*value).c_str());
    } else {
        SetEnvironmentVariableW(wname.c_str(), nullptr);
    }
}

std::string exe_path() {
    std::wstring buf(MAX_PATH, L'\0');
    while (true) {
        const DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) {
            return {};
        }
        // A full buffer means the name was cut short.
        if (n < buf.size()) {
            buf.resize(n);
            return narrow(buf);
        }
        buf.resize(buf.size() * 2);
    }
}

std::string app_dir() {
    const std::string& over = app_dir_override();
    if (!over.empty()) {
        return over;
    }
    return winpath::parent(exe_path());
}

void set_app_dir_override(const std::string& path) {
    app_dir_override() = path;
}

std::string temp_dir() {
    std::wstring buf(MAX_PATH + 1, L'\0');
    DWORD n = GetTempPathW(static_cast<DWORD>(buf.size()), buf.data());
    if (n > buf.size()) {
        buf.resize(n);
        n = GetTempPathW(static_cast<DWORD>(buf.size()), buf.data());
    }
    buf.resize(n < buf.size() ? n : 0);
    std::string path = narrow(buf);
    // "C:\Temp\" -> "C:\Temp"; a drive root keeps its separator.
    while (path.size() > 3 && winpath::is_sep(path.back())) {
        path.pop_back();
    }
    return path;
}

WindowsVersion windows_version() {
    // RtlGetVersion tells the truth where GetVersionEx is capped by the manifest.
    using RtlGetVersionFn = LONG(WINAPI*)(RTL_OSVERSIONINFOW*);
    WindowsVersion v;
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    if (ntdll == nullptr) {
        return v;
    }
    const FARPROC proc = GetProcAddress(ntdll, "RtlGetVersion");
    if (proc == nullptr) {
        return v;
    }
    const auto fn = reinterpret_cast<RtlGetVersionFn>(reinterpret_cast<void (*)()>(proc));
    RTL_OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof(info);
    if (fn(&info) != 0) {
        return v;
    }
    v.major = info.dwMajorVersion;
    v.minor = info.dwMinorVersion;
    v.build = info.dwBuildNumber;
    return v;
}

double now() {
    FILETIME ft;
    GetSystemTimePreciseAsFileTime(&ft);
    return win32::filetime_to_seconds(ft);
}

double monotonic() {
    static const LONGLONG frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f.QuadPart;
    }();
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    // Whole seconds and the rest apart keep the precision after long up-times.
    return static_cast<double>(c.QuadPart / frequency) +
           static_cast<double>(c.QuadPart % frequency) / static_cast<double>(frequency);
}

}  // namespace krv::os
