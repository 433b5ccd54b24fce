// The test machine of the Windows leg. The Wine prefix that scripts/test-windows makes
// gives the drives: C: is the prefix's own, D: to G: are sandbox folders. Each machine
// starts with D: to G: and the application folder empty and, when it ends, ends the
// processes running from those drives and from what the test added on C:, then takes
// away everything a test added on C: in the places the system looks at.

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "krv_core/base/winpath.h"
#include "krv_core/os/files.h"
#include "krv_core/os/system.h"
#include "krv_core/os/system_testing.h"
#include "tests/support/machine_processes.h"
#include "tests/support/test_machine.h"

namespace krv::test {

namespace {

constexpr std::string_view APP_DIR = "C:\\KorvelMT5多开管理器";
constexpr std::string_view DATA_DRIVES = "DEFG";
// Each machine's own temporary folder, so that what one test leaves there (the theme's
// images, say) is not found by the next; C:\ is watched, so it goes with the machine.
constexpr std::string_view TEMP_DIR = "C:\\krv-test-temp";

// Variables a test may change; each machine hands them back as it found them.
const std::vector<std::string>& restored_env() {
    static const std::vector<std::string> names = {"APPDATA",           "USERPROFILE", "PROGRAMFILES",
                                                   "PROGRAMFILES(X86)", "TEMP",        "TMP"};
    return names;
}

struct Watched {
    std::string dir;
    std::set<std::string> before;  // the names present when the machine was made
};

std::string drive_root(char letter) {
    return std::string(1, letter) + ":\\";
}

// Removes a file or a folder with all it holds; a read-only file too.
void remove_entry(const std::string& path, bool is_dir) {
    os::Status st;
    if (is_dir) {
        st = os::remove_tree(path);
    } else {
        // When the attribute stays, the removal below fails and says so.
        const os::Status writable = os::set_readonly(path, false);
        st = os::remove_file(path);
        if (!st && !writable) {
            st.message += " (the read-only attribute stayed: " + writable.message + ")";
        }
    }
    if (!st) {
        ADD_FAILURE() << "test machine: cannot remove " << path << ": " << st.message;
    }
}

void empty_dir(const std::string& dir) {
    const auto entries = os::list_dir(dir);
    if (!entries) {
        ADD_FAILURE() << "test machine: cannot list " << dir;
        return;
    }
    for (const auto& e : *entries) {
        remove_entry(winpath::join(dir, e.name), e.is_dir);
    }
}

std::vector<std::string> watched_dirs() {
    const std::string profile = os::get_env("USERPROFILE").value_or("C:\\users\\Public");
    return {
        "C:\\",
        os::get_env("PROGRAMFILES").value_or("C:\\Program Files"),
        os::get_env("PROGRAMFILES(X86)").value_or("C:\\Program Files (x86)"),
        os::get_env("APPDATA").value_or(winpath::join(profile, "AppData\\Roaming")),
        profile,
        winpath::join(profile, "Desktop"),
        winpath::join(profile, "Documents"),
        winpath::join(profile, "Downloads"),
    };
}

struct State {
    std::vector<Watched> watched;
    std::vector<std::pair<std::string, std::optional<std::string>>> env;
};

// One machine at a time: the state lives beside the class, whose layout is shared
// with the native leg.
std::optional<State>& machine_state() {
    static std::optional<State> state;
    return state;
}

}  // namespace

TestMachine::TestMachine() : app_dir_(APP_DIR) {
    if (machine_state()) {
        ADD_FAILURE()
            << "test machine: only one machine at a time on the Windows leg (the drives are shared)";
    }
    State state;
    for (const auto& name : restored_env()) {
        state.env.emplace_back(name, os::get_env(name));
    }
    for (char letter : DATA_DRIVES) {
        if (!os::drive_exists(letter)) {
            ADD_FAILURE() << "test machine: drive " << letter
                          << ": is missing; run the Windows leg through scripts/test-windows";
            continue;
        }
        empty_dir(drive_root(letter));
    }
    if (os::exists(app_dir_)) {
        remove_entry(app_dir_, true);
    }
    for (const auto& dir : watched_dirs()) {
        Watched w{dir, {}};
        if (const auto entries = os::list_dir(dir)) {
            for (const auto& e : *entries) {
                w.before.insert(e.name);
            }
        }
        state.watched.push_back(std::move(w));
    }
    mkdir(app_dir_);
    os::set_app_dir_override(app_dir_);
    if (os::exists(std::string(TEMP_DIR))) {
        remove_entry(std::string(TEMP_DIR), true);
    }
    mkdir(std::string(TEMP_DIR));
    os::set_env("TEMP", std::string(TEMP_DIR));
    os::set_env("TMP", std::string(TEMP_DIR));
    machine_state() = std::move(state);
}

TestMachine::~TestMachine() {
    os::set_app_dir_override("");
    if (!machine_state()) {
        return;
    }
    const State state = std::move(*machine_state());
    machine_state().reset();
    for (const auto& [name, value] : state.env) {
        os::set_env(name, value);
    }
    // What the test added, by folder: the inner folders first, then the ones that hold
    // them, so that nothing is listed after it went with its parent.
    std::vector<std::string> added;
    for (auto it = state.watched.rbegin(); it != state.watched.rend(); ++it) {
        const auto entries = os::list_dir(it->dir);
        if (!entries) {
            continue;
        }
        for (const auto& e : *entries) {
            if (it->before.count(e.name) == 0) {
                added.push_back(winpath::join(it->dir, e.name));
            }
        }
    }
    // A program still running from the machine would hold its files (Windows removes
    // no file a process holds open), so the processes go before the folders do.
    std::vector<std::string> laid_out = added;
    laid_out.emplace_back(APP_DIR);
    for (char letter : DATA_DRIVES) {
        laid_out.push_back(drive_root(letter));
    }
    end_processes_under(laid_out);
    for (const std::string& path : added) {
        if (os::exists(path)) {
            remove_entry(path, os::is_dir(path));
        }
    }
    for (char letter : DATA_DRIVES) {
        if (os::drive_exists(letter)) {
            empty_dir(drive_root(letter));
        }
    }
}

bool TestMachine::can_change_drives() {
    return false;
}

void TestMachine::add_drive(char letter) {
    ADD_FAILURE() << "test machine: cannot add drive " << letter
                  << ": on the Windows leg the drives are fixed by the Wine prefix; "
                     "guard the test with KRV_REQUIRE_DRIVE_CONTROL()";
}

void TestMachine::remove_drive(char letter) {
    ADD_FAILURE() << "test machine: cannot remove drive " << letter
                  << ": on the Windows leg the drives are fixed by the Wine prefix; "
                     "guard the test with KRV_REQUIRE_DRIVE_CONTROL()";
}

void TestMachine::write(const std::string& path, std::string_view bytes) {
    const std::string dir = winpath::parent(path);
    if (os::Status st = os::make_dirs(dir); !st) {
        ADD_FAILURE() << "test machine: cannot create " << dir << ": " << st.message;
        return;
    }
    if (os::Status st = os::write_file(path, bytes); !st) {
        ADD_FAILURE() << "test machine: cannot write " << path << ": " << st.message;
    }
}

void TestMachine::mkdir(const std::string& path) {
    if (os::Status st = os::make_dirs(path); !st) {
        ADD_FAILURE() << "test machine: cannot create " << path << ": " << st.message;
    }
}

std::string TestMachine::read(const std::string& path) {
    auto bytes = os::read_file(path);
    if (!bytes) {
        ADD_FAILURE() << "test machine: cannot read " << path;
        return {};
    }
    return *bytes;
}

// On Windows the machine's paths are the system's own.
std::string TestMachine::native_path(const std::string& path) const {
    return path;
}

}  // namespace krv::test
