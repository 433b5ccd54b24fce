#include "krv_core/provisioning/terminal_cleaning.h"

#include <algorithm>

#include "krv_core/base/terminal_files.h"
#include "krv_core/base/winpath.h"
#include "krv_core/os/files.h"
#include "krv_core/text/case.h"
#include "krv_core/text/encoding.h"
#include "krv_core/text/ini_encoding.h"

namespace krv {

namespace {

constexpr std::string_view UTF16LE_MARK = "\xFF\xFE";
constexpr std::string_view UTF16BE_MARK = "\xFE\xFF";
constexpr std::string_view UTF8_MARK = "\xEF\xBB\xBF";

// The keys whose lines go: the account the terminal would log in with again at start.
constexpr std::array<std::string_view, 2> LOGIN_LINE_PREFIXES = {"login=", "server="};

// How common.ini stores its text: in units of one byte (UTF-8, or the system's 8-bit
// code page), or of two.
enum class Units { bytes, utf16le, utf16be };

// common.ini as stored: its leading marks, and the rest cut into lines of stored units.
// Kept lines are written back exactly as they were read. Decoding them would spoil what
// does not decode: a file in the system's 8-bit code page (Chinese GBK text, say) or a
// line with one stray byte.
struct StoredIni {
    Units units = Units::bytes;
    std::string marks;               // written before the lines
    std::vector<std::string> lines;  // without their line ends
};

std::size_t width_of(Units units) {
    return units == Units::bytes ? 1 : 2;
}

// The code unit at byte offset i.
char16_t unit_at(std::string_view bytes, std::size_t i, Units units) {
    const auto byte = [&](std::size_t at) {
        return static_cast<char16_t>(static_cast<unsigned char>(bytes[at]));
    };
    switch (units) {
        case Units::utf16le:
            return static_cast<char16_t>(byte(i) | (byte(i + 1) << 8));
        case Units::utf16be:
            return static_cast<char16_t>((byte(i) << 8) | byte(i + 1));
        case Units::bytes:
            break;
    }
    return byte(i);
}

// Splits at CR LF, LF and a lone CR, as the terminal's readers do. An odd byte at the
// end of UTF-16 text stays with the last line.
std::vector<std::string> split_stored(std::string_view body, Units units) {
    const std::size_t width = width_of(units);
    std::vector<std::string> lines;
    std::size_t start = 0;
    std::size_t i = 0;
    while (i + width <= body.size()) {
        const char16_t unit = unit_at(body, i, units);
        if (unit != u'\r' && unit != u'\n') {
            i += width;
            continue;
        }
        lines.emplace_back(body.substr(start, i - start));
        i += width;
        if (unit == u'\r' && i + width <= body.size() && unit_at(body, i, units) == u'\n')
            i += width;
        start = i;
    }
    if (start < body.size())
        lines.emplace_back(body.substr(start));
    return lines;
}

// UTF-16 when the file opens with its mark, written back with exactly one mark however
// many the text begins with. Without a mark it is UTF-16LE only when it reads as the
// terminal writes it (unmarked_utf16le_ini), and goes back as it came, without one;
// anything else is 8-bit text, a stray zero byte included, edited on its raw lines. A
// zero byte alone must not make UTF-16: the login lines would then not be found, and
// the copy would keep the source's account.
StoredIni parse_stored(std::string_view bytes) {
    StoredIni ini;
    for (const auto& [mark, units] :
         {std::pair{UTF16LE_MARK, Units::utf16le}, std::pair{UTF16BE_MARK, Units::utf16be}}) {
        if (!bytes.starts_with(mark))
            continue;
        ini.units = units;
        ini.marks = mark;
        while (bytes.starts_with(mark))
            bytes.remove_prefix(mark.size());
        ini.lines = split_stored(bytes, units);
        return ini;
    }
    if (!bytes.starts_with(UTF8_MARK) && text::unmarked_utf16le_ini(bytes)) {
        ini.units = Units::utf16le;
    } else {
        // A UTF-8 mark stays as it was; it is no part of the first line's key.
        while (bytes.starts_with(UTF8_MARK)) {
            ini.marks += UTF8_MARK;
            bytes.remove_prefix(UTF8_MARK.size());
        }
    }
    ini.lines = split_stored(bytes, ini.units);
    return ini;
}

bool is_login_line(std::string_view stored, Units units) {
    // Only the ASCII key matters, which reads the same in UTF-8 and in every code page.
    std::string text(stored);
    if (units != Units::bytes) {
        const std::string_view mark = units == Units::utf16le ? UTF16LE_MARK : UTF16BE_MARK;
        text = text::decode_lenient(std::string(mark) + text).text;
    }
    const std::string key = text::ascii_lower(text::trim(text));
    return std::any_of(LOGIN_LINE_PREFIXES.begin(), LOGIN_LINE_PREFIXES.end(),
                       [&](std::string_view prefix) { return std::string_view(key).starts_with(prefix); });
}

std::string join_stored(const StoredIni& ini) {
    std::string_view crlf = "\r\n";
    if (ini.units == Units::utf16le)
        crlf = std::string_view("\r\0\n\0", 4);
    else if (ini.units == Units::utf16be)
        crlf = std::string_view("\0\r\0\n", 4);
    std::string out = ini.marks;
    for (std::size_t i = 0; i < ini.lines.size(); ++i) {
        if (i > 0)
            out += crlf;
        out += ini.lines[i];
    }
    return out;
}

}  // namespace

bool clear_login(const std::string& folder) {
    const std::string path = winpath::join(folder, COMMON_INI);
    if (!os::is_file(path))
        return false;
    const auto bytes = os::read_file(path);
    if (!bytes)
        return false;
    StoredIni ini = parse_stored(*bytes);
    std::erase_if(ini.lines, [&](const std::string& line) { return is_login_line(line, ini.units); });
    return os::write_file_atomic(path, join_stored(ini)).ok();
}

std::vector<std::string> scrub_stale_files(const std::string& folder) {
    const std::string files = winpath::join(folder, FILES_DIR);
    std::vector<std::string> removed;
    for (const std::string_view name : CREATE_STALE_FILES) {
        const std::string path = winpath::join(files, name);
        if (os::is_file(path) && os::remove_file(path))
            removed.emplace_back(name);
    }
    const auto entries = os::list_dir(files);
    if (!entries)
        return removed;
    for (const os::DirEntry& entry : *entries) {
        if (entry.is_dir)
            continue;
        const bool stale = std::any_of(STALE_FILE_SUFFIXES.begin(), STALE_FILE_SUFFIXES.end(),
                                       [&](std::string_view suffix) { return entry.name.ends_with(suffix); });
        if (stale && os::remove_file(winpath::join(files, entry.name)))
            removed.push_back(entry.name);
    }
    return removed;
}

}  // namespace krv
