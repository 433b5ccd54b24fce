// The temporary machine of the native leg: a fresh machine root under the host's
// temporary folder, with drives C: and D:, the user's folders at their Windows places
// and the application folder. The environment that points the stand-in elsewhere is
// cleared while the machine lives and put back afterwards. When the machine goes, the
// processes still running from its drives go first, then its folder.

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <array>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "krv_core/base/winpath.h"
#include "krv_core/os/files.h"
#include "krv_core/os/posix/machine.h"
#include "krv_core/os/system.h"
#include "krv_core/os/system_testing.h"
#include "tests/support/machine_processes.h"
#include "tests/support/test_machine.h"

namespace krv::test {

namespace {

constexpr const char* APP_FOLDER = "C:\\KorvelMT5多开管理器";

// Variables that would lead the stand-in out of the machine. XDG_DATA_HOME keeps the
// secret store's key inside the machine instead of the user's own data folder.
constexpr std::array<const char*, 8> MACHINE_VARIABLES = {
    "KRV_MACHINE_ROOT",  "APPDATA", "USERPROFILE", "PROGRAMFILES",
    "PROGRAMFILES(X86)", "TEMP",    "TMP",         "XDG_DATA_HOME"};

using Environment = std::vector<std::pair<std::string, std::optional<std::string>>>;

// The variables as each living machine found them, put back when it ends (a test may
// build a second machine inside the first).
std::map<const TestMachine*, Environment>& saved_environments() {
    static std::map<const TestMachine*, Environment> saved;
    return saved;
}

Environment current_environment() {
    Environment env;
    // The host's own values: the layer's get_env would fill in the Windows defaults.
    for (const char* name : MACHINE_VARIABLES) {
        const char* value = ::getenv(name);
        env.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }
    return env;
}

std::string host_temp_folder() {
    const char* tmp = ::getenv("TMPDIR");
    return tmp != nullptr && *tmp == '/' ? tmp : "/tmp";
}

}  // namespace

TestMachine::TestMachine() {
    std::string pattern = host_temp_folder() + "/krv-machine-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "cannot make a machine root under " << host_temp_folder();
        return;
    }
    root_ = pattern;
    saved_environments()[this] = current_environment();
    for (const char* name : MACHINE_VARIABLES)
        os::set_env(name, std::nullopt);
    os::set_env("KRV_MACHINE_ROOT", root_);
    os::set_env("XDG_DATA_HOME", root_ + "/xdg");

    add_drive('c');
    add_drive('d');
    for (const char* var : {"USERPROFILE", "APPDATA", "PROGRAMFILES", "PROGRAMFILES(X86)"})
        mkdir(*os::get_env(var));
    mkdir(winpath::join(*os::get_env("USERPROFILE"), "Desktop"));
    mkdir(os::temp_dir());
    app_dir_ = APP_FOLDER;
    mkdir(app_dir_);
    os::set_app_dir_override(app_dir_);
}

TestMachine::~TestMachine() {
    os::set_app_dir_override("");
    // Guarded so that a machine that failed to start can never remove anything else.
    if (root_.find("/krv-machine-") != std::string::npos) {
        // Programs inside the machine run from its drives; a process of another test's
        // machine shows its program under Z: here, and stays.
        std::vector<std::string> drives;
        for (char letter = 'A'; letter < 'Z'; ++letter) {
            if (os::drive_exists(letter))
                drives.push_back(std::string(1, letter) + ":\\");
        }
        end_processes_under(drives);
        const os::Status removed = os::remove_tree(os::posix::to_windows(root_));
        if (!removed)
            ADD_FAILURE() << "cannot remove the machine " << root_ << ": " << removed.message;
    }
    const auto saved = saved_environments().find(this);
    if (saved == saved_environments().end())
        return;
    for (const auto& [name, value] : saved->second)
        os::set_env(name, value);
    saved_environments().erase(saved);
}

bool TestMachine::can_change_drives() {
    return true;
}

void TestMachine::add_drive(char letter) {
    if (root_.empty())
        return;  // the machine failed to start and said so
    const std::string folder = root_ + "/" + static_cast<char>(letter | 0x20);
    if (::mkdir(folder.c_str(), 0777) != 0 && !os::drive_exists(letter))
        ADD_FAILURE() << "cannot make drive " << letter;
}

void TestMachine::remove_drive(char letter) {
    if (!os::drive_exists(letter))
        return;
    // The layer refuses to remove a drive's root, so the drive stops being one first.
    const std::string folder = root_ + "/" + static_cast<char>(letter | 0x20);
    const std::string gone = root_ + "/removed-drive-" + static_cast<char>(letter | 0x20);
    const os::Status removed = ::rename(folder.c_str(), gone.c_str()) == 0
                                   ? os::remove_tree(os::posix::to_windows(gone))
                                   : os::Status::failure(os::Err::other, "cannot rename " + folder);
    if (!removed)
        ADD_FAILURE() << "cannot remove drive " << letter << ": " << removed.message;
}

void TestMachine::write(const std::string& path, std::string_view bytes) {
    mkdir(winpath::parent(path));
    const os::Status written = os::write_file(path, bytes);
    if (!written)
        ADD_FAILURE() << "cannot write " << path << ": " << written.message;
}

void TestMachine::mkdir(const std::string& path) {
    const os::Status made = os::make_dirs(path);
    if (!made)
        ADD_FAILURE() << "cannot make folder " << path << ": " << made.message;
}

std::string TestMachine::read(const std::string& path) {
    auto bytes = os::read_file(path);
    if (!bytes)
        ADD_FAILURE() << "cannot read " << path;
    return bytes.value_or(std::string());
}

std::string TestMachine::native_path(const std::string& path) const {
    return os::posix::to_native(path).value_or(std::string());
}

}  // namespace krv::test
