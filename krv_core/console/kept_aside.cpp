#include "krv_core/console/kept_aside.h"

#include <optional>

#include "krv_core/os/files.h"

namespace krv {

namespace {

// How many numbered names are tried; a folder with that many kept files has a problem
// no further name solves.
constexpr int MAX_KEPT_NAMES = 100;

std::optional<std::string> free_name(const std::string& path) {
    const std::string first = kept_aside_name(path);
    if (!os::exists(first))
        return first;
    for (int n = 2; n <= MAX_KEPT_NAMES; ++n) {
        std::string name = first + "." + std::to_string(n);
        if (!os::exists(name))
            return name;
    }
    return std::nullopt;
}

}  // namespace

std::string kept_aside_name(const std::string& path) {
    return path + std::string(KEPT_ASIDE_SUFFIX);
}

os::Status keep_aside(const std::string& path) {
    if (!os::exists(path))
        return os::Status::success();
    const std::optional<std::string> name = free_name(path);
    if (!name)
        return os::Status::failure(os::Err::already_exists, "无法另存原文件 " + path + "：" +
                                                                kept_aside_name(path) + " 等名称均已占用");
    if (os::Status moved = os::rename_path(path, *name, false); !moved)
        return os::Status::failure(moved.err,
                                   "无法另存原文件 " + path + " 为 " + *name + "：" + moved.message);
    return os::Status::success();
}

os::Status save_settings_file(const std::string& path, std::string_view text, bool unreadable) {
    if (unreadable)
        if (os::Status kept = keep_aside(path); !kept)
            return kept;
    return os::write_file_atomic(path, text);
}

}  // namespace krv
