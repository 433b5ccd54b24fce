#include "krv_core/base/winpath.h"

#include <algorithm>
#include <vector>

#include "krv_core/text/case.h"

namespace krv::winpath {

namespace {

constexpr std::string_view SEPS = "\\/";

// A path's drive ("C:") or network share ("\\server\share"), and what follows it.
struct DriveSplit {
    std::string_view drive;
    std::string_view rest;
};

DriveSplit split_drive(std::string_view path) {
    if (has_drive(path)) {
        return {path.substr(0, 2), path.substr(2)};
    }
    // Exactly two separators and a name open a network path; its share ends the drive
    // part. Three or more separators are a plain root.
    if (path.size() > 2 && is_sep(path[0]) && is_sep(path[1]) && !is_sep(path[2])) {
        const std::size_t server_end = std::min(path.find_first_of(SEPS, 2), path.size());
        const std::size_t share_end = std::min(path.find_first_of(SEPS, server_end + 1), path.size());
        return {path.substr(0, share_end), path.substr(share_end)};
    }
    return {{}, path};
}

std::string backslashed(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c == '/') {
            c = '\\';
        }
    }
    return out;
}

// Drive and rest side by side; a share and a relative rest need a separator between.
std::string with_drive(std::string_view drive, std::string_view rest) {
    std::string out(drive);
    if (!rest.empty() && !is_sep(rest.front()) && !drive.empty() && drive.back() != ':') {
        out += '\\';
    }
    out += rest;
    return out;
}

}  // namespace

std::string join(std::string_view base, std::string_view name) {
    const auto [base_drive, base_rest] = split_drive(base);
    const auto [name_drive, name_rest] = split_drive(name);
    if (!name_rest.empty() && is_sep(name_rest.front())) {
        // A rooted name keeps the base's drive unless it brings its own.
        return with_drive(name_drive.empty() ? base_drive : name_drive, name_rest);
    }
    if (!name_drive.empty() && !text::iequals(name_drive, base_drive)) {
        return std::string(name);
    }
    std::string rest(base_rest);
    if (!rest.empty() && !is_sep(rest.back())) {
        rest += '\\';
    }
    rest += name_rest;
    return with_drive(name_drive.empty() ? base_drive : name_drive, rest);
}

std::string parent(std::string_view path) {
    const auto [drive, rest] = split_drive(path);
    const std::size_t last = rest.find_last_not_of(SEPS);
    if (last == std::string_view::npos) {
        return std::string(path);  // a root, a bare drive or nothing
    }
    const std::string_view body = rest.substr(0, last + 1);
    const std::size_t cut = body.find_last_of(SEPS);
    if (cut == std::string_view::npos) {
        return std::string(drive);
    }
    const std::size_t head_end = body.find_last_not_of(SEPS, cut);
    if (head_end == std::string_view::npos) {
        return std::string(drive) + std::string(rest.substr(0, 1));  // the root keeps its separator
    }
    return std::string(drive) + std::string(body.substr(0, head_end + 1));
}

std::string file_name(std::string_view path) {
    const std::string_view rest = split_drive(path).rest;
    const std::size_t last = rest.find_last_not_of(SEPS);
    if (last == std::string_view::npos) {
        return {};
    }
    const std::string_view body = rest.substr(0, last + 1);
    const std::size_t cut = body.find_last_of(SEPS);
    return std::string(cut == std::string_view::npos ? body : body.substr(cut + 1));
}

std::string normalize(std::string_view path) {
    if (path.empty()) {
        return {};
    }
    const auto [drive, rest] = split_drive(path);
    const bool rooted = !rest.empty() && is_sep(rest.front());
    std::vector<std::string_view> parts;
    std::size_t pos = 0;
    while (pos < rest.size()) {
        const std::size_t end = std::min(rest.find_first_of(SEPS, pos), rest.size());
        const std::string_view part = rest.substr(pos, end - pos);
        pos = end + 1;
        if (part.empty() || part == ".") {
            continue;
        }
        if (part != "..") {
            parts.push_back(part);
        } else if (!parts.empty() && parts.back() != "..") {
            parts.pop_back();
        } else if (!rooted) {
            parts.push_back(part);  // a relative path may climb above its start
        }
        // Windows resolves ".." at a root to the root itself: "C:\..\x" is "C:\x".
    }
    std::string out = backslashed(drive);
    if (rooted) {
        out += '\\';
    } else if (drive.empty() && !parts.empty() && has_drive(parts.front())) {
        // A relative path whose first component looks like a drive ("s:x" once ".\" is
        // dropped) keeps its "." in front; otherwise the next reading takes it for one.
        out += ".\\";
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            out += '\\';
        }
        out += parts[i];
    }
    return out.empty() ? "." : out;
}

bool has_drive(std::string_view path) {
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

}  // namespace krv::winpath
