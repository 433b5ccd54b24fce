// Opening a folder on the stand-in machine: the desktop's opener gets the folder's native
// path as its one argument.

#include "krv_core/os/shell.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "krv_core/os/files.h"
#include "krv_core/os/posix/errno_status.h"
#include "krv_core/os/posix/machine.h"
#include "krv_core/os/shell_testing.h"

extern char** environ;

namespace krv::os {

namespace {

constexpr const char* DEFAULT_OPENER = "xdg-open";

std::mutex opener_mutex;
std::optional<std::string> opener_override;

std::string opener() {
    const std::lock_guard lock(opener_mutex);
    return opener_override.value_or(DEFAULT_OPENER);
}

}  // namespace

namespace testing {

void set_folder_opener(std::optional<std::string> program) {
    const std::lock_guard lock(opener_mutex);
    opener_override = std::move(program);
}

}  // namespace testing

Status open_folder(const std::string& path) {
    if (!is_dir(path))
        return Status::failure(Err::not_found, "文件夹不存在: " + path);
    const auto native = posix::to_native(path);
    if (!native)
        return Status::failure(Err::not_found, "文件夹不存在: " + path);
    std::string program = opener();
    if (program.empty())
        return Status::failure(Err::not_found, "本机没有打开文件夹的程序");
    std::string folder = *native;
    std::vector<char*> argv{program.data(), folder.data(), nullptr};
    pid_t pid = 0;
    if (const int err = ::posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ); err != 0) {
        if (err == ENOENT)
            return Status::failure(Err::not_found, "本机没有打开文件夹的程序 (" + program + ")");
        return posix::errno_status(err);
    }
    // The opener hands the folder to the file manager and ends; nobody waits for it but
    // this thread, which only keeps it from staying behind as a zombie.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return Status::success();
}

}  // namespace krv::os
