#pragma once
// Links to folders on the test machine, for the tests of walks that must not follow
// them: a symbolic link on the stand-in, a junction on Windows (which needs no
// privilege there). Wine 8 makes neither (its CreateSymbolicLinkW reports success and
// makes nothing, its junction request fails as not supported), so the tests that need
// one skip themselves there with that reason.

#include <gtest/gtest.h>

#include <string>

#include "krv_core/base/winpath.h"
#include "krv_core/os/files.h"

#ifdef _WIN32
#include <cstring>
#include <vector>

#include "krv_core/os/win32/wide.h"
#include "krv_core/os/win32/win.h"

#include <winioctl.h>
#else
#include <unistd.h>
#endif

namespace krv::test {

class FolderLinks {
public:
    FolderLinks() : available_(probe()) {}

    // Whether this leg can make links to folders.
    bool available() const { return available_; }

    // Makes link (a new entry) lead to the existing folder target; fails the test when
    // that is not possible.
    void make(const std::string& link, const std::string& target) const {
        EXPECT_TRUE(make_link(link, target)) << "cannot make the link " << link << " to " << target;
    }

private:
#ifdef _WIN32
    // The reparse data of a junction (a mount point) as the file system stores it.
    static bool make_link(const std::string& link, const std::string& target) {
        const std::wstring wlink = os::win32::wide_path(link);
        if (!CreateDirectoryW(wlink.c_str(), nullptr))
            return false;
        const std::wstring substitute = L"\\??\\" + os::win32::widen(winpath::normalize(target));
        const std::wstring print = os::win32::widen(winpath::normalize(target));
        const std::size_t names = (substitute.size() + 1 + print.size() + 1) * sizeof(wchar_t);
        // Tag, data length, reserved; then four name offsets and lengths; then the names.
        std::vector<char> data(8 + 8 + names, 0);
        const auto put16 = [&](std::size_t at, std::size_t value) {
            const auto v = static_cast<WORD>(value);
            std::memcpy(data.data() + at, &v, sizeof v);
        };
        const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
        std::memcpy(data.data(), &tag, sizeof tag);
        put16(4, 8 + names);
        put16(8, 0);
        put16(10, substitute.size() * sizeof(wchar_t));
        put16(12, (substitute.size() + 1) * sizeof(wchar_t));
        put16(14, print.size() * sizeof(wchar_t));
        std::memcpy(data.data() + 16, substitute.c_str(), substitute.size() * sizeof(wchar_t));
        std::memcpy(data.data() + 16 + (substitute.size() + 1) * sizeof(wchar_t), print.c_str(),
                    print.size() * sizeof(wchar_t));
        HANDLE h = CreateFileW(wlink.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                               FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            RemoveDirectoryW(wlink.c_str());
            return false;
        }
        DWORD returned = 0;
        const BOOL set = DeviceIoControl(h, FSCTL_SET_REPARSE_POINT, data.data(),
                                         static_cast<DWORD>(data.size()), nullptr, 0, &returned, nullptr);
        CloseHandle(h);
        if (!set)
            RemoveDirectoryW(wlink.c_str());
        return set != 0;
    }
#else
    static bool make_link(const std::string& link, const std::string& target) {
        // A link to the folder it stands in is made as ".", the shortest loop there is.
        const std::string native_target =
            winpath::normalize(winpath::parent(link)) == winpath::normalize(target) ? "."
                                                                                    : os::host_path(target);
        return ::symlink(native_target.c_str(), os::host_path(link).c_str()) == 0;
    }
#endif

    // A link made and seen as one, then removed again.
    static bool probe() {
        const std::string place = "D:\\krv-link-probe";
        if (!os::make_dirs(winpath::join(place, "target")))
            return false;
        bool seen = false;
        if (make_link(winpath::join(place, "link"), winpath::join(place, "target"))) {
            for (const os::DirEntry& e : os::list_dir(place).value_or(std::vector<os::DirEntry>{}))
                seen = seen || (e.name == "link" && e.is_link);
        }
        static_cast<void>(os::remove_tree(place));
        return seen;
    }

    bool available_;
};

}  // namespace krv::test

// Skips the calling test where the leg cannot make links to folders.
#define KRV_REQUIRE_FOLDER_LINKS(links)                                                       \
    do {                                                                                      \
        if (!(links).available())                                                             \
            GTEST_SKIP() << "this system cannot make links to folders (Wine 8 makes neither " \
                            "junctions nor symbolic links)";                                  \
    } while (0)
