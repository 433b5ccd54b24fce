// The stand-in's local stream: a Unix-domain socket in a folder only this user can
// enter. The folder is $XDG_RUNTIME_DIR/krv-ipc when that runtime folder exists, else
// /tmp/krv-<uid>; it must be a real folder owned by this user with no rights for group
// or others, or nothing is served or reached through it. Both ends also check the
// peer's user through SO_PEERCRED.
//
// A server holds a lock file beside its socket for as long as it serves, so the first
// process to serve an endpoint keeps it, and a socket left behind by a killed server
// is recognised as stale and replaced.

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

#include "krv_core/base/hash.h"
#include "krv_core/os/ipc.h"
#include "krv_core/os/posix/errno_status.h"
#include "krv_core/os/posix/machine.h"
#include "krv_core/os/posix/socket_stream.h"
#include "krv_core/os/system.h"

namespace krv::os {
namespace {

// A line longer than this ends the stream: no peer of ours writes one.
constexpr std::size_t MAX_LINE = 64u << 20;

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& o) noexcept : fd_(o.release()) {}
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            reset();
            fd_ = o.release();
        }
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() {
        int f = fd_;
        fd_ = -1;
        return f;
    }
    void reset() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// A folder that is ours alone: a real folder (not a link), owned by us, no rights for
// anybody else.
bool private_dir(const std::string& dir) {
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

std::optional<std::string> socket_dir(bool create) {
    std::string dir;
    auto runtime = get_env("XDG_RUNTIME_DIR");
    if (runtime && !runtime->empty() && (*runtime)[0] == '/' && private_dir(*runtime))
        dir = *runtime + "/krv-ipc";
    else
        dir = "/tmp/krv-" + std::to_string(::geteuid());
    if (create && ::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    if (!private_dir(dir))
        return std::nullopt;
    return dir;
}

// The socket of the endpoint on this machine root: two machine roots are two machines.
std::string socket_path(const std::string& dir, const std::string& name) {
    std::string key = posix::machine_root();
    key += '\0';
    key += name;
    return dir + "/" + hex64(fnv1a64(key)) + ".sock";
}

bool peer_is_us(int fd) {
    struct ucred cred {};
    socklen_t len = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::geteuid();
}

std::optional<sockaddr_un> socket_address(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path)
        return std::nullopt;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return addr;
}

class PosixStream final : public IpcStream {
public:
    explicit PosixStream(Fd fd) : fd_(std::move(fd)) {}

    IpcRead read_line(int timeout_ms) override {
        using clock = std::chrono::steady_clock;
        const auto deadline = clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            if (auto nl = buffer_.find('\n'); nl != std::string::npos) {
                IpcRead r{IpcRead::Kind::line, buffer_.substr(0, nl)};
                buffer_.erase(0, nl + 1);
                return r;
            }
            if (closed_ || buffer_.size() > MAX_LINE)
                return {IpcRead::Kind::closed, {}};
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
            pollfd p{fd_.get(), POLLIN, 0};
            int n = ::poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count())));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                closed_ = true;
                continue;
            }
            if (n == 0)
                return {IpcRead::Kind::timeout, {}};
            char buf[8192];
            ssize_t got = ::recv(fd_.get(), buf, sizeof buf, 0);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                closed_ = true;
            else
                buffer_.append(buf, static_cast<std::size_t>(got));
        }
    }

    Status write_line(std::string_view line) override {
        std::string out(line);
        out += '\n';
        std::size_t done = 0;
        while (done < out.size()) {
            ssize_t n = ::send(fd_.get(), out.data() + done, out.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                return posix::errno_status(errno);
            done += static_cast<std::size_t>(n);
        }
        return Status::success();
    }

private:
    Fd fd_;
    std::string buffer_;
    bool closed_ = false;
};

class PosixListener final : public IpcListener {
public:
    PosixListener(Fd lock, Fd sock, std::string path)
        : lock_(std::move(lock)), sock_(std::move(sock)), path_(std::move(path)) {}

    ~PosixListener() override {
        // Unlinked while the lock is still held, so no other server can have taken
        // the endpoint in between.
        ::unlink(path_.c_str());
        ::unlink((path_ + ".lock").c_str());
    }

    std::unique_ptr<IpcStream> accept(int timeout_ms) override {
        pollfd p{sock_.get(), POLLIN, 0};
        int n = ::poll(&p, 1, timeout_ms);
        if (n <= 0)
            return nullptr;
        Fd conn(::accept4(sock_.get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!conn.valid() || !peer_is_us(conn.get()))
            return nullptr;
        return std::make_unique<PosixStream>(std::move(conn));
    }

private:
    Fd lock_;
    Fd sock_;
    std::string path_;
};

// Takes the endpoint's lock file. A lock file that was unlinked by a server ending
// between our open and our lock is no lock at all: then try again on the new one.
std::optional<Fd> take_lock(const std::string& lock_path) {
    for (int attempt = 0; attempt < 5; ++attempt) {
        Fd fd(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (!fd.valid())
            return std::nullopt;
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
            return std::nullopt;
        struct stat held {
        }, named{};
        if (::fstat(fd.get(), &held) == 0 && ::lstat(lock_path.c_str(), &named) == 0 &&
            held.st_ino == named.st_ino && held.st_dev == named.st_dev)
            return fd;
    }
    return std::nullopt;
}

}  // namespace

std::unique_ptr<IpcStream> posix::socket_stream(int fd) {
    return std::make_unique<PosixStream>(Fd(fd));
}

std::unique_ptr<IpcListener> ipc_listen(const std::string& name) {
    auto dir = socket_dir(true);
    if (!dir)
        return nullptr;
    std::string path = socket_path(*dir, name);
    auto addr = socket_address(path);
    if (!addr)
        return nullptr;
    auto lock = take_lock(path + ".lock");
    if (!lock)
        return nullptr;
    // Whatever socket is there belongs to a server that no longer holds the lock.
    ::unlink(path.c_str());
    Fd sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!sock.valid())
        return nullptr;
    if (::bind(sock.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0 ||
        ::listen(sock.get(), 16) != 0)
        return nullptr;
    return std::make_unique<PosixListener>(std::move(*lock), std::move(sock), std::move(path));
}

std::unique_ptr<IpcStream> ipc_connect(const std::string& name, int timeout_ms) {
    auto dir = socket_dir(false);
    if (!dir)
        return nullptr;
    auto addr = socket_address(socket_path(*dir, name));
    if (!addr)
        return nullptr;
    Fd sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!sock.valid())
        return nullptr;
    // A server whose queue is full makes connect wait; the send time-out bounds that.
    timeval limit{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
    timeval none{0, 0};
    ::setsockopt(sock.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (::connect(sock.get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) != 0)
        return nullptr;
    ::setsockopt(sock.get(), SOL_SOCKET, SO_SNDTIMEO, &none, sizeof none);
    if (!peer_is_us(sock.get()))
        return nullptr;
    return std::make_unique<PosixStream>(std::move(sock));
}

}  // namespace krv::os
