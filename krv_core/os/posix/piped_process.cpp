// A helper with pipes on the stand-in: one socket pair serves as the helper's standard
// input and output (a socket, unlike a pipe, can be written without a signal once the
// helper has gone), and its standard error goes to /dev/null. The helper is a child of
// this process alone: it is waited for here, never by the process list's reaping.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string_view>
#include <thread>

#include "krv_core/base/winpath.h"
#include "krv_core/os/posix/errno_status.h"
#include "krv_core/os/posix/machine.h"
#include "krv_core/os/posix/socket_stream.h"
#include "krv_core/os/posix/spawn_attr.h"
#include "krv_core/os/process.h"
#include "krv_core/os/system.h"

extern char** environ;

namespace krv::os {

namespace {

class SpawnActions {
public:
    SpawnActions() { ::posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
};

class PosixPipedProcess final : public PipedProcess {
public:
    PosixPipedProcess(pid_t pid, int fd) : pid_(pid), fd_(fd), stream_(posix::socket_stream(fd)) {}
    ~PosixPipedProcess() override { end(); }
    PosixPipedProcess(const PosixPipedProcess&) = delete;
    PosixPipedProcess& operator=(const PosixPipedProcess&) = delete;

    IpcRead read_line(int timeout_ms) override { return stream_->read_line(timeout_ms); }
    Status write_line(std::string_view line) override { return stream_->write_line(line); }
    std::uint32_t pid() const override { return static_cast<std::uint32_t>(pid_); }

    void finish(int wait_ms) override {
        if (ended_)
            return;
        ::shutdown(fd_, SHUT_WR);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
        for (;;) {
            const pid_t r = ::waitpid(pid_, nullptr, WNOHANG);
            if (r == pid_ || (r < 0 && errno != EINTR)) {
                ended_ = true;
                return;
            }
            if (std::chrono::steady_clock::now() >= deadline)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        end();
    }

    void end() override {
        if (ended_)
            return;
        ::kill(pid_, SIGKILL);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        ended_ = true;
    }

private:
    pid_t pid_;
    int fd_;  // owned by stream_
    std::unique_ptr<IpcStream> stream_;
    bool ended_ = false;
};

}  // namespace

Outcome<std::unique_ptr<PipedProcess>> start_piped_process(const std::string& exe,
                                                           const std::vector<std::string>& args) {
    const auto program = posix::to_native(exe);
    if (!program)
        return posix::errno_status(ENOENT);
    std::vector<std::string> argv = posix::native_argv(*program, args);
    std::vector<char*> argv_ptrs = posix::pointers(argv);

    int pair[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return posix::errno_status(errno);
    SpawnActions actions;
    // dup2 clears close-on-exec on the copies, so the helper keeps exactly these.
    ::posix_spawn_file_actions_adddup2(actions.get(), pair[1], 0);
    ::posix_spawn_file_actions_adddup2(actions.get(), pair[1], 1);
    ::posix_spawn_file_actions_addopen(actions.get(), 2, "/dev/null", O_WRONLY, 0);
    const posix::SpawnAttr attr;
    pid_t pid = 0;
    const int err =
        ::posix_spawn(&pid, program->c_str(), actions.get(), attr.get(), argv_ptrs.data(), environ);
    ::close(pair[1]);
    if (err != 0) {
        ::close(pair[0]);
        return posix::errno_status(err);
    }
    return std::unique_ptr<PipedProcess>(std::make_unique<PosixPipedProcess>(pid, pair[0]));
}

std::optional<std::string> find_on_path(const std::string& name) {
    const auto path = get_env("PATH");
    if (!path || name.empty() || name.find('/') != std::string::npos)
        return std::nullopt;
    const std::string_view all = *path;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t colon = all.find(':', pos);
        const std::string_view dir = all.substr(pos, colon == std::string_view::npos ? colon : colon - pos);
        if (!dir.empty() && dir.front() == '/') {
            const std::string candidate = std::string(dir) + "/" + name;
            struct stat st {};
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                ::access(candidate.c_str(), X_OK) == 0)
                return posix::to_windows(candidate);
        }
        if (colon == std::string_view::npos)
            break;
        pos = colon + 1;
    }
    return std::nullopt;
}

}  // namespace krv::os
