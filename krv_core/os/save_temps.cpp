#include "krv_core/os/save_temps.h"

#include <atomic>

#include "krv_core/base/winpath.h"
#include "krv_core/os/files.h"
#include "krv_core/os/process.h"

namespace krv::os::save_temps {

namespace {

constexpr std::string_view SUFFIX = ".tmp";

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool iequals_ascii(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_lower(a[i]) != ascii_lower(b[i]))
            return false;
    }
    return true;
}

// A run of decimal digits at the start of text, up to the next "."; its value when it
// fits 32 bits. The run and its dot are taken off text.
std::optional<std::uint32_t> take_number(std::string_view& text) {
    const std::size_t dot = text.find('.');
    if (dot == 0 || dot == std::string_view::npos)
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text.substr(0, dot)) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > UINT32_MAX)
            return std::nullopt;
    }
    text.remove_prefix(dot + 1);
    return static_cast<std::uint32_t>(value);
}

}  // namespace

std::string temp_name(std::string_view target_name, std::uint32_t pid, unsigned attempt) {
    static std::atomic<unsigned> counter{0};
    return "." + std::string(target_name) + "." + std::to_string(pid) + "." + std::to_string(counter++) +
           "." + std::to_string(attempt) + std::string(SUFFIX);
}

std::optional<std::uint32_t> temp_owner(std::string_view entry, std::string_view target_name) {
    if (entry.size() < target_name.size() + 2 || entry[0] != '.' ||
        !iequals_ascii(entry.substr(1, target_name.size()), target_name) ||
        entry[target_name.size() + 1] != '.')
        return std::nullopt;
    std::string_view rest = entry.substr(target_name.size() + 2);
    // The last number has no dot of its own: "tmp" follows it.
    if (rest.size() < SUFFIX.size() || !iequals_ascii(rest.substr(rest.size() - SUFFIX.size()), SUFFIX))
        return std::nullopt;
    rest.remove_suffix(SUFFIX.size() - 1);
    const auto pid = take_number(rest);
    if (!pid || !take_number(rest) || !take_number(rest) || !rest.empty())
        return std::nullopt;
    return pid;
}

namespace {

// Where the folder part of a path ends: after its last separator, or after the colon
// of a drive-relative name ("D:config.json").
std::size_t name_start(std::string_view path) {
    const std::size_t sep = path.find_last_of("\\/");
    if (sep != std::string_view::npos)
        return sep + 1;
    return winpath::has_drive(path) ? 2 : 0;
}

}  // namespace

std::string folder_of(std::string_view path) {
    return std::string(path.substr(0, name_start(path)));
}

std::string name_of(std::string_view path) {
    return std::string(path.substr(name_start(path)));
}

void remove_stale(const std::string& folder, std::string_view target_name) {
    const auto entries = list_dir(folder.empty() ? "." : folder);
    if (!entries)
        return;
    for (const DirEntry& entry : *entries) {
        if (entry.is_dir)
            continue;
        const auto owner = temp_owner(entry.name, target_name);
        if (owner && !process_alive(*owner)) {
            // Left for the next save when it cannot go now (held by a scanner, say).
            static_cast<void>(remove_file(folder + entry.name));
        }
    }
}

}  // namespace krv::os::save_temps
