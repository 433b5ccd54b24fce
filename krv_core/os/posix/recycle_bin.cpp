// The stand-in's Recycle Bin: one folder per drive, "<drive>:\$Recycle.Bin", with each
// item renamed there and a record of where it came from beside it.

#include "krv_core/os/recycle_bin.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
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

// A file by its device and inode, as stat gives them and the kernel's lock list names
// them.
struct FileId {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const FileId&) const = default;
};

struct FileIdHash {
    std::size_t operator()(const FileId& id) const {
        return std::hash<unsigned long long>{}(static_cast<unsigned long long>(id.ino) * 1000003u ^
                                               static_cast<unsigned long long>(id.dev));
    }
};

using FileIds = std::unordered_set<FileId, FileIdHash>;

FileId id_of(const struct stat& st) {
    return {st.st_dev, st.st_ino};
}

// "fe:00:10954114": the device's major and minor number in hex, then the inode.
std::optional<FileId> parse_lock_place(const std::string& where) {
    unsigned int major = 0;
    unsigned int minor = 0;
    unsigned long long ino = 0;
    if (std::sscanf(where.c_str(), "%x:%x:%llu", &major, &minor, &ino) != 3)
        return std::nullopt;
    return FileId{makedev(major, minor), static_cast<ino_t>(ino)};
}

// The files on the device that some open holds under a write lock, from the kernel's
// list of locks ("1: OFDLCK ADVISORY  WRITE -1 fe:00:10954114 0 EOF"): record locks
// only, the kind a running terminal holds on its log and the lock test sees (an flock is
// no file in use); absent when the list cannot be read.
std::optional<FileIds> write_locked_files(dev_t device) {
    std::ifstream locks("/proc/locks");
    if (!locks)
        return std::nullopt;
    FileIds files;
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, pid, where;
        if (!(fields >> number >> kind))
            continue;
        // A lock another one waits for is listed again after "->".
        if (kind == "->" && !(fields >> kind))
            continue;
        if (kind != "POSIX" && kind != "OFDLCK")
            continue;
        if (!(fields >> mode >> access >> pid >> where) || access != "WRITE")
            continue;
        if (const auto id = parse_lock_place(where); id && id->dev == device)
            files.insert(*id);
    }
    return files;
}

bool is_number(std::string_view name) {
    return !name.empty() && name.find_first_not_of("0123456789") == std::string_view::npos;
}

bool lies_under(std::string_view path, std::string_view folder) {
    return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

// Where the locked files are open, from the descriptors of the processes this one may
// look into (/proc/<pid>/fd), as the system's list of open handles tells Windows which
// file of a folder is in use: a file that lies under the folder and is still held
// there refuses the move. The locked files found open elsewhere leave `locked`; those
// left in it are open only in processes hidden from this one (another user's), and the
// caller looks for them in the folder itself.
Status check_open_locked(const std::string& folder, FileIds& locked) {
    if (probe() != nullptr && probe()->hides_descriptors())
        return Status::success();
    DirHandle procs(::opendir("/proc"), ::closedir);
    if (!procs)
        return Status::success();
    while (!locked.empty()) {
        const dirent* p = ::readdir(procs.get());
        if (p == nullptr)
            break;
        if (!is_number(p->d_name))
            continue;
        const std::string fds = std::string("/proc/") + p->d_name + "/fd";
        DirHandle dir(::opendir(fds.c_str()), ::closedir);
        if (!dir)
            continue;
        while (const dirent* e = ::readdir(dir.get())) {
            if (!is_number(e->d_name))
                continue;
            const std::string fd = fds + "/" + e->d_name;
            // The link's text first: sockets and pipes name no file, and reading it
            // touches no file system.
            std::array<char, PATH_MAX> buf{};
            const ssize_t n = ::readlink(fd.c_str(), buf.data(), buf.size() - 1);
            if (n <= 0 || buf[0] != '/')
                continue;
            struct stat st {};
            if (::stat(fd.c_str(), &st) != 0 || !locked.contains(id_of(st)))
                continue;
            const std::string path(buf.data(), static_cast<std::size_t>(n));
            if (lies_under(path, folder) && held_elsewhere(path))
                return in_use_refusal();
            locked.erase(id_of(st));
        }
    }
    return Status::success();
}

// Windows moves nothing when one file of a folder is in use, so the whole tree is
// checked before anything moves: every file that is one of `locked` is tested (every
// file, when the lock list could not be read). Links are not followed: the move takes
// the link, not what it names.
Status check_tree_not_held(const std::string& native, const std::optional<FileIds>& locked) {
    if (locked && locked->empty())
        return Status::success();
    if (probe() != nullptr)
        probe()->count_entry();
    const auto st = lstat_of(native);
    if (!st)
        return errno_status(errno);
    if (S_ISREG(st->st_mode)) {
        if (locked && !locked->contains(id_of(*st)))
            return Status::success();
        return held_elsewhere(native) ? in_use_refusal() : Status::success();
    }
    if (!S_ISDIR(st->st_mode))
        return Status::success();
    auto names = names_in(native);
    if (!names)
        return names.status();
    for (const std::string& name : *names) {
        if (Status s = check_tree_not_held(native + "/" + name, locked); !s)
            return s;
    }
    return Status::success();
}

// Refuses the move while a file under the path is held. The files under a write lock
// are matched by device and inode: none on the folder's device, the usual case, needs
// no look at the folder at all; the others are found where they are open, and only
// those no open shows this process send it through the folder, file by file.
Status check_not_held(const std::string& native) {
    const auto st = lstat_of(native);
    if (!st)
        return errno_status(errno);
    if (S_ISREG(st->st_mode))
        return held_elsewhere(native) ? in_use_refusal() : Status::success();
    if (!S_ISDIR(st->st_mode))
        return Status::success();
    std::optional<FileIds> locked = write_locked_files(st->st_dev);
    if (locked && !locked->empty()) {
        // Descriptors name their files by the real path.
        std::unique_ptr<char, void (*)(void*)> real(::realpath(native.c_str(), nullptr), std::free);
        if (real == nullptr)
            return errno_status(errno);
        if (Status s = check_open_locked(real.get(), *locked); !s)
            return s;
    }
    return check_tree_not_held(native, locked);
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

HeldCheckProbe::HeldCheckProbe(bool hide_descriptors) : hide_descriptors_(hide_descriptors) {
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
