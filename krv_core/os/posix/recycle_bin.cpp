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

namespace krv::os {

namespace {

using posix::errno_status;

constexpr std::string_view BIN_NAME = "$Recycle.Bin";
constexpr std::string_view ITEM_PREFIX = "$R";
constexpr std::string_view RECORD_PREFIX = "$I";
constexpr std::string_view DISABLED_MARK = ".disabled";

using DirHandle = std::unique_ptr<DIR, int (*)(DIR*)>;

Status in_use_refusal() {
    return Status::failure(Err::sharing_violation,
                           "The process cannot access the file because it is being used by "
                           "another process.");
}

Status no_bin_refusal(const std::string& path) {
    return Status::failure(Err::access_denied, "The drive of " + path + " has no Recycle Bin.");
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

// The inode numbers of the files that some open holds under a write lock, from the
// kernel's list of locks ("1: OFDLCK ADVISORY  WRITE -1 fe:00:10954114 0 EOF"); absent
// when the list cannot be read. Usually no terminal runs from the folder being removed
// and the set is empty, so the folder need not be walked file by file at all.
std::optional<std::unordered_set<ino_t>> write_locked_inodes() {
    std::ifstream locks("/proc/locks");
    if (!locks)
        return std::nullopt;
    std::unordered_set<ino_t> inodes;
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, pid, where;
        if (!(fields >> number >> kind))
            continue;
        // A lock another one waits for is listed again after "->".
        if (kind == "->" && !(fields >> kind))
            continue;
        if (!(fields >> mode >> access >> pid >> where) || access != "WRITE")
            continue;
        const std::size_t colon = where.rfind(':');
        if (colon == std::string::npos)
            continue;
        inodes.insert(static_cast<ino_t>(std::strtoull(where.c_str() + colon + 1, nullptr, 10)));
    }
    return inodes;
}

// Windows moves nothing when one file of a folder is in use, so the whole tree is
// checked before anything moves: every file whose inode carries a write lock is tested
// (every file, when the lock list cannot be read). Links are not followed: the move
// takes the link, not what it names.
Status check_not_held(const std::string& native, const std::optional<std::unordered_set<ino_t>>& locked) {
    const auto st = lstat_of(native);
    if (!st)
        return errno_status(errno);
    if (S_ISREG(st->st_mode)) {
        if (locked && !locked->contains(st->st_ino))
            return Status::success();
        return held_elsewhere(native) ? in_use_refusal() : Status::success();
    }
    if (!S_ISDIR(st->st_mode) || (locked && locked->empty()))
        return Status::success();
    auto names = names_in(native);
    if (!names)
        return names.status();
    for (const std::string& name : *names) {
        if (Status s = check_not_held(native + "/" + name, locked); !s)
            return s;
    }
    return Status::success();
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
        return Status::failure(Err::access_denied,
                               "Access is denied: " + original + " cannot be moved to the Recycle Bin.");
    if (Status s = check_not_held(*native, write_locked_inodes()); !s)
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
    return Status::failure(Err::already_exists, "No free name in the Recycle Bin of " + original + ".");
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
