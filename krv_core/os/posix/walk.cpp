// The folder walk of the stand-in, by open folder handles.
//
// Looking a Windows path up on the stand-in resolves it name by name, case-insensitively
// like NTFS, and every name costs a look at its folder. A walk that listed each folder
// by its path would pay that again for every folder below a drive (112 000 of them on a
// large data drive), so only the root is looked up by path: every folder below it is
// opened relative to its parent's open handle, by the name the parent's listing gave,
// and read through that handle. The names are the file system's own, so nothing is
// resolved twice.

#include "krv_core/os/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>

#include "krv_core/base/winpath.h"
#include "krv_core/os/posix/dir_entries.h"
#include "krv_core/os/posix/errno_status.h"
#include "krv_core/os/posix/machine.h"

namespace krv::os {

namespace {

using DirHandle = std::unique_ptr<DIR, int (*)(DIR*)>;

// Folders whose handles stay open while the walk is below them. A tree deeper than
// this (folders nested by a program gone wrong, say) still walks: its deeper folders are
// opened by their host path, which needs no case-insensitive lookup either, so the walk
// never runs out of file descriptors.
constexpr std::size_t HELD_HANDLES = 64;

// A folder the walk has entered and whose subfolders are still to come.
struct Frame {
    DirHandle dir{nullptr, ::closedir};  // null beyond HELD_HANDLES
    std::string native;                  // its host path
    std::string path;
    std::string relative;
    int depth = 0;
    std::vector<std::string> subfolders;
    std::size_t next = 0;
};

DirHandle open_dir_fd(int fd) {
    if (fd < 0)
        return {nullptr, ::closedir};
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr)
        ::close(fd);
    return {dir, ::closedir};
}

std::string native_child(const std::string& native, const std::string& name) {
    return (native == "/" ? "" : native) + "/" + name;
}

// Opens a subfolder of the frame's folder, never through a link: the listing showed a
// folder there, and a link put in its place since must not lead the walk elsewhere. A
// name the visitor gave in another letter case than the listing's is looked up as any
// Windows path is. `native` is set to the host path of what was opened.
DirHandle open_subfolder(const Frame& parent, const std::string& name, const std::string& path,
                         std::string& native) {
    constexpr int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    native = native_child(parent.native, name);
    const int fd =
        parent.dir ? ::openat(::dirfd(parent.dir.get()), name.c_str(), flags) : ::open(native.c_str(), flags);
    if (fd >= 0 || errno != ENOENT)
        return open_dir_fd(fd);
    const auto resolved = posix::to_native(path);
    if (!resolved) {
        errno = ENOENT;
        return {nullptr, ::closedir};
    }
    native = *resolved;
    return open_dir_fd(::open(native.c_str(), flags));
}

// Lists the open folder into the visitor's view of it; a null handle gives the
// reason in errno.
void list_into(WalkedFolder& folder, DIR* dir) {
    if (dir == nullptr) {
        folder.listing = posix::errno_status(errno);
        return;
    }
    auto entries = posix::read_dir_entries(dir);
    if (!entries) {
        folder.listing = entries.status();
        return;
    }
    folder.entries = std::move(*entries);
    for (const DirEntry& entry : folder.entries) {
        if (entry.is_dir && !entry.is_link)
            folder.subfolders.push_back(entry.name);
    }
}

}  // namespace

void walk_folders(const std::string& root, const FolderVisitor& visit) {
    // A stack of its own rather than recursion: a deep tree cannot exhaust the call stack.
    std::vector<Frame> stack;
    stack.reserve(HELD_HANDLES);

    WalkedFolder top{root, {}, 0, {}, {}, {}};
    const auto native_root = posix::to_native(root);
    // The root itself may be a link: it is followed, as Windows opens the folder a link
    // names.
    DirHandle root_dir = native_root
                             ? open_dir_fd(::open(native_root->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
                             : DirHandle{nullptr, ::closedir};
    if (!native_root)
        errno = ENOENT;
    list_into(top, root_dir.get());
    if (visit(top) == WalkNext::stop)
        return;
    if (top.subfolders.empty())
        return;
    stack.push_back(Frame{std::move(root_dir), native_root.value_or(""), std::move(top.path),
                          std::move(top.relative), 0, std::move(top.subfolders), 0});

    while (!stack.empty()) {
        Frame& parent = stack.back();
        if (parent.next == parent.subfolders.size()) {
            stack.pop_back();
            continue;
        }
        const std::string& name = parent.subfolders[parent.next++];
        WalkedFolder folder{winpath::join(parent.path, name),
                            parent.relative.empty() ? name : parent.relative + "\\" + name,
                            parent.depth + 1,
                            {},
                            {},
                            {}};
        std::string native;
        DirHandle dir = open_subfolder(parent, name, folder.path, native);
        list_into(folder, dir.get());
        if (visit(folder) == WalkNext::stop)
            return;
        if (folder.subfolders.empty())
            continue;
        if (stack.size() >= HELD_HANDLES)
            dir.reset();
        // The reference to the parent ends here: the push may move the frames.
        stack.push_back(Frame{std::move(dir), std::move(native), std::move(folder.path),
                              std::move(folder.relative), folder.depth, std::move(folder.subfolders), 0});
    }
}

}  // namespace krv::os
