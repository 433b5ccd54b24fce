#include "krv_core/expert/placement.h"

#include <algorithm>

#include "krv_core/base/terminal_files.h"
#include "krv_core/base/winpath.h"
#include "krv_core/discovery/installed.h"
#include "krv_core/expert/allow_list_setting.h"
#include "krv_core/os/files.h"
#include "krv_core/os/io_error.h"
#include "krv_core/records/ledger.h"
#include "krv_core/text/case.h"
#include "krv_core/text/encoding.h"
#include "krv_core/text/ini_encoding.h"
#include "krv_core/text/lines.h"

namespace krv {

namespace {

constexpr std::string_view UTF16LE_MARK = "\xFF\xFE";
constexpr std::string_view UTF16BE_MARK = "\xFE\xFF";
constexpr std::string_view UTF8_MARK = "\xEF\xBB\xBF";  // also U+FEFF as decoded text
constexpr std::string_view CRLF = "\r\n";

constexpr std::string_view NO_INSTALLED = "未识别到本机 MT5 安装版";
constexpr std::string_view NO_SHIPPED_EX5 = "未找到内嵌的Korvel ex5";

static_assert(names_web_address(WEBREQUEST_VALUE), "the built-in allow-list must count as one");

// How a common.ini is written back. Only the UTF-16 forms are decoded: 8-bit files may
// be in the system's code page, which nothing here can decode, so they are worked on
// byte for byte: what the rewrite looks at (the ASCII keys, the first "=", a "[" that
// opens a line, CR and LF) means the same in every code page Windows uses for it.
enum class IniForm { eight_bit, utf8_mark, utf16le, utf16be };

struct IniFile {
    IniForm form = IniForm::eight_bit;
    std::string body;  // UTF-8 text for UTF-16 forms, raw bytes otherwise; no leading marks
};

std::string_view drop_leading_marks(std::string_view text) {
    while (text.starts_with(UTF8_MARK))
        text.remove_prefix(UTF8_MARK.size());
    return text;
}

std::optional<std::string> strict_utf16(std::string_view bytes, bool big_endian) {
    const auto decoded = text::decode_strict(bytes, {.utf16be = big_endian, .utf8_bom = false});
    if (!decoded)
        return std::nullopt;
    return std::string(drop_leading_marks(decoded->text));
}

// The encoding follows from the mark alone, or from unmarked_utf16le_ini without one,
// and marked text must then decode strictly: a guess that a rewrite could turn (a zero byte moved
// into the first bytes, a length that became even) would make the next call read the
// file as another encoding and write garbage into it.
std::optional<IniFile> parse_ini(std::string_view bytes) {
    if (bytes.starts_with(UTF16LE_MARK) || bytes.starts_with(UTF16BE_MARK)) {
        const bool big_endian = bytes.starts_with(UTF16BE_MARK);
        auto text = strict_utf16(bytes, big_endian);
        if (!text)
            return std::nullopt;
        return IniFile{big_endian ? IniForm::utf16be : IniForm::utf16le, std::move(*text)};
    }
    if (bytes.starts_with(UTF8_MARK))
        return IniFile{IniForm::utf8_mark, std::string(drop_leading_marks(bytes))};
    if (bytes.find('\0') == std::string_view::npos)
        return IniFile{IniForm::eight_bit, std::string(bytes)};
    if (auto text = text::unmarked_utf16le_ini(bytes))
        return IniFile{IniForm::utf16le, std::string(drop_leading_marks(*text))};
    // A zero byte in 8-bit text: refused rather than taken for UTF-16, and rather than
    // written back with the allow-list beside a byte no terminal writes.
    return std::nullopt;
}

// The text of an INI file for reading its pairs: the body as parse_ini gives it (the
// raw bytes of an 8-bit file, so that its keys are found exactly where a rewrite finds
// them), or the bytes decoded leniently when they do not parse.
std::string pairs_text(std::string_view bytes) {
    if (auto ini = parse_ini(bytes))
        return std::move(ini->body);
    const auto decoded = text::decode_lenient(bytes, {.utf16be = true, .utf8_bom = true});
    return std::string(drop_leading_marks(decoded.text));
}

// The key of an INI line: the trimmed text before the first "=", or the whole trimmed
// line without one.
std::string_view line_key(std::string_view line) {
    const std::string_view trimmed = text::trim(line);
    const std::size_t eq = trimmed.find('=');
    return eq == std::string_view::npos ? trimmed : text::trim(trimmed.substr(0, eq));
}

bool is_allow_list_line(const text::Line& line) {
    const std::string_view key = line_key(line.text);
    return std::find(WEBREQUEST_KEYS.begin(), WEBREQUEST_KEYS.end(), key) != WEBREQUEST_KEYS.end();
}

// Moves both allow-list keys to the end of "[Experts]" (made when missing).
void place_allow_list(std::vector<text::Line>& lines, std::string_view value) {
    std::erase_if(lines, is_allow_list_line);
    const std::vector<text::Line> added = {{std::string(WEBREQUEST_KEY) + "=1", ""},
                                           {std::string(WEBREQUEST_URL_KEY) + "=" + std::string(value), ""}};
    const auto section = std::find_if(lines.begin(), lines.end(), [](const text::Line& line) {
        return text::iequals(text::trim(line.text), INI_EXPERTS_SECTION);
    });
    if (section != lines.end()) {
        // The section ends right before the next header, after its closing blank lines.
        const auto end = std::find_if(std::next(section), lines.end(), [](const text::Line& line) {
            return text::trim(line.text).starts_with('[');
        });
        lines.insert(end, added.begin(), added.end());
        return;
    }
    if (!lines.empty() && !text::trim(lines.back().text).empty())
        lines.push_back({"", ""});
    lines.push_back({std::string(INI_EXPERTS_SECTION), ""});
    lines.insert(lines.end(), added.begin(), added.end());
}

// The terminal's own line end throughout, and exactly one at the end of the text.
std::string join_crlf(const std::vector<text::Line>& lines) {
    std::string joined;
    for (const text::Line& line : lines) {
        joined += line.text;
        joined += CRLF;
    }
    while (!joined.empty() && (joined.back() == '\r' || joined.back() == '\n'))
        joined.pop_back();
    return joined + std::string(CRLF);
}

std::string encode_ini(IniForm form, std::string_view body) {
    switch (form) {
        case IniForm::utf16le:
            return text::encode(body, text::Encoding::utf16le);
        case IniForm::utf16be:
            return text::encode(body, text::Encoding::utf16be);
        case IniForm::utf8_mark:
            return std::string(UTF8_MARK) + std::string(body);
        case IniForm::eight_bit:
            break;
    }
    return std::string(body);
}

Result write_failed(const os::Status& status) {
    return {false, "写 common.ini 失败: " + status.message};
}

}  // namespace

std::optional<std::string> resource_ex5() {
    auto bytes = os::read_file(winpath::join(app_dir(), RESOURCE_DIR, EX5_NAME));
    // An empty file is nothing to place: writing it would wipe a good expert.
    if (!bytes || bytes->empty())
        return std::nullopt;
    return bytes;
}

bool deploy_ex5(const std::string& folder) {
    const auto bytes = resource_ex5();
    if (!bytes)
        return false;
    const std::string dir = winpath::join(folder, EXPERTS_DIR);
    if (auto made = os::make_dirs(dir); !made)
        throw IoError(IoAction::create, dir, made);
    const std::string path = winpath::join(dir, EX5_NAME);
    if (auto written = os::write_file_atomic(path, *bytes); !written)
        throw IoError(IoAction::write, path, written);
    return true;
}

bool deploy_ex5_to_terminal(const std::string& folder) {
    if (folder.empty() || !os::is_dir(folder))
        return false;
    return deploy_ex5(folder);
}

Result deploy_ex5_to_installed() {
    const std::string data_dir = find_installed_data_dir();
    if (data_dir.empty())
        return {false, std::string(NO_INSTALLED)};
    if (!deploy_ex5(data_dir))
        return {false, std::string(NO_SHIPPED_EX5)};
    return {true, winpath::join(data_dir, EXPERTS_DIR)};
}

std::map<std::string, std::string> ini_pairs(std::string_view bytes,
                                             const std::vector<std::string_view>& keys) {
    std::map<std::string, std::string> pairs;
    for (const std::string& line : text::line_texts(pairs_text(bytes))) {
        const std::string_view trimmed = text::trim(line);
        const std::size_t eq = trimmed.find('=');
        if (eq == std::string_view::npos)
            continue;
        const std::string_view key = text::trim(trimmed.substr(0, eq));
        if (std::find(keys.begin(), keys.end(), key) == keys.end())
            continue;
        // Values are UTF-8 text: code-page bytes of an 8-bit file do not decode and are
        // skipped, which may bare more white space.
        const std::string decoded =
            text::decode_lenient(trimmed.substr(eq + 1), {.utf16be = false, .utf8_bom = false}).text;
        const std::string_view value = text::trim(decoded);
        if (!value.empty())
            pairs[std::string(key)] = std::string(value);
    }
    return pairs;
}

std::map<std::string, std::string> read_ini_pairs(const std::optional<std::string>& path,
                                                  const std::vector<std::string_view>& keys) {
    if (!path || !os::is_file(*path))
        return {};
    const auto bytes = os::read_file(*path);
    if (!bytes)
        return {};
    return ini_pairs(*bytes, keys);
}

std::optional<std::string> with_allow_list(const std::optional<std::string_view>& existing,
                                           std::string_view value) {
    IniFile ini{IniForm::utf16le, ""};
    if (existing) {
        auto parsed = parse_ini(*existing);
        if (!parsed)
            return std::nullopt;
        ini = std::move(*parsed);
    }
    std::vector<text::Line> lines = text::split_lines(ini.body);
    place_allow_list(lines, value);
    const std::string joined = join_crlf(lines);
    std::string bytes = encode_ini(ini.form, joined);
    // The next reading must see the same encoding and text: with a first line removed,
    // the next one may begin with bytes that read as a mark (or a value may bring a
    // zero byte), and the file would then be taken for another encoding.
    const auto reread = parse_ini(bytes);
    if (!reread || reread->form != ini.form || reread->body != joined)
        return std::nullopt;
    return bytes;
}

Result ensure_webrequest(const std::string& folder, const std::optional<std::string>& source) {
    const std::string target = winpath::join(folder, COMMON_INI);
    const auto from_source = read_ini_pairs(source, {WEBREQUEST_URL_KEY});
    const auto source_url = from_source.find(std::string(WEBREQUEST_URL_KEY));
    const bool sourced = source_url != from_source.end() && names_web_address(source_url->second);
    const std::string value = sourced ? source_url->second : std::string(WEBREQUEST_VALUE);
    const std::string where(sourced ? WHERE_SOURCE : WHERE_BUILTIN);

    const auto present = read_ini_pairs(target, {WEBREQUEST_URL_KEY});
    if (const auto url = present.find(std::string(WEBREQUEST_URL_KEY));
        url != present.end() && names_web_address(url->second)) {
        if (url->second == value)
            return {true, where + "(已是同一串, 未改)"};
        return {true, "已有白名单(与" + where + "不同, 按规矩不动它)"};
    }

    std::optional<std::string> existing;
    if (os::exists(target)) {
        // A file that cannot be read now must not be replaced by one that holds only
        // the allow-list: the terminal's other settings would be lost.
        auto bytes = os::read_file(target);
        if (!bytes)
            return {false, "读 common.ini 失败, 未改动: " + bytes.status().message};
        existing = std::move(*bytes);
    }
    const auto rewritten = with_allow_list(existing, value);
    if (!rewritten)
        return {false, "common.ini 无法按原编码改写, 未改动"};

    if (auto made = os::make_dirs(winpath::join(folder, CONFIG_DIR)); !made)
        return write_failed(made);
    if (auto written = os::write_file_atomic(target, *rewritten); !written)
        return write_failed(written);
    return {true, where + " 白名单已写入"};
}

}  // namespace krv
