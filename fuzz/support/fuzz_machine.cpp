#include "support/fuzz_machine.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>

#include "krv_core/base/winpath.h"
#include "krv_core/os/files.h"
#include "krv_core/os/posix/machine.h"
#include "krv_core/os/system.h"
#include "krv_core/os/system_testing.h"

namespace krv::fuzz {

namespace {

constexpr const char* APP_FOLDER = "C:\\KorvelMT5多开管理器";

[[noreturn]] void cannot(const std::string& what) {
    std::fprintf(stderr, "fuzz machine: %s\n", what.c_str());
    std::abort();
}

void make_dirs(const std::string& path) {
    if (const os::Status made = os::make_dirs(path); !made)
        cannot("cannot make " + path + ": " + made.message);
}

FuzzMachine make_machine() {
    const char* tmp = ::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") + "/krv-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        cannot("cannot make a machine root from " + pattern);
    FuzzMachine m{pattern, APP_FOLDER};

    // Only the machine's own folders: the host's would lead the core out of it.
    for (const char* name : {"APPDATA", "USERPROFILE", "PROGRAMFILES", "PROGRAMFILES(X86)", "TEMP", "TMP"})
        os::set_env(name, std::nullopt);
    os::set_env("KRV_MACHINE_ROOT", m.root);
    // The secret store keeps its key here instead of the user's own data folder.
    os::set_env("XDG_DATA_HOME", m.root + "/xdg");

    make_dirs(os::posix::to_windows(m.root + "/c"));
    make_dirs(os::posix::to_windows(m.root + "/d"));
    for (const char* var : {"USERPROFILE", "APPDATA", "PROGRAMFILES", "PROGRAMFILES(X86)"})
        make_dirs(*os::get_env(var));
    make_dirs(os::temp_dir());
    make_dirs(m.app_dir);
    os::set_app_dir_override(m.app_dir);
    return m;
}

// The machine for the life of the process: removed when the process ends normally (a
// crash leaves it for the post-mortem).
class OwnedMachine {
public:
    OwnedMachine() : machine_(make_machine()) {}
    ~OwnedMachine() {
        // Guarded so that a root that went wrong can never take anything else with it.
        if (machine_.root.find("/krv-fuzz-") != std::string::npos)
            static_cast<void>(os::remove_tree(os::posix::to_windows(machine_.root)));
    }
    OwnedMachine(const OwnedMachine&) = delete;
    OwnedMachine& operator=(const OwnedMachine&) = delete;

    const FuzzMachine& machine() const { return machine_; }

private:
    FuzzMachine machine_;
};

}  // namespace

const FuzzMachine& machine() {
    static const OwnedMachine owned;
    return owned.machine();
}

void put_file(const std::string& path, std::string_view bytes) {
    make_dirs(winpath::parent(path));
    if (const os::Status written = os::write_file(path, bytes); !written)
        cannot("cannot write " + path + ": " + written.message);
}

std::string file_bytes(const std::string& path) {
    auto bytes = os::read_file(path);
    if (!bytes)
        cannot("cannot read " + path + ": " + bytes.status().message);
    return *bytes;
}

}  // namespace krv::fuzz
