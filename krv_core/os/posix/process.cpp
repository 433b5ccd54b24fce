// Processes of the stand-in machine, read from /proc and started with posix_spawn.
//
// Windows forgets a process once it ends; a host child stays a zombie until its parent
// waits for it. The stand-in remembers the processes it started and waits for those
// that have ended whenever it looks at processes (without blocking), and at once when
// it ends one itself. A zombie of any other parent counts as ended.

#include "krv_core/os/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>
#include <variant>

#include "krv_core/base/winpath.h"
#include "krv_core/os/posix/errno_status.h"
#include "krv_core/os/posix/machine.h"
#include "krv_core/os/posix/proc_text.h"
#include "krv_core/os/posix/spawn_attr.h"

extern char** environ;

namespace krv::os {

namespace {

constexpr const char* SHOW_WINDOW_VAR = "KRV_SHOW_WINDOW";

// How long ending another parent's process waits for it to be gone.
constexpr auto END_WAIT = std::chrono::seconds(2);

struct Children {
    std::mutex mutex;
    std::set<pid_t> pids;
};

Children& children() {
    static Children started;
    return started;
}

void reap_children() {
    Children& c = children();
    const std::lock_guard lock(c.mutex);
    for (auto it = c.pids.begin(); it != c.pids.end();) {
        const pid_t r = ::waitpid(*it, nullptr, WNOHANG);
        it = (r > 0 || (r < 0 && errno == ECHILD)) ? c.pids.erase(it) : std::next(it);
    }
}

// Waits for a child of ours to end; false when the process is not one of them.
bool wait_child(pid_t pid) {
    Children& c = children();
    const std::lock_guard lock(c.mutex);
    if (c.pids.erase(pid) == 0)
        return false;
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
    return true;
}

// A process id the host can address one process by (0 and values beyond pid_t would
// name process groups).
std::optional<pid_t> host_pid(std::uint32_t pid) {
    if (pid == 0 || pid > static_cast<std::uint32_t>(INT_MAX))
        return std::nullopt;
    return static_cast<pid_t>(pid);
}

std::optional<std::string> read_proc(pid_t pid, const char* name) {
    const std::string path = "/proc/" + std::to_string(pid) + "/" + name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string out;
    std::array<char, 4096> buf{};
    ssize_t n = 0;
    while ((n = ::read(fd, buf.data(), buf.size())) > 0)
        out.append(buf.data(), static_cast<std::size_t>(n));
    ::close(fd);
    if (n < 0)
        return std::nullopt;
    return out;
}

// When the machine started, seconds since the epoch ("btime" of /proc/stat); read once.
std::optional<double> boot_time() {
    static const std::optional<double> booted = []() -> std::optional<double> {
        const std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen("/proc/stat", "re"), std::fclose);
        if (!f)
            return std::nullopt;
        char line[256];
        while (std::fgets(line, sizeof line, f.get()) != nullptr) {
            unsigned long long seconds = 0;
            if (std::sscanf(line, "btime %llu", &seconds) == 1)
                return static_cast<double>(seconds);
        }
        return std::nullopt;
    }();
    return booted;
}

std::optional<ProcessResources> resources_of(const std::vector<std::string_view>& fields) {
    const auto booted = boot_time();
    static const long ticks = ::sysconf(_SC_CLK_TCK);
    static const long page = ::sysconf(_SC_PAGESIZE);
    if (!booted)
        return std::nullopt;
    return posix::stat_resources(fields, {*booted, ticks, page});
}

bool alive(pid_t pid) {
    const auto stat = read_proc(pid, "stat");
    return stat && posix::stat_alive(posix::stat_fields(*stat));
}

std::vector<std::string> split_nul(const std::string& text) {
    std::vector<std::string> parts;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\0', pos);
        if (end == std::string::npos)
            end = text.size();
        parts.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return parts;
}

// A host path among the arguments. A lone "/word" that names nothing is a Windows
// switch such as /portable, not a path.
bool is_host_path(const std::string& arg) {
    struct stat st {};
    return arg.size() > 1 && arg[0] == '/' &&
           (arg.find('/', 1) != std::string::npos || ::lstat(arg.c_str(), &st) == 0);
}

std::string as_windows(const std::string& arg) {
    return is_host_path(arg) ? posix::to_windows(arg) : arg;
}

std::string file_name_of(std::string_view path) {
    const std::size_t sep = path.find_last_of("/\\");
    return std::string(sep == std::string_view::npos ? path : path.substr(sep + 1));
}

// The host path of the process's program, from /proc/<pid>/exe; the errno when the link
// cannot be read (ENOENT once the process has ended). A program file replaced or removed
// while it runs keeps its path, without the mark the kernel adds.
std::variant<std::string, int> program_path_of(pid_t pid) {
    std::array<char, PATH_MAX> buf{};
    const std::string link = "/proc/" + std::to_string(pid) + "/exe";
    const ssize_t n = ::readlink(link.c_str(), buf.data(), buf.size() - 1);
    if (n <= 0)
        return n == 0 ? ENOENT : errno;
    std::string_view target(buf.data(), static_cast<std::size_t>(n));
    constexpr std::string_view DELETED = " (deleted)";
    if (target.size() > DELETED.size() && target.substr(target.size() - DELETED.size()) == DELETED)
        target.remove_suffix(DELETED.size());
    return std::string(target);
}

std::string image_name_of(pid_t pid, const std::vector<std::string>& argv) {
    if (const auto path = program_path_of(pid); std::holds_alternative<std::string>(path))
        return file_name_of(std::get<std::string>(path));
    return argv.empty() ? std::string() : file_name_of(argv[0]);
}

std::optional<ProcessInfo> process_info(pid_t pid) {
    const auto stat = read_proc(pid, "stat");
    if (!stat)
        return std::nullopt;
    const std::vector<std::string_view> fields = posix::stat_fields(*stat);
    if (!posix::stat_alive(fields))
        return std::nullopt;
    const std::vector<std::string> argv = split_nul(read_proc(pid, "cmdline").value_or(""));
    ProcessInfo info;
    info.pid = static_cast<std::uint32_t>(pid);
    info.image_name = image_name_of(pid, argv);
    info.resources = resources_of(fields);
    if (!argv.empty()) {
        std::vector<std::string> args;
        for (std::size_t i = 1; i < argv.size(); ++i)
            args.push_back(as_windows(argv[i]));
        info.command_line = quote_command_line(as_windows(argv[0]), args);
    }
    return info;
}

// The environment of a new process: this one's, with the show-window flag set.
std::vector<std::string> child_environment(int show_window) {
    const std::string prefix = std::string(SHOW_WINDOW_VAR) + "=";
    std::vector<std::string> env;
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        if (std::strncmp(*e, prefix.c_str(), prefix.size()) != 0)
            env.emplace_back(*e);
    }
    env.push_back(prefix + std::to_string(show_window));
    return env;
}

}  // namespace

Outcome<std::vector<ProcessInfo>> list_processes() {
    reap_children();
    std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
    if (!proc)
        return posix::errno_status(errno);
    std::vector<ProcessInfo> out;
    while (const dirent* e = ::readdir(proc.get())) {
        const std::string_view name = e->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string_view::npos)
            continue;
        if (auto info = process_info(static_cast<pid_t>(std::strtol(e->d_name, nullptr, 10))))
            out.push_back(std::move(*info));
    }
    return out;
}

Outcome<std::uint32_t> start_process(const std::string& exe, const std::vector<std::string>& args,
                                     int show_window) {
    const auto program = posix::to_native(exe);
    if (!program)
        return posix::errno_status(ENOENT);
    std::vector<std::string> argv = posix::native_argv(*program, args);
    std::vector<std::string> env = child_environment(show_window);
    std::vector<char*> argv_ptrs = posix::pointers(argv);
    std::vector<char*> env_ptrs = posix::pointers(env);

    const posix::SpawnAttr attr;
    pid_t pid = 0;
    if (const int err =
            ::posix_spawn(&pid, program->c_str(), nullptr, attr.get(), argv_ptrs.data(), env_ptrs.data());
        err != 0)
        return posix::errno_status(err);
    Children& c = children();
    const std::lock_guard lock(c.mutex);
    c.pids.insert(pid);
    return static_cast<std::uint32_t>(pid);
}

int startup_show_window() {
    const char* value = std::getenv(SHOW_WINDOW_VAR);
    if (value == nullptr || *value == '\0')
        return SHOW_NORMAL;
    char* end = nullptr;
    const long flag = std::strtol(value, &end, 10);
    return (*end == '\0' && flag >= 0 && flag <= INT_MAX) ? static_cast<int>(flag) : SHOW_NORMAL;
}

Status end_process(std::uint32_t pid) {
    const auto host = host_pid(pid);
    if (!host)
        return posix::errno_status(ESRCH);
    if (::kill(*host, SIGKILL) != 0)
        return posix::errno_status(errno);
    if (wait_child(*host))
        return Status::success();
    // Another parent's process: wait until it has ended, so that a look right after
    // the stop no longer finds it.
    const auto deadline = std::chrono::steady_clock::now() + END_WAIT;
    while (alive(*host) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return Status::success();
}

Outcome<std::string> process_image_path(std::uint32_t pid) {
    const auto host = host_pid(pid);
    if (!host)
        return posix::errno_status(ESRCH);
    reap_children();
    // A zombie still has its /proc entry, but no program any more.
    if (!alive(*host))
        return Status::failure(Err::not_found, "没有编号为 " + std::to_string(pid) + " 的进程");
    auto path = program_path_of(*host);
    if (const int* err = std::get_if<int>(&path)) {
        if (*err == ENOENT)
            return Status::failure(Err::not_found, "没有编号为 " + std::to_string(pid) + " 的进程");
        return posix::errno_status(*err);
    }
    return posix::to_windows(std::get<std::string>(path));
}

bool process_alive(std::uint32_t pid) {
    const auto host = host_pid(pid);
    if (!host)
        return false;
    reap_children();
    return alive(*host);
}

}  // namespace krv::os
