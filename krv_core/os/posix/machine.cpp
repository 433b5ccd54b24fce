#include "krv_core/os/posix/machine.h"

#include <dirent.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <vector>

#include "krv_core/text/case.h"

namespace krv::os::posix {

namespace {

std::optional<std::string> env_value(const char* name) {
    const char* v = std::getenv(name);
    if (v == nullptr || *v == '\0')
        return std::nullopt;
    return std::string(v);
}

const passwd* account() {
    return getpwuid(geteuid());
}

bool is_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char lower_ascii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_host_dir(const std::string& native) {
    struct stat st {};
    return ::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string current_dir() {
    std::array<char, PATH_MAX> buf{};
    if (::getcwd(buf.data(), buf.size()) == nullptr)
        return "/";
    return buf.data();
}

// The components of a path split at any of the separators, "." dropped and ".."
// taking away the component before it (never above the root, as Windows does).
std::vector<std::string> components(std::string_view path, std::string_view separators) {
    std::vector<std::string> parts;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        std::size_t end = path.find_first_of(separators, pos);
        if (end == std::string_view::npos)
            end = path.size();
        std::string_view part = path.substr(pos, end - pos);
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.emplace_back(part);
        }
        pos = end + 1;
    }
    return parts;
}

// The Windows path with its drive: "X:" followed by the rest, or absent for a path
// the stand-in cannot place (an empty or a network path).
std::optional<std::string> with_drive(std::string_view win) {
    const auto is_sep = [](char c) { return c == '\\' || c == '/'; };
    if (win.empty())
        return std::nullopt;  // Windows opens nothing by an empty name
    if (win.size() >= 2 && is_letter(win[0]) && win[1] == ':')
        return std::string(win);
    if (win.size() >= 2 && is_sep(win[0]) && is_sep(win[1]))
        return std::nullopt;
    std::string cwd = to_windows(current_dir());
    if (!win.empty() && is_sep(win[0]))
        return cwd.substr(0, 2) + std::string(win);
    return cwd + "\\" + std::string(win);
}

// The name under which `name` exists in the folder: itself when it exists as given,
// else the entry equal to it without regard to case (the first in byte order should a
// case-sensitive host hold several). Absent when there is none.
std::optional<std::string> entry_name(const std::string& dir, const std::string& name) {
    struct stat st {};
    const std::string exact = dir == "/" ? "/" + name : dir + "/" + name;
    if (::lstat(exact.c_str(), &st) == 0)
        return name;
    std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.c_str()), ::closedir);
    if (!d)
        return std::nullopt;
    const std::string wanted = text::to_lower(name);
    std::optional<std::string> found;
    while (const dirent* e = ::readdir(d.get())) {
        std::string_view entry = e->d_name;
        if (entry == "." || entry == "..")
            continue;
        if ((!found || entry < *found) && text::to_lower(entry) == wanted)
            found = std::string(entry);
    }
    return found;
}

// Windows allows none of these in a file or folder name: such a path names nothing
// there, and must not name a host file here either.
bool forbidden_in_names(const std::string& name) {
    return std::any_of(name.begin(), name.end(), [](char c) {
        return (c >= 0 && c < 0x20) || std::string_view("<>:\"|?*").find(c) != std::string_view::npos;
    });
}

std::vector<std::string> root_forms() {
    std::vector<std::string> forms{machine_root()};
    std::unique_ptr<char, void (*)(void*)> real(::realpath(forms[0].c_str(), nullptr), std::free);
    if (real && forms[0] != real.get())
        forms.emplace_back(real.get());
    return forms;
}

}  // namespace

std::string machine_root() {
    std::string root = env_value("KRV_MACHINE_ROOT").value_or(home_dir() + "/.local/share/krv-machine");
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    return root;
}

std::optional<std::string> drive_folder(char letter) {
    if (!is_letter(letter))
        return std::nullopt;
    const char l = lower_ascii(letter);
    if (l == 'z')
        return std::string("/");
    std::string folder = machine_root() + "/" + l;
    if (!is_host_dir(folder))
        return std::nullopt;
    return folder;
}

std::optional<std::string> to_native(std::string_view win_path) {
    const std::optional<std::string> full = with_drive(win_path);
    if (!full)
        return std::nullopt;
    const std::optional<std::string> drive = drive_folder((*full)[0]);
    if (!drive)
        return std::nullopt;
    std::vector<std::string> parts = components(std::string_view(*full).substr(2), "\\/");
    if (std::any_of(parts.begin(), parts.end(), forbidden_in_names))
        return std::nullopt;
    std::string native = *drive == "/" ? "" : *drive;
    bool resolving = true;
    for (std::string& part : parts) {
        if (resolving) {
            std::optional<std::string> found = entry_name(native.empty() ? "/" : native, part);
            if (found)
                part = std::move(*found);
            else
                resolving = false;  // nothing below a missing entry exists either
        }
        native += "/" + part;
    }
    return native.empty() ? "/" : native;
}

std::string to_windows(std::string_view native_path) {
    std::string absolute(native_path);
    if (absolute.empty() || absolute[0] != '/')
        absolute = current_dir() + "/" + absolute;
    const std::vector<std::string> parts = components(absolute, "/");

    std::string clean;
    for (const std::string& part : parts)
        clean += "/" + part;

    for (const std::string& root : root_forms()) {
        if (clean.size() < root.size() + 2 || clean.compare(0, root.size(), root) != 0 ||
            clean[root.size()] != '/')
            continue;
        // Drive folders are lower-case letters; Z: is never one of them.
        const char letter = clean[root.size() + 1];
        const std::size_t after = root.size() + 2;
        if (letter < 'a' || letter >= 'z' || (after < clean.size() && clean[after] != '/') ||
            !drive_folder(letter))
            continue;
        std::string win{static_cast<char>(letter - 'a' + 'A'), ':', '\\'};
        for (std::size_t i = after + (after < clean.size() ? 1 : 0); i < clean.size(); ++i)
            win += clean[i] == '/' ? '\\' : clean[i];
        return win;
    }

    std::string win = "Z:";
    for (const std::string& part : parts)
        win += "\\" + part;
    return parts.empty() ? "Z:\\" : win;
}

std::string user_name() {
    if (auto user = env_value("USER"))
        return *user;
    const passwd* pw = account();
    return pw != nullptr && pw->pw_name != nullptr ? pw->pw_name : "user";
}

std::string home_dir() {
    if (auto home = env_value("HOME"))
        return *home;
    const passwd* pw = account();
    return pw != nullptr && pw->pw_dir != nullptr ? pw->pw_dir : "/";
}

}  // namespace krv::os::posix
