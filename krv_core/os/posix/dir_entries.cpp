#include "krv_core/os/posix/dir_entries.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string_view>

#include "krv_core/os/posix/errno_status.h"

namespace krv::os::posix {

Outcome<std::vector<DirEntry>> read_dir_entries(DIR* dir) {
    const int fd = ::dirfd(dir);
    std::vector<DirEntry> entries;
    errno = 0;
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        if (name == "." || name == "..")
            continue;
        bool folder = e->d_type == DT_DIR;
        bool link = e->d_type == DT_LNK;
        struct stat st {};
        if (e->d_type == DT_UNKNOWN && ::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            link = S_ISLNK(st.st_mode);
            folder = S_ISDIR(st.st_mode);
        }
        if (link)
            folder = ::fstatat(fd, e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        entries.push_back({std::string(name), folder, link});
        errno = 0;
    }
    if (errno != 0)
        return errno_status(errno);
    return entries;
}

}  // namespace krv::os::posix
