// The folder walk on Windows: each folder is listed by its path, since the system
// resolves a path in its own name cache and one FindFirstFileW call per folder is what
// a listing costs there.

#include "krv_core/os/walk.h"

#include <utility>

#include "krv_core/base/winpath.h"

namespace krv::os {

namespace {

// A folder still to be visited.
struct Pending {
    std::string path;
    std::string relative;
    int depth = 0;
};

WalkedFolder list_folder(Pending next) {
    WalkedFolder folder{std::move(next.path), std::move(next.relative), next.depth, {}, {}, {}};
    auto entries = list_dir(folder.path);
    if (!entries) {
        folder.listing = entries.status();
        return folder;
    }
    folder.entries = std::move(*entries);
    for (const DirEntry& entry : folder.entries) {
        if (entry.is_dir && !entry.is_link)
            folder.subfolders.push_back(entry.name);
    }
    return folder;
}

}  // namespace

void walk_folders(const std::string& root, const FolderVisitor& visit) {
    // A stack of its own rather than recursion: a deep tree cannot exhaust the call stack.
    std::vector<Pending> stack{{root, {}, 0}};
    while (!stack.empty()) {
        WalkedFolder folder = list_folder(std::move(stack.back()));
        stack.pop_back();
        if (visit(folder) == WalkNext::stop)
            return;
        // Pushed last to first, so that the first subfolder comes off the stack next.
        for (auto name = folder.subfolders.rbegin(); name != folder.subfolders.rend(); ++name) {
            stack.push_back({winpath::join(folder.path, *name),
                             folder.relative.empty() ? *name : folder.relative + "\\" + *name,
                             folder.depth + 1});
        }
    }
}

}  // namespace krv::os
