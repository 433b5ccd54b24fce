// The stand-in's Recycle Bin: one folder per drive, "<drive>:\$Recycle.Bin", with each
// item renamed there and a record of where it came from beside it.

#include "krv_core/os/recycle_bin.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "krv_core/base/winpath.h"
#include "krv_core/os/files.h"
#include "krv_core/os/posix/errno_status.h"
#include "krv_core/os/posix/machine.h"
#include "krv_core/os/posix/proc_text.h"
#include "krv_core/os/recycle_bin_testing.h"

namespace krv::os {

namespace {

using posix::errno_status;

constexpr std::string_view BIN_NAME = "$Recycle.Bin";
constexpr std::string_view ITEM_PREFIX = "$R";
constexpr std::string_view RECORD_PREFIX = "$I";
constexpr std::string_view DISABLED_MARK = ".disabled";

using DirHandle = std::unique_ptr<DIR, int (*)(DIR*)>;

HeldCheckProbe*& probe() {
    static HeldCheckProbe* current = nullptr;
    return current;
}

Status in_use_refusal() {
    return Status::failure(Err::sharing_violation,
                           "The process cannot access the file because it is being used by "
                           "another process.");
}

Status no_bin_refusal(const std::string& path) {
    return Status::failure(Err::access_denied, path + " 所在的磁盘没有回收站");
}

std::optional<struct stat> lstat_of(const std::string& native) {
    struct stat st {};
    if (::lstat(native.c_str(), &st) != 0)
        return std::nullopt;
    return st;
}

// Another open of the file holds a write lock on it: the lock a running terminal
// keeps on its log (see hold_file).
bool held_elsewhere(const std::string& native) {
    const int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return false;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    const bool held = ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

// The names in a folder, "." and ".." left out.
Outcome<std::vector<std::string>> names_in(const std::string& native) {
    DirHandle dir(::opendir(native.c_str()), ::closedir);
    if (!dir)
        return errno_status(errno);
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* e = ::readdir(dir.get())) {
        const std::string_view name = e->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
        errno = 0;
    }
    if (errno != 0)
        return errno_status(errno);
    return names;
}

using posix::FileId;

struct FileIdHash {
    std::size_t operator()(const FileId& id) const {
        return std::hash<unsigned long long>{}(static_cast<unsigned long long>(id.ino) * 1000003u ^
                                               static_cast<unsigned long long>(id.dev));
    }
};

using FileIds = std::unordered_set<FileId, FileIdHash>;

// The files that some open holds under a write lock, from the kernel's list of locks:
// record locks only, the kind a running terminal holds on its log and the lock test
// sees; absent when the list cannot be read.
std::optional<FileIds> write_locked_files() {
    std::ifstream locks("/proc/locks");
    if (!locks)
        return std::nullopt;
    std::ostringstream text;
    text << locks.rdbuf();
    if (locks.bad())
        return std::nullopt;
    const std::vector<FileId> held = posix::write_locked_files(text.str());
    return FileIds(held.begin(), held.end());
}

// A file of the folder that may be held: with the lock list, only a file whose device
// and inode carry a write lock; without it, every file.
Status check_file(const std::string& native, const std::optional<FileIds>& locked, const FileId& id) {
    if (locked && !locked->contains(id))
        return Status::success();
    if (probe() != nullptr)
        probe()->count_file();
    return held_elsewhere(native) ? in_use_refusal() : Status::success();
}

// Windows moves nothing when one file of a folder is in use, so the whole tree is
// checked before anything moves. The folder's listing gives each file's inode, and its
// own device is that of its files, so only the files that match a lock by both are
// opened and tested: a folder of thousands of files costs a listing per subfolder, not
// a look at every file. Links are not followed: the move takes the link, not what it
// names.
Status check_folder(const std::string& native, const std::optional<FileIds>& locked) {
    DirHandle dir(::opendir(native.c_str()), ::closedir);
    if (!dir)
        return errno_status(errno);
    struct stat own {};
    if (::fstat(::dirfd(dir.get()), &own) != 0)
        return errno_status(errno);
    std::vector<std::string> subfolders;
    errno = 0;
    while (const dirent* e = ::readdir(dir.get())) {
        const std::string_view name = e->d_name;
        if (name == "." || name == "..") {
            errno = 0;
            continue;
        }
        const std::string path = native + "/" + std::string(name);
        unsigned char type = e->d_type;
        ino_t ino = e->d_ino;
        if (type == DT_UNKNOWN) {
            // A file system that does not give the kind in its listing.
            struct stat st {};
            if (::fstatat(::dirfd(dir.get()), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
                return errno_status(errno);
            type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
            ino = st.st_ino;
        }
        if (type == DT_DIR) {
            subfolders.push_back(path);
        } else if (type == DT_REG) {
            if (Status s = check_file(path, locked, {own.st_dev, ino}); !s)
                return s;
        }
        errno = 0;
    }
    if (errno != 0)
        return errno_status(errno);
    dir.reset();
    for (const std::string& sub : subfolders) {
        if (Status s = check_folder(sub, locked); !s)
            return s;
    }
    return Status::success();
}

// Refuses the move while a file under the path is held. Usually no process on the
// machine holds a write lock and nothing is looked at.
Status check_not_held(const std::string& native) {
    const auto st = lstat_of(native);
    if (!st)
        return errno_status(errno);
    const std::optional<FileIds> locked = write_locked_files();
    if (locked && locked->empty())
        return Status::success();
    if (S_ISREG(st->st_mode))
        return check_file(native, locked, {st->st_dev, st->st_ino});
    if (!S_ISDIR(st->st_mode))
        return Status::success();
    return check_folder(native, locked);
}

// The extension of a file name, dot included; empty when there is none.
std::string extension_of(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
}

// A name part that no other move uses: the time in microseconds, this process and a
// counter, so that two moves within one clock tick, or from two processes, differ.
std::string unique_part() {
    static std::atomic<unsigned> counter{0};
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    char buf[64];
    std::snprintf(buf, sizeof buf, "%llX%X%X", static_cast<unsigned long long>(micros),
                  static_cast<unsigned>(::getpid()), counter.fetch_add(1));
    return buf;
}

Status write_record(const std::string& native, const std::string& text) {
    const int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0)
        return errno_status(errno);
    std::string_view rest = text;
    while (!rest.empty()) {
        const ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const Status s = errno_status(errno);
            ::close(fd);
            return s;
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    return ::close(fd) == 0 ? Status::success() : errno_status(errno);
}

std::optional<char> drive_letter(const std::string& windows_path) {
    if (windows_path.size() < 2 || windows_path[1] != ':' ||
        std::isalpha(static_cast<unsigned char>(windows_path[0])) == 0)
        return std::nullopt;
    return static_cast<char>(std::toupper(static_cast<unsigned char>(windows_path[0])));
}

// The bin folder of the drive on the host; absent when the drive has none (Z:, the
// host's own "/", is not the machine's to fill).
std::optional<std::string> bin_folder(char letter) {
    if (letter == 'Z')
        return std::nullopt;
    const auto drive = posix::drive_folder(letter);
    if (!drive)
        return std::nullopt;
    return *drive + "/" + std::string(BIN_NAME);
}

bool is_item(std::string_view name) {
    return name != DISABLED_MARK && name.substr(0, RECORD_PREFIX.size()) != RECORD_PREFIX;
}

}  // namespace

HeldCheckProbe::HeldCheckProbe() {
    probe() = this;
}

HeldCheckProbe::~HeldCheckProbe() {
    probe() = nullptr;
}

Status recycle_path(const std::string& path) {
    const auto native = posix::to_native(path);
    if (!native)
        return errno_status(ENOENT);
    if (!lstat_of(*native))
        return errno_status(errno);
    const std::string original = posix::to_windows(*native);
    const auto letter = drive_letter(original);
    const auto bin = letter ? bin_folder(*letter) : std::nullopt;
    if (!bin)
        return no_bin_refusal(original);
    // A drive root, or the bin itself, cannot go into the bin.
    if (const auto drive = posix::drive_folder(*letter);
        *native == *drive || *native == *bin || native->rfind(*bin + "/", 0) == 0)
        return Status::failure(Err::access_denied, original + " 是磁盘根目录或回收站本身, 不能送进回收站");
    if (Status s = check_not_held(*native); !s)
        return s;
    if (::mkdir(bin->c_str(), 0777) != 0 && errno != EEXIST)
        return errno_status(errno);
    if (lstat_of(*bin + "/" + std::string(DISABLED_MARK)))
        return remove_tree(original);

    const std::string ext = extension_of(winpath::file_name(original));
    for (int attempt = 0; attempt < 16; ++attempt) {
        const std::string part = unique_part() + ext;
        const std::string item = *bin + "/" + std::string(ITEM_PREFIX) + part;
        const std::string record = *bin + "/" + std::string(RECORD_PREFIX) + part;
        if (lstat_of(item))
            continue;
        // The record goes first: an item in the bin always says where it came from.
        const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        if (Status s = write_record(record, original + "\n" + std::to_string(now) + "\n"); !s) {
            if (s.err == Err::already_exists)
                continue;
            return s;
        }
        if (::rename(native->c_str(), item.c_str()) != 0) {
            const Status s = errno_status(errno);
            ::unlink(record.c_str());
            return s;
        }
        return Status::success();
    }
    return Status::failure(Err::already_exists, original + " 所在磁盘的回收站里找不到空闲的名字");
}

Outcome<std::int64_t> recycle_bin_count(const std::string& drive_root) {
    const auto letter = drive_letter(drive_root);
    if (!letter || !posix::drive_folder(*letter))
        return errno_status(ENOENT);
    const auto bin = bin_folder(*letter);
    if (!bin)
        return std::int64_t{0};
    if (!lstat_of(*bin))
        return std::int64_t{0};
    auto names = names_in(*bin);
    if (!names)
        return names.status();
    std::int64_t count = 0;
    for (const std::string& name : *names)
        count += is_item(name) ? 1 : 0;
    return count;
}

}  // namespace krv::os
