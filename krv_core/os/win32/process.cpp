// Processes: Toolhelp enumeration, command lines, start and end.

#include "krv_core/os/process.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "krv_core/os/win32/filetime.h"
#include "krv_core/os/win32/handle.h"
#include "krv_core/os/win32/wide.h"
#include "krv_core/os/win32/win.h"

#include <psapi.h>
#include <tlhelp32.h>
#include <winternl.h>

namespace krv::os {

using win32::Handle;
using win32::narrow;
using win32::widen;

namespace {

// Not in every SDK's PROCESSINFOCLASS: the command line as one UNICODE_STRING.
constexpr auto COMMAND_LINE_INFO_CLASS = static_cast<PROCESSINFOCLASS>(60);
constexpr NTSTATUS NT_INFO_LENGTH_MISMATCH = static_cast<NTSTATUS>(0xC0000004L);
constexpr NTSTATUS NT_BUFFER_OVERFLOW = static_cast<NTSTATUS>(0x80000005L);
constexpr NTSTATUS NT_BUFFER_TOO_SMALL = static_cast<NTSTATUS>(0xC0000023L);

// How long end_process waits for the system to finish ending the process, so that
// its files are released when the call returns.
constexpr DWORD END_WAIT_MS = 5000;

std::optional<std::string> command_line_by_class(HANDLE h) {
    std::vector<std::byte> buf(sizeof(UNICODE_STRING) + 1024);
    for (int attempt = 0; attempt < 4; ++attempt) {
        ULONG need = 0;
        const NTSTATUS st = NtQueryInformationProcess(h, COMMAND_LINE_INFO_CLASS, buf.data(),
                                                      static_cast<ULONG>(buf.size()), &need);
        if (st == NT_INFO_LENGTH_MISMATCH || st == NT_BUFFER_OVERFLOW || st == NT_BUFFER_TOO_SMALL) {
            if (need <= buf.size()) {
                return std::nullopt;
            }
            buf.resize(need);
            continue;
        }
        if (st < 0) {
            return std::nullopt;
        }
        const auto* text = reinterpret_cast<const UNICODE_STRING*>(buf.data());
        if (text->Buffer == nullptr) {
            return std::string();
        }
        return narrow(std::wstring_view(text->Buffer, text->Length / sizeof(wchar_t)));
    }
    return std::nullopt;
}

template <typename T>
bool read_remote(HANDLE h, const void* address, T& out) {
    SIZE_T got = 0;
    return ReadProcessMemory(h, address, &out, sizeof(T), &got) && got == sizeof(T);
}

// Older systems and Wine lack the class above; the command line is then read from the
// process's own parameters block, which every Windows version keeps.
std::optional<std::string> command_line_from_peb(HANDLE h) {
    PROCESS_BASIC_INFORMATION basic{};
    ULONG len = 0;
    if (NtQueryInformationProcess(h, ProcessBasicInformation, &basic, sizeof(basic), &len) < 0 ||
        basic.PebBaseAddress == nullptr) {
        return std::nullopt;
    }
    const auto* peb = reinterpret_cast<const std::byte*>(basic.PebBaseAddress);
    PRTL_USER_PROCESS_PARAMETERS params_at = nullptr;
    if (!read_remote(h, peb + offsetof(PEB, ProcessParameters), params_at) || params_at == nullptr) {
        return std::nullopt;
    }
    RTL_USER_PROCESS_PARAMETERS params{};
    if (!read_remote(h, params_at, params)) {
        return std::nullopt;
    }
    const UNICODE_STRING& cmd = params.CommandLine;
    if (cmd.Buffer == nullptr || cmd.Length == 0) {
        return std::string();
    }
    std::wstring text(cmd.Length / sizeof(wchar_t), L'\0');
    SIZE_T got = 0;
    if (!ReadProcessMemory(h, cmd.Buffer, text.data(), text.size() * sizeof(wchar_t), &got)) {
        return std::nullopt;
    }
    text.resize(got / sizeof(wchar_t));
    return narrow(text);
}

std::string command_line_of(HANDLE h) {
    if (auto text = command_line_by_class(h)) {
        return *text;
    }
    return command_line_from_peb(h).value_or(std::string());
}

bool has_ended(HANDLE h) {
    return WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
}

double filetime_span_seconds(const FILETIME& ft) {
    const auto ticks = (static_cast<std::uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    return static_cast<double>(ticks) / win32::TICKS_PER_SECOND;
}

// The working set and the times of the process the handle opens; absent when the
// system refuses either.
std::optional<ProcessResources> resources_of(HANDLE h) {
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof(memory);
    FILETIME created{};
    FILETIME exited{};
    FILETIME kernel{};
    FILETIME user{};
    if (!K32GetProcessMemoryInfo(h, &memory, sizeof(memory)) ||
        !GetProcessTimes(h, &created, &exited, &kernel, &user)) {
        return std::nullopt;
    }
    ProcessResources r;
    r.working_set = memory.WorkingSetSize;
    r.cpu_seconds = filetime_span_seconds(kernel) + filetime_span_seconds(user);
    r.start_time = win32::filetime_to_seconds(created);
    return r;
}

// Fills in the command line and the resources, through one open of the process; false
// when the process has ended meanwhile.
bool fill_command_line(ProcessInfo& info) {
    if (info.pid == 0) {
        return true;  // the idle process cannot be opened
    }
    Handle h(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_VM_READ | SYNCHRONIZE, FALSE, info.pid));
    if (!h) {
        const DWORD code = GetLastError();
        if (code == ERROR_INVALID_PARAMETER) {
            return false;  // no such process any more
        }
        // Another user's or a protected process: the command line may still come
        // through the query that needs no memory access.
        h = Handle(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, info.pid));
        if (!h) {
            return true;
        }
    }
    if (has_ended(h.get())) {
        return false;
    }
    info.command_line = command_line_of(h.get());
    info.resources = resources_of(h.get());
    return true;
}

}  // namespace

Outcome<std::vector<ProcessInfo>> list_processes() {
    Handle snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snap) {
        return win32::last_error_status();
    }
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof(entry);
    if (!Process32FirstW(snap.get(), &entry)) {
        return win32::last_error_status();
    }
    std::vector<ProcessInfo> out;
    do {
        ProcessInfo info;
        info.pid = entry.th32ProcessID;
        info.image_name = narrow(entry.szExeFile);
        if (fill_command_line(info)) {
            out.push_back(std::move(info));
        }
        entry.dwSize = sizeof(entry);
    } while (Process32NextW(snap.get(), &entry));
    return out;
}

Outcome<std::uint32_t> start_process(const std::string& exe, const std::vector<std::string>& args,
                                     int show_window) {
    std::wstring command = widen(quote_command_line(exe, args));
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = static_cast<WORD>(show_window);
    PROCESS_INFORMATION pi{};
    // No application name: the quoted program path at the head of the command line
    // names it, and the child sees exactly that command line.
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        return win32::last_error_status();
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return static_cast<std::uint32_t>(pi.dwProcessId);
}

int startup_show_window() {
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    GetStartupInfoW(&si);
    if ((si.dwFlags & STARTF_USESHOWWINDOW) == 0) {
        return SHOW_NORMAL;
    }
    return si.wShowWindow;
}

Status end_process(std::uint32_t pid) {
    Handle h(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
    if (!h) {
        const DWORD code = GetLastError();
        if (code == ERROR_INVALID_PARAMETER) {
            return Status::failure(Err::not_found, "没有编号为 " + std::to_string(pid) + " 的进程");
        }
        return win32::error_status(code);
    }
    // The process object outlives the process while anybody holds a handle to it.
    if (has_ended(h.get())) {
        return Status::failure(Err::not_found, "编号为 " + std::to_string(pid) + " 的进程已结束");
    }
    if (!TerminateProcess(h.get(), 1)) {
        return win32::last_error_status();
    }
    // Ending is asynchronous; wait so that the process's files are free on return.
    WaitForSingleObject(h.get(), END_WAIT_MS);
    return Status::success();
}

Outcome<std::string> process_image_path(std::uint32_t pid) {
    Handle h(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid));
    if (!h) {
        const DWORD code = GetLastError();
        if (code == ERROR_INVALID_PARAMETER) {
            return Status::failure(Err::not_found, "没有编号为 " + std::to_string(pid) + " 的进程");
        }
        return win32::error_status(code);
    }
    if (has_ended(h.get())) {
        return Status::failure(Err::not_found, "编号为 " + std::to_string(pid) + " 的进程已结束");
    }
    // Long paths exceed MAX_PATH; the largest path the system knows is 32767 characters.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD size = static_cast<DWORD>(path.size());
        if (QueryFullProcessImageNameW(h.get(), 0, path.data(), &size)) {
            path.resize(size);
            return narrow(path);
        }
        const DWORD code = GetLastError();
        if (code != ERROR_INSUFFICIENT_BUFFER || path.size() >= 32768) {
            return win32::error_status(code);
        }
        path.resize(32768);
    }
}

bool process_alive(std::uint32_t pid) {
    Handle h(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid));
    if (!h) {
        // A process that refuses to be opened exists all the same.
        return GetLastError() == ERROR_ACCESS_DENIED;
    }
    return !has_ended(h.get());
}

}  // namespace krv::os
