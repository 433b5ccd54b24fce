/*
 * Works out where a terminal's data lives and prepares that folder. The path functions only
 * compute; make_data_layout() and write_origin() touch the disk, and both stop at the first
 * failure and return its status, leaving what was already created.
 */
#include "standin/data_folder.h"

#include "krv_core/base/hash.h"
#include "krv_core/base/terminal_files.h"
#include "krv_core/base/winpath.h"
#include "krv_core/os/files.h"
#include "krv_core/os/system.h"
#include "krv_core/records/registry.h"
#include "krv_core/text/encoding.h"

namespace krv::standin {

namespace {
// A second, independent starting state, so the two halves of the id do not repeat.
constexpr std::uint64_t SECOND_BASIS = 0x84222325cbf29ce4ull;
}  // namespace

std::string data_folder_id(const std::string& program_dir) {
    // Hash the normalised key, not the raw path, or another spelling of the same folder would lead
    // to a different data folder.
    const std::string key = norm_key(program_dir);
    // Each 64-bit hash gives 16 digits, together 32. Changing the key, either basis or the order
    // would orphan existing data folders.
    return hex64(fnv1a64(key), true) + hex64(fnv1a64(key, SECOND_BASIS), true);
}

std::optional<std::string> installed_data_dir(const std::string& program_dir) {
    auto appdata = os::get_env("APPDATA");
    if (!appdata || appdata->empty())
        return std::nullopt;
    return winpath::join(*appdata, TERMINAL_DATA_ROOT, data_folder_id(program_dir));
}

std::optional<std::string> data_dir_for(const std::string& exe, bool portable) {
    const std::string program_dir = winpath::parent(exe);
    if (portable)
        return program_dir;
    return installed_data_dir(program_dir);
}

os::Status make_data_layout(const std::string& data_dir) {
    for (std::string_view sub : {CONFIG_DIR, EXPERTS_DIR, FILES_DIR, LOGS_DIR}) {
        if (auto st = os::make_dirs(winpath::join(data_dir, sub)); !st)
            return st;
    }
    return os::make_dirs(winpath::join(data_dir, CHARTS_DIR, "Default"));
}

os::Status write_origin(const std::string& data_dir, const std::string& program_dir) {
    const std::string origin = winpath::join(data_dir, ORIGIN_FILE);
    // An existing file is kept unread, even if it names another folder.
    if (os::exists(origin))
        return os::Status::success();
    if (auto st = os::make_dirs(data_dir); !st)
        return st;
    return os::write_file(origin, text::encode(program_dir, text::Encoding::utf16le));
}

}  // namespace krv::standin
