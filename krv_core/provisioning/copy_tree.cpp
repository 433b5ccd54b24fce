#include "krv_core/provisioning/copy_tree.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "krv_core/base/terminal_files.h"
#include "krv_core/base/winpath.h"
#include "krv_core/os/files.h"
#include "krv_core/os/io_error.h"
#include "krv_core/os/walk.h"
#include "krv_core/text/case.h"

namespace krv {

namespace {

// Where the copy stands when it looks at an entry.
struct Place {
    int depth = 0;         // 0 in the top source folder
    std::string own_name;  // the lower-case name of the folder being copied
    std::string rel;       // its lower-case path below the top with a trailing "/", or empty
};

// True for an entry that the copy leaves out.
using SkipRule = std::function<bool(const Place&, const os::DirEntry&, const std::string& lower_name)>;

template <typename List>
bool listed(const List& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

std::string folder_key(const std::string& path) {
    return text::to_lower(winpath::normalize(path));
}

// The relative path of a walked folder in the rules' form: lower case, "/" between the
// parts and after the last, empty at the top.
std::string rule_path(const std::string& top_rel, const std::string& walked_relative) {
    if (walked_relative.empty())
        return top_rel;
    std::string rel = text::to_lower(walked_relative);
    std::replace(rel.begin(), rel.end(), '\\', '/');
    return top_rel + rel + "/";
}

// Copies the files of one folder, asking for a stop before each. A file the running
// terminal holds, or one that cannot be read, is passed over. A full drive is not the
// file's fault: every file after it would be lost the same way, and the copy would look
// complete when it is not.
void copy_folder_files(const std::string& from, const std::string& into,
                       const std::vector<std::string>& names, Progress& progress) {
    if (names.empty())
        return;
    progress.check_stop();
    os::copy_files(from, into, names, [&](const std::string& name, const os::Outcome<std::uint64_t>& copied) {
        if (copied)
            progress.add(*copied);
        else if (copied.status().err == os::Err::no_space)
            throw IoError(IoAction::copy, winpath::join(from, name), copied.status());
        progress.check_stop();
    });
}

// Walks src folder by folder from the top, in listing order, leaving out what the rule
// skips, and hands each folder's kept files to the visitor with the folder's path below
// src (empty at the top). Links to folders are neither entered nor handed on: a link back
// up the tree would walk for ever, and one out of it would take folders that are not the
// terminal's. A folder whose key is `skip_key` is not entered (the destination of a copy
// that lies below its source). enter(relative_path_of_subfolder) runs before a subfolder
// is walked. A folder that cannot be listed throws IoError.
template <typename Enter, typename Files>
void walk_kept(const std::string& src, const std::string& top_rel, const SkipRule& skip,
               const std::string& skip_key, Enter&& enter, Files&& files) {
    const std::string top_name = text::to_lower(winpath::file_name(src));
    os::walk_folders(src, [&](os::WalkedFolder& folder) {
        if (!folder.listing)
            throw IoError(IoAction::list, folder.path, folder.listing);
        const Place place{
            folder.depth,
            folder.relative.empty() ? top_name : text::to_lower(winpath::file_name(folder.path)),
            rule_path(top_rel, folder.relative)};

        folder.subfolders.clear();
        std::vector<std::string> kept;
        for (const os::DirEntry& entry : folder.entries) {
            if (entry.is_dir && entry.is_link)
                continue;
            if (skip(place, entry, text::to_lower(entry.name)))
                continue;
            if (!entry.is_dir) {
                kept.push_back(entry.name);
                continue;
            }
            if (!skip_key.empty() && folder_key(winpath::join(folder.path, entry.name)) == skip_key)
                continue;
            enter(folder.relative.empty() ? entry.name : winpath::join(folder.relative, entry.name));
            folder.subfolders.push_back(entry.name);
        }
        files(folder.path, folder.relative, kept);
        return os::WalkNext::go_on;
    });
}

// Copies src into dst folder by folder from the top, in listing order, leaving out what
// the rule skips. The destination itself is never copied into itself, should it lie
// below the source.
void copy_tree(const std::string& src, const std::string& dst, const std::string& top_rel, Progress& progress,
               const SkipRule& skip) {
    if (auto made = os::make_dirs(dst); !made)
        throw IoError(IoAction::create, dst, made);
    walk_kept(
        src, top_rel, skip, folder_key(dst),
        [&](const std::string& relative) {
            const std::string to = winpath::join(dst, relative);
            if (auto made = os::make_dirs(to); !made)
                throw IoError(IoAction::create, to, made);
        },
        [&](const std::string& from, const std::string& relative, const std::vector<std::string>& names) {
            copy_folder_files(from, relative.empty() ? dst : winpath::join(dst, relative), names, progress);
        });
}

bool clean_copy_skips(const Place& place, const os::DirEntry& entry, const std::string& lower) {
    if (listed(EXCLUDE_NAMES, lower) || lower.ends_with(EXCLUDE_SUFFIX))
        return true;
    if (entry.is_dir)
        return entry.name.starts_with(ARCHIVE_PREFIX) || listed(EXCLUDE_SUBDIRS, place.rel + lower);
    // Tester and learning settings belong to the terminal they were made in. The prefix
    // "bt" is taken as it stands, so every such file beginning with those two letters
    // stays behind.
    return place.own_name == CONFIG_FOLDER && lower.ends_with(".ini") &&
           std::any_of(CONFIG_INI_PREFIXES.begin(), CONFIG_INI_PREFIXES.end(),
                       [&](std::string_view prefix) { return lower.starts_with(prefix); });
}

bool full_copy_skips(const Place& place, const os::DirEntry& entry, const std::string& lower) {
    if (listed(FULL_COPY_EXCLUDE, lower))
        return true;
    return place.depth == 0 && !entry.is_dir && lower == TERM_EXE;
}

}  // namespace

void copytree_clean(const std::string& src, const std::string& dst, const std::string& rel,
                    Progress& progress) {
    copy_tree(src, dst, rel, progress, clean_copy_skips);
}

void copytree_full(const std::string& src, const std::string& dst, Progress& progress) {
    copy_tree(src, dst, {}, progress, full_copy_skips);
}

std::uint64_t clean_copy_size(const std::string& src) {
    std::uint64_t total = 0;
    try {
        walk_kept(
            src, {}, clean_copy_skips, {}, [](const std::string&) {},
            [&](const std::string& from, const std::string&, const std::vector<std::string>& names) {
                for (const std::string& name : names)
                    total += os::file_size(winpath::join(from, name)).value_or(0);
            });
    } catch (const IoError&) {
        // An estimate: what could be listed counts.
    }
    return total;
}

}  // namespace krv
