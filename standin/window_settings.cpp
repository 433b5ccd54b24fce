#include "standin/window_settings.h"

#include <array>
#include <utility>

#include "krv_core/base/terminal_files.h"
#include "krv_core/base/winpath.h"
#include "krv_core/os/files.h"
#include "krv_core/text/case.h"
#include "krv_core/text/encoding.h"
#include "krv_core/text/lines.h"
#include "krv_core/text/numbers.h"
#include "standin/ini_text.h"

namespace krv::standin {

namespace {

constexpr std::string_view SECTION = "Window";

using KeyValues = std::array<std::pair<std::string_view, int>, 8>;

KeyValues key_values(const WindowRect& r) {
    return {{{"Left", r.left},
             {"Top", r.top},
             {"Right", r.right},
             {"Bottom", r.bottom},
             {"LSave", r.left},
             {"TSave", r.top},
             {"RSave", r.right},
             {"BSave", r.bottom}}};
}

bool is_header(std::string_view line) {
    line = text::trim(line);
    return line.size() >= 2 && line.front() == '[' && line.back() == ']';
}

bool is_window_header(std::string_view line) {
    line = text::trim(line);
    return is_header(line) && text::iequals(line.substr(1, line.size() - 2), SECTION);
}

// The key of a "key=value" line, trimmed; empty for other lines.
std::string_view key_of(std::string_view line) {
    const std::size_t eq = line.find('=');
    return eq == std::string_view::npos ? std::string_view{} : text::trim(line.substr(0, eq));
}

std::string key_line(std::string_view key, int value) {
    return std::string(key) + "=" + std::to_string(value);
}

}  // namespace

std::optional<WindowRect> read_window_rect(const std::string& data_dir) {
    auto ini = read_ini_text(winpath::join(data_dir, TERMINAL_INI));
    if (!ini)
        return std::nullopt;
    std::array<int, 4> v{};
    const std::array<std::string_view, 4> keys = {"Left", "Top", "Right", "Bottom"};
    for (std::size_t i = 0; i < keys.size(); ++i) {
        auto value = ini_value(*ini, SECTION, keys[i]);
        auto number = value ? text::parse_int(*value) : std::nullopt;
        if (!number)
            return std::nullopt;
        v[i] = static_cast<int>(*number);
    }
    WindowRect r{v[0], v[1], v[2], v[3]};
    if (r.right <= r.left || r.bottom <= r.top)
        return std::nullopt;
    return r;
}

os::Status write_window_rect(const std::string& data_dir, const WindowRect& rect) {
    const std::string path = winpath::join(data_dir, TERMINAL_INI);
    text::Decoded file{"", text::Encoding::utf16le};
    if (auto bytes = os::read_file(path)) {
        auto decoded = text::decode_strict(*bytes, {.utf16be = false});
        if (!decoded)
            return os::Status::failure(os::Err::other, "terminal.ini does not decode");
        file = std::move(*decoded);
    }
    std::vector<text::Line> lines = text::split_lines(file.text);
    const std::string eol = lines.empty() || lines.front().eol.empty() ? "\r\n" : lines.front().eol;
    const KeyValues values = key_values(rect);
    std::array<bool, 8> written{};

    // Where the missing keys go: after the last line of the window section.
    std::optional<std::size_t> section_end;
    bool inside = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (is_header(lines[i].text)) {
            inside = is_window_header(lines[i].text);
            if (inside)
                section_end = i + 1;
            continue;
        }
        if (!inside)
            continue;
        section_end = i + 1;
        const std::string_view key = key_of(lines[i].text);
        for (std::size_t k = 0; k < values.size(); ++k) {
            if (!written[k] && text::iequals(key, values[k].first)) {
                lines[i].text = key_line(values[k].first, values[k].second);
                written[k] = true;
            }
        }
    }
    std::vector<text::Line> added;
    if (!section_end) {
        if (!lines.empty() && lines.back().eol.empty())
            lines.back().eol = eol;
        lines.push_back({"[Window]", eol});
        section_end = lines.size();
    }
    for (std::size_t k = 0; k < values.size(); ++k) {
        if (!written[k])
            added.push_back({key_line(values[k].first, values[k].second), eol});
    }
    if (*section_end > 0 && lines[*section_end - 1].eol.empty())
        lines[*section_end - 1].eol = eol;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(*section_end), added.begin(), added.end());
    if (auto st = os::make_dirs(winpath::parent(path)); !st)
        return st;
    return os::write_file_atomic(path, text::encode(text::join_lines(lines), file.encoding));
}

}  // namespace krv::standin
