// Environment, program location, clock and version of the stand-in machine.
//
// The user's folders that Windows always names (APPDATA, USERPROFILE and the program
// folders) are taken from the real environment when set, else they lie at their
// Windows places inside the machine. The temporary folder is TEMP or TMP when set
// (a host path there is shown by its Windows name), else the user's
// AppData\Local\Temp inside the machine, created when first asked for.

#include "krv_core/os/system.h"
#include "krv_core/os/system_testing.h"

#include <unistd.h>

#include <array>
#include <chrono>
#include <climits>
#include <cstdlib>

#include "krv_core/base/winpath.h"
#include "krv_core/os/files.h"
#include "krv_core/os/posix/machine.h"

namespace krv::os {

namespace {

constexpr WindowsVersion STANDIN_VERSION{10, 0, 22631};

std::string& app_dir_override() {
    static std::string path;
    return path;
}

std::string profile_dir() {
    return "C:\\Users\\" + posix::user_name();
}

// The Windows default of a variable that Windows always sets; absent for others.
std::optional<std::string> default_of(const std::string& name) {
    if (name == "APPDATA")
        return profile_dir() + "\\AppData\\Roaming";
    if (name == "USERPROFILE")
        return profile_dir();
    if (name == "PROGRAMFILES")
        return std::string("C:\\Program Files");
    if (name == "PROGRAMFILES(X86)")
        return std::string("C:\\Program Files (x86)");
    return std::nullopt;
}

std::optional<std::uint32_t> version_part(std::string_view text) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text)
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    return value;
}

// "major.minor.build"; absent when the text is not of that form.
std::optional<WindowsVersion> parse_version(std::string_view text) {
    const std::size_t dot1 = text.find('.');
    const std::size_t dot2 = dot1 == std::string_view::npos ? dot1 : text.find('.', dot1 + 1);
    if (dot2 == std::string_view::npos)
        return std::nullopt;
    const auto major = version_part(text.substr(0, dot1));
    const auto minor = version_part(text.substr(dot1 + 1, dot2 - dot1 - 1));
    const auto build = version_part(text.substr(dot2 + 1));
    if (!major || !minor || !build)
        return std::nullopt;
    return WindowsVersion{*major, *minor, *build};
}

std::string without_trailing_separator(std::string path) {
    while (path.size() > 3 && winpath::is_sep(path.back()))
        path.pop_back();
    return path;
}

}  // namespace

std::optional<std::string> get_env(const std::string& name) {
    if (const char* value = std::getenv(name.c_str()))
        return std::string(value);
    return default_of(name);
}

void set_env(const std::string& name, const std::optional<std::string>& value) {
    if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name.c_str());
}

std::string exe_path() {
    std::array<char, PATH_MAX> buf{};
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0)
        return std::string();
    return posix::to_windows(std::string_view(buf.data(), static_cast<std::size_t>(n)));
}

std::string app_dir() {
    const std::string& override_dir = app_dir_override();
    return override_dir.empty() ? winpath::parent(exe_path()) : override_dir;
}

void set_app_dir_override(const std::string& path) {
    app_dir_override() = path;
}

std::string temp_dir() {
    for (const char* name : {"TEMP", "TMP"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0')
            continue;
        const std::string text = value;
        return without_trailing_separator(text[0] == '/' ? posix::to_windows(text) : text);
    }
    const std::string dir = profile_dir() + "\\AppData\\Local\\Temp";
    // A machine without it still has a place for temporary files. The folder is named
    // either way: should making it fail, the caller's first write there says why.
    static_cast<void>(make_dirs(dir));
    return dir;
}

WindowsVersion windows_version() {
    if (const char* text = std::getenv("KRV_STANDIN_WINVER")) {
        if (auto parsed = parse_version(text))
            return *parsed;
    }
    return STANDIN_VERSION;
}

double now() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

double monotonic() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace krv::os
