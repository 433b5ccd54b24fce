#include "krv_core/windows/window_ini.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "krv_core/base/terminal_files.h"
#include "krv_core/base/winpath.h"
#include "krv_core/os/files.h"
#include "krv_core/records/ledger.h"
#include "krv_core/text/case.h"
#include "krv_core/text/encoding.h"
#include "krv_core/text/lines.h"

namespace krv {

namespace {

constexpr std::string_view WINDOW_SECTION = "[window]";

// The terminal writes FF FE; UTF-8 with or without its mark is read too. No other mark
// is honoured: a big-endian file does not decode as UTF-8 and is left alone.
constexpr text::DecodeRules INI_RULES{.utf16be = false, .utf8_bom = true};

struct RectKey {
    std::string_view key;
    int IniWindowRect::*edge;
};

constexpr std::array<RectKey, 8> RECT_KEYS = {{
    {"Left", &IniWindowRect::left},
    {"Top", &IniWindowRect::top},
    {"Right", &IniWindowRect::right},
    {"Bottom", &IniWindowRect::bottom},
    {"LSave", &IniWindowRect::left},
    {"TSave", &IniWindowRect::top},
    {"RSave", &IniWindowRect::right},
    {"BSave", &IniWindowRect::bottom},
}};

// A section header: the trimmed line in square brackets.
bool is_header(std::string_view trimmed) {
    return trimmed.size() >= 2 && trimmed.front() == '[' && trimmed.back() == ']';
}

// The rectangle key the line sets, or nullptr: the trimmed text before its first "=",
// matched in exactly the terminal's letter case.
const RectKey* rect_key_of(std::string_view line) {
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return nullptr;
    const std::string_view key = text::trim(line.substr(0, eq));
    const auto found =
        std::find_if(RECT_KEYS.begin(), RECT_KEYS.end(), [&](const RectKey& k) { return k.key == key; });
    return found == RECT_KEYS.end() ? nullptr : &*found;
}

}  // namespace

std::optional<std::string> with_window_rect(std::string_view bytes, const IniWindowRect& rect) {
    auto decoded = text::decode_strict(bytes, INI_RULES);
    if (!decoded)
        return std::nullopt;
    // Every line end as found, each line keeping its own: a file with CR LF lines and a
    // stray LF must not have two lines read as one and lose the second to a rewrite.
    std::vector<text::Line> lines = text::split_lines(decoded->text);
    bool in_window = false;
    bool changed = false;
    for (text::Line& line : lines) {
        const std::string_view trimmed = text::trim(line.text);
        if (is_header(trimmed)) {
            in_window = text::to_lower(trimmed) == WINDOW_SECTION;
            continue;
        }
        if (!in_window)
            continue;
        if (const RectKey* key = rect_key_of(line.text)) {
            std::string rewritten = std::string(key->key) + "=" + std::to_string(rect.*(key->edge));
            changed = changed || rewritten != line.text;
            line.text = std::move(rewritten);
        }
    }
    if (!changed)
        return std::string(bytes);
    return text::encode(text::join_lines(lines), decoded->encoding);
}

os::Status save_window_rect_to_ini(const Config& cfg, int idx, const IniWindowRect& rect) {
    const std::string path = winpath::join(term_dir_path(cfg, idx), TERMINAL_INI);
    if (!os::exists(path))
        return os::Status::success();
    auto bytes = os::read_file(path);
    if (!bytes)
        return bytes.status();
    const auto rewritten = with_window_rect(*bytes, rect);
    if (!rewritten)
        return os::Status::failure(os::Err::other, path + " does not decode; left as it is");
    // Nothing to change: the file keeps its time as well as its bytes.
    if (*rewritten == *bytes)
        return os::Status::success();
    return os::write_file_atomic(path, *rewritten);
}

}  // namespace krv
