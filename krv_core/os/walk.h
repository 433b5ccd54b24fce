#pragma once
// The one walk over a folder tree that every recursive look at the disk goes through:
// the chart profiles, the terminal scan, the search for an expert's file, and the
// copies and clean-ups of terminal folders.
//
// It never enters a link to a folder (a symbolic link; on Windows also a junction or a
// mount point). A link back up the tree, which a user or a sync tool can leave in any
// folder, would send the walk round for ever, and a link out of the tree would lead the
// walk, and whatever its caller changes, into folders it was never given. Such links
// still show in their folder's entries; only the walk passes them by.

#include <functional>
#include <string>
#include <vector>

#include "krv_core/os/files.h"
#include "krv_core/os/status.h"

namespace krv::os {

// One folder of the walk, as its visitor sees it.
struct WalkedFolder {
    std::string path;               // the root's text joined with the names below it
    std::string relative;           // the names below the root joined by "\"; empty for the root
    int depth = 0;                  // 0 for the root, 1 for its subfolders, ...
    std::vector<DirEntry> entries;  // the listing in the file system's order, links included
    Status listing;                 // why the folder could not be listed; entries are then empty
    // The names of the subfolders the walk enters next, in this order (listing order
    // at first, links left out). The visitor may remove names or reorder them.
    std::vector<std::string> subfolders;
};

enum class WalkNext { go_on, stop };

using FolderVisitor = std::function<WalkNext(WalkedFolder&)>;

// Visits the root and every folder below it top-down: a folder before its subfolders,
// each subfolder with everything below it before the next. The root itself is listed
// even when it is a link. A folder that cannot be listed is visited with the reason
// and nothing below it. The walk ends when a visit returns WalkNext::stop.
void walk_folders(const std::string& root, const FolderVisitor& visit);

}  // namespace krv::os
