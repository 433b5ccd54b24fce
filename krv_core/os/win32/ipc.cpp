// The local stream on Windows: a named pipe "\\.\pipe\krv-<name>". Its security
// descriptor grants access to the current user only and refuses remote clients. The
// first process to create the pipe keeps the name (FILE_FLAG_FIRST_PIPE_INSTANCE and a
// named mutex), and each end checks that the process on the other end runs as the same
// user, so a pipe squatted by another user's process is never talked to.

#include "krv_core/os/ipc.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "krv_core/os/win32/handle.h"
#include "krv_core/os/win32/wide.h"
#include "krv_core/os/win32/win.h"

#include <sddl.h>

namespace krv::os {

using win32::Handle;

namespace {

constexpr std::size_t MAX_LINE = 64u << 20;
constexpr DWORD PIPE_BUFFER = 64 * 1024;

std::wstring pipe_name(const std::string& name) {
    return L"\\\\.\\pipe\\krv-" + win32::widen(name);
}

// The user SID of a process's token, as bytes; absent when it cannot be read.
std::optional<std::vector<BYTE>> process_user(HANDLE process) {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &raw))
        return std::nullopt;
    Handle token(raw);
    DWORD need = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &need);
    if (need == 0)
        return std::nullopt;
    std::vector<BYTE> buf(need);
    if (!GetTokenInformation(token.get(), TokenUser, buf.data(), need, &need))
        return std::nullopt;
    auto* user = reinterpret_cast<TOKEN_USER*>(buf.data());
    DWORD len = GetLengthSid(user->User.Sid);
    auto* sid = static_cast<BYTE*>(user->User.Sid);
    return std::vector<BYTE>(sid, sid + len);
}

bool same_user(ULONG pid) {
    Handle other(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!other)
        return false;
    auto mine = process_user(GetCurrentProcess());
    auto theirs = process_user(other.get());
    return mine && theirs && *mine == *theirs;
}

// "Only the current user, full access", with the DACL protected from inheritance.
class UserOnlySecurity {
public:
    UserOnlySecurity() {
        auto sid = process_user(GetCurrentProcess());
        if (!sid)
            return;
        LPWSTR sid_text = nullptr;
        if (!ConvertSidToStringSidW(reinterpret_cast<PSID>(sid->data()), &sid_text))
            return;
        std::wstring sddl = L"D:P(A;;GA;;;" + std::wstring(sid_text) + L")";
        LocalFree(sid_text);
        ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor_,
                                                             nullptr);
    }
    ~UserOnlySecurity() {
        if (descriptor_ != nullptr)
            LocalFree(descriptor_);
    }
    UserOnlySecurity(const UserOnlySecurity&) = delete;
    UserOnlySecurity& operator=(const UserOnlySecurity&) = delete;

    bool valid() const { return descriptor_ != nullptr; }
    SECURITY_ATTRIBUTES* attributes() {
        attributes_ = {sizeof(SECURITY_ATTRIBUTES), descriptor_, FALSE};
        return &attributes_;
    }

private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    SECURITY_ATTRIBUTES attributes_{};
};

// Waits for an overlapped call that returned ERROR_IO_PENDING. On time-out the call is
// cancelled; bytes it moved before the cancel took hold are still reported.
std::optional<DWORD> finish_overlapped(HANDLE h, OVERLAPPED& ov, DWORD timeout_ms, bool& timed_out) {
    timed_out = false;
    DWORD got = 0;
    if (WaitForSingleObject(ov.hEvent, timeout_ms) != WAIT_OBJECT_0) {
        CancelIoEx(h, &ov);
        if (GetOverlappedResult(h, &ov, &got, TRUE))
            return got;
        timed_out = GetLastError() == ERROR_OPERATION_ABORTED;
        return std::nullopt;
    }
    if (GetOverlappedResult(h, &ov, &got, FALSE))
        return got;
    return std::nullopt;
}

class PipeStream final : public IpcStream {
public:
    explicit PipeStream(Handle pipe)
        : pipe_(std::move(pipe)), event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

    IpcRead read_line(int timeout_ms) override {
        const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(std::max(timeout_ms, 0));
        for (;;) {
            if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
                IpcRead r{IpcRead::Kind::line, buffer_.substr(0, nl)};
                buffer_.erase(0, nl + 1);
                return r;
            }
            if (closed_ || !event_ || buffer_.size() > MAX_LINE)
                return {IpcRead::Kind::closed, {}};
            const ULONGLONG now = GetTickCount64();
            const DWORD left = now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
            char buf[8192];
            OVERLAPPED ov{};
            ov.hEvent = event_.get();
            ResetEvent(event_.get());
            DWORD got = 0;
            if (ReadFile(pipe_.get(), buf, sizeof buf, &got, &ov)) {
                GetOverlappedResult(pipe_.get(), &ov, &got, FALSE);
            } else if (GetLastError() == ERROR_IO_PENDING) {
                bool timed_out = false;
                auto done = finish_overlapped(pipe_.get(), ov, left, timed_out);
                if (!done) {
                    if (timed_out)
                        return {IpcRead::Kind::timeout, {}};
                    closed_ = true;
                    continue;
                }
                got = *done;
            } else {
                closed_ = true;
                continue;
            }
            buffer_.append(buf, got);
        }
    }

    Status write_line(std::string_view line) override {
        if (!event_)
            return Status::failure(Err::other, "管道没有可用的事件");
        std::string out(line);
        out += '\n';
        std::size_t done = 0;
        while (done < out.size()) {
            OVERLAPPED ov{};
            ov.hEvent = event_.get();
            ResetEvent(event_.get());
            DWORD put = 0;
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(out.size() - done, PIPE_BUFFER));
            if (!WriteFile(pipe_.get(), out.data() + done, chunk, &put, &ov)) {
                if (GetLastError() != ERROR_IO_PENDING)
                    return win32::last_error_status();
            }
            if (!GetOverlappedResult(pipe_.get(), &ov, &put, TRUE))
                return win32::last_error_status();
            done += put;
        }
        return Status::success();
    }

private:
    Handle pipe_;
    Handle event_;
    std::string buffer_;
    bool closed_ = false;
};

Handle create_instance(const std::wstring& name, bool first, UserOnlySecurity& security) {
    DWORD mode = PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED;
    if (first)
        mode |= FILE_FLAG_FIRST_PIPE_INSTANCE;
    return Handle(CreateNamedPipeW(
        name.c_str(), mode, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
        PIPE_UNLIMITED_INSTANCES, PIPE_BUFFER, PIPE_BUFFER, 0, security.attributes()));
}

class PipeListener final : public IpcListener {
public:
    PipeListener(const std::string& name, std::wstring pipe)
        : name_(std::move(pipe)), event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        if (!security_.valid() || !event_)
            return;
        // Wine lets a second process create the pipe despite FILE_FLAG_FIRST_PIPE_INSTANCE;
        // the named mutex keeps "first come serves" there too. It goes with its last handle,
        // so a server that was killed leaves no claim behind.
        const std::wstring claim_name = L"Local\\krv-ipc-" + win32::widen(name);
        claim_ = Handle(CreateMutexW(security_.attributes(), FALSE, claim_name.c_str()));
        if (!claim_ || GetLastError() == ERROR_ALREADY_EXISTS)
            return;
        pending_ = create_instance(name_, true, security_);
    }

    ~PipeListener() override {
        if (connecting_) {
            CancelIoEx(pending_.get(), &ov_);
            DWORD ignored = 0;
            GetOverlappedResult(pending_.get(), &ov_, &ignored, TRUE);
        }
    }

    // False when another process serves the name already or the pipe cannot be made.
    bool serving() const { return static_cast<bool>(pending_); }

    std::unique_ptr<IpcStream> accept(int timeout_ms) override {
        if (!pending_)
            return nullptr;
        if (!connecting_) {
            ov_ = OVERLAPPED{};
            ov_.hEvent = event_.get();
            ResetEvent(event_.get());
            if (ConnectNamedPipe(pending_.get(), &ov_))
                return hand_over();
            const DWORD err = GetLastError();
            if (err == ERROR_PIPE_CONNECTED)
                return hand_over();
            if (err != ERROR_IO_PENDING) {
                // A client that came and went already: start this instance afresh.
                DisconnectNamedPipe(pending_.get());
                return nullptr;
            }
            connecting_ = true;
        }
        if (WaitForSingleObject(event_.get(), static_cast<DWORD>(std::max(timeout_ms, 0))) != WAIT_OBJECT_0)
            return nullptr;
        connecting_ = false;
        DWORD ignored = 0;
        if (!GetOverlappedResult(pending_.get(), &ov_, &ignored, FALSE)) {
            DisconnectNamedPipe(pending_.get());
            return nullptr;
        }
        return hand_over();
    }

private:
    // The connected instance becomes a stream and a fresh instance waits for the next
    // client. The connected one keeps the name alive meanwhile, so a client that comes
    // in between sees "busy" and waits rather than "nobody serves".
    std::unique_ptr<IpcStream> hand_over() {
        Handle connected = std::move(pending_);
        pending_ = create_instance(name_, false, security_);
        ULONG pid = 0;
        if (!GetNamedPipeClientProcessId(connected.get(), &pid) || !same_user(pid))
            return nullptr;
        return std::make_unique<PipeStream>(std::move(connected));
    }

    std::wstring name_;
    UserOnlySecurity security_;
    Handle event_;
    Handle claim_;
    Handle pending_;
    OVERLAPPED ov_{};
    bool connecting_ = false;
};

}  // namespace

std::unique_ptr<IpcListener> ipc_listen(const std::string& name) {
    auto listener = std::make_unique<PipeListener>(name, pipe_name(name));
    if (!listener->serving())
        return nullptr;
    return listener;
}

std::unique_ptr<IpcStream> ipc_connect(const std::string& name, int timeout_ms) {
    const std::wstring pipe = pipe_name(name);
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(std::max(timeout_ms, 0));
    for (;;) {
        // Identification level only: the server may learn who we are, never act as us.
        Handle h(CreateFileW(pipe.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                             nullptr));
        if (h) {
            ULONG pid = 0;
            if (!GetNamedPipeServerProcessId(h.get(), &pid) || !same_user(pid))
                return nullptr;
            return std::make_unique<PipeStream>(std::move(h));
        }
        if (GetLastError() != ERROR_PIPE_BUSY)
            return nullptr;
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline)
            return nullptr;
        WaitNamedPipeW(pipe.c_str(), static_cast<DWORD>(deadline - now));
    }
}

}  // namespace krv::os
