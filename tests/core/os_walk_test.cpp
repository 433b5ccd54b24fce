// The one folder walk of the core: its order, what a visitor may change, and links to
// folders, which it lists but never enters.

#include "krv_core/os/walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "krv_core/os/files.h"
#include "tests/core/folder_links.h"
#include "tests/support/test_machine.h"

namespace krv {
namespace {

using test::MachineTest;
using Texts = std::vector<std::string>;

class OsWalk : public MachineTest {
protected:
    // Folders as "<relative>@<depth>" in visiting order; the visitor may prune first.
    Texts walk(const std::string& root, const std::function<void(os::WalkedFolder&)>& prune = {}) {
        Texts seen;
        os::walk_folders(root, [&](os::WalkedFolder& folder) {
            seen.push_back(folder.relative + "@" + std::to_string(folder.depth));
            if (prune)
                prune(folder);
            return os::WalkNext::go_on;
        });
        return seen;
    }

    // Subfolders in name order, whatever order the file system lists them in.
    static void sorted(os::WalkedFolder& folder) {
        std::sort(folder.subfolders.begin(), folder.subfolders.end());
    }
};

TEST_F(OsWalk, TopDownEachSubfolderWholeBeforeTheNext) {
    for (const char* dir : {"D:\\W\\a\\a1\\a11", "D:\\W\\a\\a2", "D:\\W\\b", "D:\\W\\c\\c1"})
        machine().mkdir(dir);
    machine().write("D:\\W\\a\\file.txt", "x");
    EXPECT_EQ(walk("D:\\W", sorted),
              (Texts{"@0", "a@1", "a\\a1@2", "a\\a1\\a11@3", "a\\a2@2", "b@1", "c@1", "c\\c1@2"}));
}

TEST_F(OsWalk, VisitorsPruneReorderAndStop) {
    for (const char* dir : {"D:\\W\\a\\deep", "D:\\W\\b\\deep", "D:\\W\\skip\\deep"})
        machine().mkdir(dir);
    // Reversed order, one name dropped: the walk follows the visitor's list.
    EXPECT_EQ(walk("D:\\W",
                   [](os::WalkedFolder& folder) {
                       std::erase(folder.subfolders, "skip");
                       std::sort(folder.subfolders.rbegin(), folder.subfolders.rend());
                   }),
              (Texts{"@0", "b@1", "b\\deep@2", "a@1", "a\\deep@2"}));

    Texts seen;
    os::walk_folders("D:\\W", [&](os::WalkedFolder& folder) {
        sorted(folder);
        seen.push_back(folder.path);
        return folder.relative == "a" ? os::WalkNext::stop : os::WalkNext::go_on;
    });
    EXPECT_EQ(seen, (Texts{"D:\\W", "D:\\W\\a"}));
}

TEST_F(OsWalk, ATreeDeeperThanAnyTerminalIsWalkedToTheBottom) {
    // Deeper than the walk keeps folders open at once, and still below the length at
    // which Windows paths need their long form.
    constexpr int LEVELS = 90;
    std::string dir = "D:\\W";
    for (int level = 1; level <= LEVELS; ++level)
        dir += "\\" + std::string(1, static_cast<char>('a' + level % 26));
    machine().mkdir(dir);
    machine().write(dir + "\\bottom.txt", "x");

    int deepest = -1;
    std::string last_path;
    std::vector<std::string> bottom_entries;
    os::walk_folders("D:\\W", [&](os::WalkedFolder& folder) {
        EXPECT_TRUE(folder.listing.ok()) << folder.path << ": " << folder.listing.message;
        deepest = std::max(deepest, folder.depth);
        last_path = folder.path;
        if (folder.depth == LEVELS) {
            for (const os::DirEntry& e : folder.entries)
                bottom_entries.push_back(e.name);
        }
        return os::WalkNext::go_on;
    });
    EXPECT_EQ(deepest, LEVELS);
    EXPECT_EQ(last_path, dir);
    EXPECT_EQ(bottom_entries, Texts{"bottom.txt"});
}

TEST_F(OsWalk, ANameTheVisitorGivesInAnotherCaseIsFoundAsWindowsFindsIt) {
    machine().mkdir("D:\\W\\Sub\\Inner");
    EXPECT_EQ(walk("D:\\W",
                   [](os::WalkedFolder& folder) {
                       if (folder.depth == 0)
                           folder.subfolders = {"SUB"};
                   }),
              (Texts{"@0", "SUB@1", "SUB\\Inner@2"}));
}

TEST_F(OsWalk, AFolderThatCannotBeListedIsVisitedWithTheReason) {
    Texts seen;
    os::walk_folders("D:\\missing", [&](os::WalkedFolder& folder) {
        seen.push_back(folder.path);
        EXPECT_EQ(folder.listing.err, os::Err::not_found) << folder.listing.message;
        EXPECT_TRUE(folder.entries.empty());
        return os::WalkNext::go_on;
    });
    EXPECT_EQ(seen, Texts{"D:\\missing"});
}

TEST_F(OsWalk, LinksToFoldersAreListedButNeverEntered) {
    machine().mkdir("D:\\W\\real\\inner");
    machine().mkdir("D:\\Elsewhere\\outside");
    // Two links back to the walk's own folder make every path below it endless; a link
    // out of the tree leads where the walk was never asked to go.
    const test::FolderLinks links;
    KRV_REQUIRE_FOLDER_LINKS(links);
    links.make("D:\\W\\loop1", "D:\\W");
    links.make("D:\\W\\real\\loop2", "D:\\W");
    links.make("D:\\W\\out", "D:\\Elsewhere");

    EXPECT_EQ(walk("D:\\W", sorted), (Texts{"@0", "real@1", "real\\inner@2"}));

    // The links stay visible as what they are.
    const auto entries = os::list_dir("D:\\W");
    ASSERT_TRUE(entries.has_value());
    for (const os::DirEntry& e : *entries) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.is_link, e.name != "real");
        EXPECT_TRUE(e.is_dir);
    }
    // A root that is itself a link is walked.
    EXPECT_EQ(walk("D:\\W\\out"), (Texts{"@0", "outside@1"}));
}

}  // namespace
}  // namespace krv
