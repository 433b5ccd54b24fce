// Files and folders of the stand-in machine.
//
// Windows refuses to change a read-only file or to create and delete entries in a
// folder the user may not write, whoever asks; the host lets root through. The
// stand-in therefore reads the permission bits itself: no write bit at all means
// read-only, for every user. A running terminal holds its log with an
// open-file-description write lock; writing, replacing, renaming or deleting such a
// file is refused with a sharing violation, as Windows refuses a file opened without
// write and delete sharing.

#include "krv_core/os/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "krv_core/base/winpath.h"
#include "krv_core/os/file_lock_platform.h"
#include "krv_core/os/posix/dir_entries.h"
#include "krv_core/os/posix/errno_status.h"
#include "krv_core/os/posix/machine.h"
#include "krv_core/os/save_temps.h"
#include "krv_core/text/case.h"

namespace krv::os {

namespace {

using posix::errno_status;

// A host file descriptor, closed when it goes out of scope.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset(int fd) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes now and reports a failure to flush (the last chance to hear of a full disk).
    Status close() {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0 ? Status::success() : errno_status(errno);
    }

private:
    int fd_;
};

using DirHandle = std::unique_ptr<DIR, int (*)(DIR*)>;

Status no_such_path() {
    return errno_status(ENOENT);
}

Status read_only_refusal() {
    return Status::failure(Err::access_denied, "Access is denied (read-only).");
}

Status in_use_refusal() {
    return Status::failure(Err::sharing_violation,
                           "The process cannot access the file because it is being used by "
                           "another process.");
}

std::optional<struct stat> stat_of(const std::string& native) {
    struct stat st {};
    if (::stat(native.c_str(), &st) != 0)
        return std::nullopt;
    return st;
}

std::optional<struct stat> lstat_of(const std::string& native) {
    struct stat st {};
    if (::lstat(native.c_str(), &st) != 0)
        return std::nullopt;
    return st;
}

bool no_write_bits(const struct stat& st) {
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

std::string native_parent(const std::string& native) {
    const std::size_t slash = native.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? "/" : native.substr(0, slash);
}

// Entries may be created or deleted in the folder of `native`.
Status folder_writable(const std::string& native) {
    const auto st = stat_of(native_parent(native));
    return st && no_write_bits(*st) ? read_only_refusal() : Status::success();
}

// An existing `native` may be changed, or a missing one created.
Status target_writable(const std::string& native) {
    const auto st = stat_of(native);
    if (!st)
        return folder_writable(native);
    return no_write_bits(*st) ? read_only_refusal() : Status::success();
}

// Another open of the file holds a write lock on it.
bool held_elsewhere(int fd) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    return ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

bool held_elsewhere(const std::string& native) {
    const Fd fd(::open(native.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    return fd && held_elsewhere(fd.get());
}

Status write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return errno_status(n < 0 ? errno : ENOSPC);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return Status::success();
}

Outcome<std::string> read_all(int fd) {
    std::string out;
    std::vector<char> buf(1 << 16);
    for (;;) {
        const ssize_t n = ::read(fd, buf.data(), buf.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno_status(errno);
        if (n == 0)
            return out;
        out.append(buf.data(), static_cast<std::size_t>(n));
    }
}

// Opens an existing or new file for writing, refused like Windows refuses it: a
// read-only file or folder, or a file another open holds.
Status open_for_writing(const std::string& native, int extra_flags, Fd& fd) {
    if (Status s = target_writable(native); !s)
        return s;
    fd.reset(::open(native.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | extra_flags, 0666));
    if (!fd)
        return errno_status(errno);
    return held_elsewhere(fd.get()) ? in_use_refusal() : Status::success();
}

// A write that fails after part of the bytes went out (a full disk) takes that part
// back, so the file ends where it ended before.
Status append_whole(int fd, std::string_view bytes) {
    struct stat before {};
    if (::fstat(fd, &before) != 0)
        return errno_status(errno);
    Status s = write_all(fd, bytes);
    if (s)
        return s;
    struct stat now {};
    if (::fstat(fd, &now) == 0 && now.st_size > before.st_size && ::ftruncate(fd, before.st_size) != 0)
        s.message += " (已写入的部分没能撤回: " + errno_status(errno).message + ")";
    return s;
}

Status write_through(const std::string& path, std::string_view bytes, bool append) {
    const auto native = posix::to_native(path);
    if (!native)
        return no_such_path();
    Fd fd(-1);
    if (Status s = open_for_writing(*native, append ? O_APPEND : 0, fd); !s)
        return s;
    if (append) {
        if (Status s = append_whole(fd.get(), bytes); !s)
            return s;
        return fd.close();
    }
    // Truncating only after the lock test leaves a held file whole.
    if (::ftruncate(fd.get(), 0) != 0)
        return errno_status(errno);
    if (Status s = write_all(fd.get(), bytes); !s)
        return s;
    return fd.close();
}

std::string native_name(const std::string& native) {
    return native.substr(native.find_last_of('/') + 1);
}

// A file name beside the target that no other writer uses.
std::string temp_name(const std::string& native, unsigned attempt) {
    const std::string dir = native_parent(native);
    return (dir == "/" ? "" : dir) + "/" +
           save_temps::temp_name(native_name(native), static_cast<std::uint32_t>(::getpid()), attempt);
}

void sync_folder(const std::string& native) {
    const Fd dir(::open(native_parent(native).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir)
        ::fsync(dir.get());
}

Status write_temp(int fd, std::string_view bytes, const std::optional<struct stat>& old) {
    // The replacement keeps the old file's permissions (a private file stays private).
    if (old && ::fchmod(fd, old->st_mode & 07777) != 0)
        return errno_status(errno);
    if (Status s = write_all(fd, bytes); !s)
        return s;
    return ::fsync(fd) == 0 ? Status::success() : errno_status(errno);
}

Status remove_tree_native(const std::string& native);

Status remove_children(const std::string& native) {
    DirHandle dir(::opendir(native.c_str()), ::closedir);
    if (!dir)
        return errno_status(errno);
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir.get())) {
        const std::string_view name = e->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    dir.reset();
    for (const std::string& name : names) {
        if (Status s = remove_tree_native(native + "/" + name); !s)
            return s;
    }
    return Status::success();
}

// Removes the entry; a folder (never followed through a link) with all it holds.
Status remove_tree_native(const std::string& native) {
    const auto st = lstat_of(native);
    if (!st)
        return errno_status(errno);
    if (!S_ISDIR(st->st_mode))
        return ::unlink(native.c_str()) == 0 ? Status::success() : errno_status(errno);
    // A read-only folder must become writable before its entries can go.
    if ((st->st_mode & S_IRWXU) != S_IRWXU && ::chmod(native.c_str(), st->st_mode | S_IRWXU) != 0)
        return errno_status(errno);
    if (Status s = remove_children(native); !s)
        return s;
    return ::rmdir(native.c_str()) == 0 ? Status::success() : errno_status(errno);
}

// Windows cannot remove a drive's root folder, and a slip that reaches one here must
// not empty a drive, let alone the host (Z: is its "/").
bool is_drive_root(const std::string& native) {
    const std::string root = posix::machine_root();
    return native == "/" || (native.size() == root.size() + 2 && native.compare(0, root.size(), root) == 0 &&
                             native[root.size()] == '/');
}

// Both name one file (a path given twice, or in another letter case).
bool same_file(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Renames within one folder to change only the letter case of the name.
Status rename_case(const std::string& from_native, const std::string& to_native, const std::string& to) {
    const std::string target = native_parent(to_native) + "/" + winpath::file_name(to);
    if (target == from_native)
        return Status::success();
    return ::rename(from_native.c_str(), target.c_str()) == 0 ? Status::success() : errno_status(errno);
}

// Replacing an existing entry: Windows replaces a file by a file only.
Status check_replace(const struct stat& from_st, const std::string& to_native, bool replace) {
    const auto to_st = stat_of(to_native);
    if (!to_st)
        return Status::success();
    if (!replace)
        return errno_status(EEXIST);
    if (S_ISDIR(to_st->st_mode) || S_ISDIR(from_st.st_mode) || no_write_bits(*to_st))
        return read_only_refusal();
    return held_elsewhere(to_native) ? in_use_refusal() : Status::success();
}

// Moves the whole of one file into another. The kernel copies between the two
// files itself where it can (no pass through this process, and a shared extent on file
// systems that offer one); otherwise one buffer per thread serves every file, since a
// terminal folder holds tens of thousands of small files.
Status copy_data(int in, int out) {
    bool kernel_copies = true;
    bool any = false;
    while (kernel_copies) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, std::size_t{1} << 30, 0);
        if (n > 0) {
            any = true;
            continue;
        }
        if (n == 0)
            return Status::success();
        if (errno == EINTR)
            continue;
        // Not offered between these two files (another file system, an old kernel):
        // the plain way from where the kernel left off.
        if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
            (errno == EBADF && !any))
            kernel_copies = false;
        else
            return errno_status(errno);
    }
    thread_local std::vector<char> buf(std::size_t{1} << 18);
    for (;;) {
        const ssize_t n = ::read(in, buf.data(), buf.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno_status(errno);
        if (n == 0)
            return Status::success();
        if (Status s = write_all(out, {buf.data(), static_cast<std::size_t>(n)}); !s)
            return s;
    }
}

// Empties a file opened for writing over it. A new file is empty already and is left
// alone: truncating one makes ext4 write it out at its close, as it does for a file
// rewritten in place, which would make copying a folder of small files slow.
Status cut_to_empty(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return errno_status(errno);
    if (st.st_size == 0)
        return Status::success();
    return ::ftruncate(fd, 0) == 0 ? Status::success() : errno_status(errno);
}

// Copies one file between host paths; see copy_file.
Outcome<std::uint64_t> copy_native(const std::string& from_native, const std::string& to_native) {
    // Not blocking: a pipe among the files must not hang the copy; it is refused below.
    const Fd src(::open(from_native.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat src_st {};
    if (!src || ::fstat(src.get(), &src_st) != 0)
        return errno_status(errno);
    if (S_ISDIR(src_st.st_mode))
        return errno_status(EISDIR);
    if (!S_ISREG(src_st.st_mode))
        return Status::failure(Err::access_denied, "只能复制文件, 这是设备或管道");
    // A running terminal's log: Windows lets no one read it who does not share writing.
    if (held_elsewhere(src.get()))
        return in_use_refusal();
    const auto to_st = stat_of(to_native);
    // Copying a file onto itself would truncate it before reading.
    if (to_st && same_file(src_st, *to_st))
        return in_use_refusal();

    Fd dst(-1);
    if (Status s = open_for_writing(to_native, 0, dst); !s)
        return s;
    if (Status s = cut_to_empty(dst.get()); !s)
        return s;
    Status s = copy_data(src.get(), dst.get());
    const timespec times[2] = {{0, UTIME_OMIT}, src_st.st_mtim};
    if (s && (::fchmod(dst.get(), src_st.st_mode & 07777) != 0 || ::futimens(dst.get(), times) != 0))
        s = errno_status(errno);
    if (Status closed = dst.close(); s && !closed)
        s = closed;
    if (!s) {
        // What was written is a cut copy, which must not pass for the file.
        ::unlink(to_native.c_str());
        return s;
    }
    return static_cast<std::uint64_t>(src_st.st_size);
}

// The names of one folder, for finding an entry the way path lookup finds it: the name
// as given when it exists, else the entry equal to it without regard to case (the first
// in byte order should a case-sensitive host hold several), else the name as given.
class FolderNames {
public:
    explicit FolderNames(const std::string& native) {
        if (native.empty())
            return;
        DirHandle dir(::opendir(native.c_str()), ::closedir);
        if (!dir)
            return;
        while (const dirent* e = ::readdir(dir.get())) {
            const std::string_view name = e->d_name;
            if (name != "." && name != "..")
                add(std::string(name));
        }
    }

    void add(const std::string& name) {
        exact_.insert(name);
        auto [at, added] = folded_.try_emplace(text::to_lower(name), name);
        if (!added && name < at->second)
            at->second = name;
    }

    std::string resolve(const std::string& name) const {
        if (exact_.count(name) != 0)
            return name;
        const auto found = folded_.find(text::to_lower(name));
        return found == folded_.end() ? name : found->second;
    }

private:
    std::unordered_set<std::string> exact_;
    std::unordered_map<std::string, std::string> folded_;
};

// A name that stands for one entry of a folder and that Windows allows.
bool plain_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && std::none_of(name.begin(), name.end(), [](char c) {
        return (c >= 0 && c < 0x20) || std::string_view("<>:\"|?*\\/").find(c) != std::string_view::npos;
    });
}

}  // namespace

bool exists(const std::string& path) {
    const auto native = posix::to_native(path);
    return native && stat_of(*native).has_value();
}

bool is_dir(const std::string& path) {
    const auto native = posix::to_native(path);
    const auto st = native ? stat_of(*native) : std::nullopt;
    return st && S_ISDIR(st->st_mode);
}

bool is_file(const std::string& path) {
    const auto native = posix::to_native(path);
    const auto st = native ? stat_of(*native) : std::nullopt;
    return st && S_ISREG(st->st_mode);
}

Outcome<std::vector<DirEntry>> list_dir(const std::string& path) {
    const auto native = posix::to_native(path);
    if (!native)
        return no_such_path();
    DirHandle dir(::opendir(native->c_str()), ::closedir);
    if (!dir)
        return errno_status(errno);
    return posix::read_dir_entries(dir.get());
}

Outcome<std::string> read_file(const std::string& path) {
    const auto native = posix::to_native(path);
    if (!native)
        return no_such_path();
    const Fd fd(::open(native->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!fd)
        return errno_status(errno);
    return read_all(fd.get());
}

Status write_file(const std::string& path, std::string_view bytes) {
    return write_through(path, bytes, false);
}

Status append_file(const std::string& path, std::string_view bytes) {
    return write_through(path, bytes, true);
}

Status write_file_atomic(const std::string& path, std::string_view bytes) {
    const auto native = posix::to_native(path);
    if (!native)
        return no_such_path();
    const auto old = stat_of(*native);
    if (old && S_ISDIR(old->st_mode))
        return errno_status(EISDIR);
    if (old && no_write_bits(*old))
        return read_only_refusal();
    if (Status s = folder_writable(*native); !s)
        return s;
    if (old && held_elsewhere(*native))
        return in_use_refusal();
    save_temps::remove_stale(save_temps::folder_of(path), native_name(*native));

    std::string temp;
    int raw = -1;
    for (unsigned attempt = 0; raw < 0 && attempt < 100; ++attempt) {
        temp = temp_name(*native, attempt);
        raw = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
        if (raw < 0 && errno != EEXIST)
            return errno_status(errno);
    }
    if (raw < 0)
        return errno_status(EEXIST);
    Fd fd(raw);
    Status s = write_temp(fd.get(), bytes, old);
    if (Status closed = fd.close(); s && !closed)
        s = closed;
    if (s && ::rename(temp.c_str(), native->c_str()) != 0)
        s = errno_status(errno);
    if (!s) {
        ::unlink(temp.c_str());
        return s;
    }
    sync_folder(*native);
    return s;
}

Status make_dirs(const std::string& path) {
    const auto native = posix::to_native(path);
    if (!native)
        return no_such_path();
    for (std::size_t slash = native->find('/', 1);; slash = native->find('/', slash + 1)) {
        const std::string prefix = native->substr(0, slash);
        const auto st = stat_of(prefix);
        if (st && !S_ISDIR(st->st_mode))
            return errno_status(EEXIST);
        if (!st) {
            if (Status s = folder_writable(prefix); !s)
                return s;
            if (::mkdir(prefix.c_str(), 0777) != 0 && !(errno == EEXIST && stat_of(prefix)))
                return errno_status(errno);
        }
        if (slash == std::string::npos)
            return Status::success();
    }
}

Status remove_file(const std::string& path) {
    const auto native = posix::to_native(path);
    if (!native)
        return no_such_path();
    const auto st = lstat_of(*native);
    if (!st)
        return errno_status(errno);
    if (S_ISDIR(st->st_mode))
        return errno_status(EISDIR);
    if (Status s = folder_writable(*native); !s)
        return s;
    if (!S_ISLNK(st->st_mode) && no_write_bits(*st))
        return read_only_refusal();
    if (held_elsewhere(*native))
        return in_use_refusal();
    return ::unlink(native->c_str()) == 0 ? Status::success() : errno_status(errno);
}

Status remove_dir(const std::string& path) {
    const auto native = posix::to_native(path);
    if (!native)
        return no_such_path();
    if (Status s = folder_writable(*native); !s)
        return s;
    if (::rmdir(native->c_str()) == 0)
        return Status::success();
    return errno == EEXIST ? errno_status(ENOTEMPTY) : errno_status(errno);
}

Status remove_tree(const std::string& path) {
    const auto native = posix::to_native(path);
    if (!native)
        return no_such_path();
    if (is_drive_root(*native))
        return read_only_refusal();
    return remove_tree_native(*native);
}

Status rename_path(const std::string& from, const std::string& to, bool replace) {
    const auto from_native = posix::to_native(from);
    const auto to_native = posix::to_native(to);
    if (!from_native || !to_native)
        return no_such_path();
    const auto from_st = lstat_of(*from_native);
    if (!from_st)
        return errno_status(errno);
    if (const auto to_st = lstat_of(*to_native); to_st && same_file(*from_st, *to_st))
        return rename_case(*from_native, *to_native, to);
    if (Status s = check_replace(*from_st, *to_native, replace); !s)
        return s;
    if (Status s = folder_writable(*from_native); !s)
        return s;
    if (Status s = folder_writable(*to_native); !s)
        return s;
    if (S_ISREG(from_st->st_mode) && held_elsewhere(*from_native))
        return in_use_refusal();
    return ::rename(from_native->c_str(), to_native->c_str()) == 0 ? Status::success() : errno_status(errno);
}

Status copy_file(const std::string& from, const std::string& to) {
    const auto copied = copy_file_bytes(from, to);
    return copied ? Status::success() : copied.status();
}

Outcome<std::uint64_t> copy_file_bytes(const std::string& from, const std::string& to) {
    const auto from_native = posix::to_native(from);
    const auto to_native = posix::to_native(to);
    if (!from_native || !to_native)
        return no_such_path();
    return copy_native(*from_native, *to_native);
}

void copy_files(const std::string& from_dir, const std::string& to_dir, const std::vector<std::string>& names,
                const CopiedFile& done) {
    const auto from_native = posix::to_native(from_dir);
    const auto to_native = posix::to_native(to_dir);
    FolderNames sources(from_native.value_or(""));
    FolderNames targets(to_native.value_or(""));
    for (const std::string& name : names) {
        if (!from_native || !to_native || !plain_name(name)) {
            done(name, no_such_path());
            continue;
        }
        const std::string target = targets.resolve(name);
        const auto copied =
            copy_native(*from_native + "/" + sources.resolve(name), *to_native + "/" + target);
        if (copied)
            targets.add(target);
        done(name, copied);
    }
}

std::optional<std::uint64_t> file_size(const std::string& path) {
    const auto native = posix::to_native(path);
    const auto st = native ? stat_of(*native) : std::nullopt;
    if (!st || !S_ISREG(st->st_mode))
        return std::nullopt;
    return static_cast<std::uint64_t>(st->st_size);
}

std::optional<double> mtime(const std::string& path) {
    const auto native = posix::to_native(path);
    const auto st = native ? stat_of(*native) : std::nullopt;
    if (!st)
        return std::nullopt;
    return static_cast<double>(st->st_mtim.tv_sec) + static_cast<double>(st->st_mtim.tv_nsec) / 1e9;
}

Status set_mtime(const std::string& path, double seconds) {
    const auto native = posix::to_native(path);
    if (!native)
        return no_such_path();
    const double whole = std::floor(seconds);
    long nanos = std::lround((seconds - whole) * 1e9);
    time_t secs = static_cast<time_t>(whole);
    if (nanos >= 1000000000L) {
        nanos -= 1000000000L;
        ++secs;
    }
    const timespec times[2] = {{0, UTIME_OMIT}, {secs, nanos}};
    return ::utimensat(AT_FDCWD, native->c_str(), times, 0) == 0 ? Status::success() : errno_status(errno);
}

std::optional<bool> is_readonly(const std::string& path) {
    const auto native = posix::to_native(path);
    const auto st = native ? stat_of(*native) : std::nullopt;
    if (!st)
        return std::nullopt;
    return no_write_bits(*st);
}

Status set_readonly(const std::string& path, bool readonly) {
    const auto native = posix::to_native(path);
    if (!native)
        return no_such_path();
    const auto st = stat_of(*native);
    if (!st)
        return errno_status(errno);
    const mode_t mode = readonly ? (st->st_mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH))
                                 : (no_write_bits(*st) ? st->st_mode | S_IWUSR : st->st_mode);
    return ::chmod(native->c_str(), mode & 07777) == 0 ? Status::success() : errno_status(errno);
}

bool drive_exists(char letter) {
    return posix::drive_folder(letter).has_value();
}

bool file_locked(const std::string& path) {
    const auto native = posix::to_native(path);
    if (!native)
        return false;
    const auto st = stat_of(*native);
    if (!st)
        return false;
    // Root may open a file without write permission; Windows refuses a read-only file
    // to every user, so the bits decide.
    if (S_ISREG(st->st_mode) && no_write_bits(*st))
        return true;
    const Fd fd(::open(native->c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd)
        return errno == EACCES || errno == EPERM;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    return ::fcntl(fd.get(), F_OFD_SETLK, &fl) != 0 && (errno == EAGAIN || errno == EACCES);
}

namespace {

class PosixHeldFile : public HeldFile {
public:
    explicit PosixHeldFile(int fd) : fd_(fd) {}
    Status append(std::string_view bytes) override { return write_all(fd_.get(), bytes); }

private:
    Fd fd_;  // closing it releases the lock
};

}  // namespace

std::unique_ptr<HeldFile> hold_file(const std::string& path) {
    const auto native = posix::to_native(path);
    if (!native || !target_writable(*native))
        return nullptr;
    Fd fd(::open(native->c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666));
    if (!fd)
        return nullptr;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (::fcntl(fd.get(), F_OFD_SETLK, &fl) != 0)
        return nullptr;
    return std::make_unique<PosixHeldFile>(fd.release());
}

namespace {

class PosixFileLock : public FileLock {
public:
    explicit PosixFileLock(int fd) : fd_(fd) {}

private:
    Fd fd_;  // closing it releases the lock
};

}  // namespace

// An flock, not the open-file-description write lock of held files: the lock file is
// no file in use, and the copy and bin of the stand-in must not take it for one.
Outcome<std::unique_ptr<FileLock>> platform::try_lock_file(const std::string& path) {
    const auto native = posix::to_native(path);
    if (!native)
        return no_such_path();
    if (Status s = target_writable(*native); !s)
        return s;
    Fd fd(::open(native->c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666));
    if (!fd)
        return errno_status(errno);
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? in_use_refusal() : errno_status(errno);
    return std::unique_ptr<FileLock>(std::make_unique<PosixFileLock>(fd.release()));
}

std::string host_path(const std::string& path) {
    return posix::to_native(path).value_or(std::string());
}

}  // namespace krv::os
