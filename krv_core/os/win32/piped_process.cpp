// A helper with pipes on Windows: two anonymous pipes for its standard input and output,
// NUL for its standard error, no console window. Only the helper's ends are inherited,
// and only by the helper (the handle list of its start-up attributes), so a terminal
// started at the same moment from another thread cannot hold the pipes open. Anonymous
// pipes have no waiting read with a time limit; reading looks at what has arrived and
// waits a little between looks.

#include <algorithm>
#include <string>
#include <vector>

#include "krv_core/os/process.h"
#include "krv_core/os/system.h"
#include "krv_core/os/win32/handle.h"
#include "krv_core/os/win32/wide.h"
#include "krv_core/os/win32/win.h"

namespace krv::os {

using win32::Handle;

namespace {

constexpr std::size_t MAX_LINE = 64u << 20;
constexpr DWORD PIPE_BUFFER = 64 * 1024;
constexpr DWORD POLL_MS = 2;
constexpr DWORD END_WAIT_MS = 5000;

class ThreadAttributes {
public:
    explicit ThreadAttributes(std::vector<HANDLE> inherited) : handles_(std::move(inherited)) {
        SIZE_T size = 0;
        InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        buffer_.resize(size);
        auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data());
        if (size == 0 || !InitializeProcThreadAttributeList(list, 1, 0, &size))
            return;
        initialised_ = true;
        ok_ = UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                        handles_.size() * sizeof(HANDLE), nullptr, nullptr) != FALSE;
    }
    ~ThreadAttributes() {
        if (initialised_)
            DeleteProcThreadAttributeList(list());
    }
    ThreadAttributes(const ThreadAttributes&) = delete;
    ThreadAttributes& operator=(const ThreadAttributes&) = delete;

    bool ok() const { return ok_; }
    LPPROC_THREAD_ATTRIBUTE_LIST list() {
        return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data());
    }

private:
    std::vector<HANDLE> handles_;
    std::vector<unsigned char> buffer_;
    bool initialised_ = false;
    bool ok_ = false;
};

class Win32PipedProcess final : public PipedProcess {
public:
    Win32PipedProcess(Handle process, DWORD pid, Handle input, Handle output)
        : process_(std::move(process)), pid_(pid), input_(std::move(input)), output_(std::move(output)) {}
    ~Win32PipedProcess() override { end(); }
    Win32PipedProcess(const Win32PipedProcess&) = delete;
    Win32PipedProcess& operator=(const Win32PipedProcess&) = delete;

    IpcRead read_line(int timeout_ms) override {
        const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(std::max(timeout_ms, 0));
        for (;;) {
            if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
                IpcRead r{IpcRead::Kind::line, buffer_.substr(0, nl)};
                buffer_.erase(0, nl + 1);
                return r;
            }
            if (closed_ || buffer_.size() > MAX_LINE)
                return {IpcRead::Kind::closed, {}};
            DWORD available = 0;
            if (!PeekNamedPipe(output_.get(), nullptr, 0, nullptr, &available, nullptr)) {
                // ERROR_BROKEN_PIPE: the helper has ended and its output is read out.
                closed_ = true;
                continue;
            }
            if (available == 0) {
                if (GetTickCount64() >= deadline)
                    return {IpcRead::Kind::timeout, {}};
                Sleep(POLL_MS);
                continue;
            }
            char buf[8192];
            DWORD got = 0;
            if (!ReadFile(output_.get(), buf, std::min<DWORD>(available, sizeof buf), &got, nullptr) ||
                got == 0) {
                closed_ = true;
                continue;
            }
            buffer_.append(buf, got);
        }
    }

    Status write_line(std::string_view line) override {
        if (!input_)
            return Status::failure(Err::other, "助手进程的输入已关闭");
        std::string out(line);
        out += '\n';
        std::size_t done = 0;
        while (done < out.size()) {
            DWORD put = 0;
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(out.size() - done, PIPE_BUFFER));
            if (!WriteFile(input_.get(), out.data() + done, chunk, &put, nullptr))
                return win32::last_error_status();
            done += put;
        }
        return Status::success();
    }

    std::uint32_t pid() const override { return pid_; }

    void finish(int wait_ms) override {
        input_.reset();
        if (WaitForSingleObject(process_.get(), static_cast<DWORD>(std::max(wait_ms, 0))) != WAIT_OBJECT_0)
            end();
    }

    void end() override {
        if (!process_)
            return;
        if (WaitForSingleObject(process_.get(), 0) != WAIT_OBJECT_0) {
            TerminateProcess(process_.get(), 1);
            WaitForSingleObject(process_.get(), END_WAIT_MS);
        }
        process_.reset();
        input_.reset();
    }

private:
    Handle process_;
    DWORD pid_;
    Handle input_;   // the helper's standard input, our writing end
    Handle output_;  // the helper's standard output, our reading end
    std::string buffer_;
    bool closed_ = false;
};

// A pipe whose one end the helper inherits; the other end stays ours alone.
bool make_pipe(Handle& read_end, Handle& write_end, bool child_reads) {
    SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
    HANDLE r = nullptr;
    HANDLE w = nullptr;
    if (!CreatePipe(&r, &w, &sa, PIPE_BUFFER))
        return false;
    read_end = Handle(r);
    write_end = Handle(w);
    return SetHandleInformation(child_reads ? write_end.get() : read_end.get(), HANDLE_FLAG_INHERIT, 0) !=
           FALSE;
}

}  // namespace

Outcome<std::unique_ptr<PipedProcess>> start_piped_process(const std::string& exe,
                                                           const std::vector<std::string>& args) {
    Handle in_read;
    Handle in_write;
    Handle out_read;
    Handle out_write;
    if (!make_pipe(in_read, in_write, true) || !make_pipe(out_read, out_write, false))
        return win32::last_error_status();
    SECURITY_ATTRIBUTES sa{sizeof(sa), nullptr, TRUE};
    Handle nul(CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &sa, OPEN_EXISTING, 0,
                           nullptr));
    if (!nul)
        return win32::last_error_status();

    ThreadAttributes attributes({in_read.get(), out_write.get(), nul.get()});
    if (!attributes.ok())
        return win32::last_error_status();
    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof(si);
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = in_read.get();
    si.StartupInfo.hStdOutput = out_write.get();
    si.StartupInfo.hStdError = nul.get();
    si.lpAttributeList = attributes.list();
    std::wstring command = win32::widen(quote_command_line(exe, args));
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                        CREATE_NO_WINDOW | EXTENDED_STARTUPINFO_PRESENT, nullptr, nullptr, &si.StartupInfo,
                        &pi))
        return win32::last_error_status();
    CloseHandle(pi.hThread);
    return std::unique_ptr<PipedProcess>(std::make_unique<Win32PipedProcess>(
        Handle(pi.hProcess), pi.dwProcessId, std::move(in_write), std::move(out_read)));
}

std::optional<std::string> find_on_path(const std::string& name) {
    const auto path = get_env("PATH");
    if (!path || name.empty() || name.find_first_of("\\/:") != std::string::npos)
        return std::nullopt;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t semi = path->find(';', pos);
        std::string dir = path->substr(pos, semi == std::string::npos ? semi : semi - pos);
        // Folders with a semicolon in their name stand in quotes.
        if (dir.size() >= 2 && dir.front() == '"' && dir.back() == '"')
            dir = dir.substr(1, dir.size() - 2);
        const bool absolute = (dir.size() >= 3 && dir[1] == ':' && (dir[2] == '\\' || dir[2] == '/')) ||
                              dir.rfind("\\\\", 0) == 0;
        if (absolute) {
            while (!dir.empty() && (dir.back() == '\\' || dir.back() == '/'))
                dir.pop_back();
            const std::string candidate = dir + "\\" + name;
            const DWORD attrs = GetFileAttributesW(win32::wide_path(candidate).c_str());
            if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) == 0)
                return candidate;
        }
        if (semi == std::string::npos)
            break;
        pos = semi + 1;
    }
    return std::nullopt;
}

}  // namespace krv::os
