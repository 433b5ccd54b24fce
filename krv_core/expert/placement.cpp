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
#include "krv_core/text/lines.h"

namespace krv {

namespace {

constexpr std::string_view UTF16LE_MARK = "\xFF\xFE";
constexpr std::string_view BOM_CHAR = "\xEF\xBB\xBF";  // U+FEFF in UTF-8
constexpr std::string_view CRLF = "\r\n";
// A zero byte this early means UTF-16LE even without a mark.
constexpr std::size_t UTF16_SNIFF_BYTES = 64;

constexpr std::string_view NO_INSTALLED = "未识别到本机 MT5 安装版";
constexpr std::string_view NO_SHIPPED_EX5 = "未找到内嵌的Korvel ex5";

struct IniText {
    std::string text;  // without leading marks
    bool utf16 = false;
};

// common.ini as the terminal writes it (UTF-16LE, with or without its mark) or as a
// hand edit leaves it (UTF-8); what does not decode is dropped.
IniText decode_ini(std::string_view bytes) {
    IniText ini;
    ini.utf16 = bytes.starts_with(UTF16LE_MARK) ||
                bytes.substr(0, UTF16_SNIFF_BYTES).find('\0') != std::string_view::npos;
    const text::DecodeRules rules{.utf16be = false, .utf8_bom = false};
    ini.text = ini.utf16 && !bytes.starts_with(UTF16LE_MARK)
                   ? text::decode_lenient(std::string(UTF16LE_MARK) + std::string(bytes), rules).text
                   : text::decode_lenient(bytes, rules).text;
    std::size_t marks = 0;
    while (std::string_view(ini.text).substr(marks).starts_with(BOM_CHAR))
        marks += BOM_CHAR.size();
    ini.text.erase(0, marks);
    return ini;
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

// Moves both allow-list keys to the end of "[Experts]" (made when missing). Lines
// keep their own endings; the new ones end in CR LF.
void place_allow_list(std::vector<text::Line>& lines, const std::string& value) {
    std::erase_if(lines, is_allow_list_line);
    const std::vector<text::Line> added = {
        {std::string(WEBREQUEST_KEY) + "=1", std::string(CRLF)},
        {std::string(WEBREQUEST_URL_KEY) + "=" + value, std::string(CRLF)}};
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
        lines.push_back({"", std::string(CRLF)});
    lines.push_back({std::string(INI_EXPERTS_SECTION), std::string(CRLF)});
    lines.insert(lines.end(), added.begin(), added.end());
}

// The lines joined, ending in exactly one CR LF.
std::string ini_text(std::vector<text::Line>& lines) {
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].eol.empty())
            lines[i].eol = CRLF;
    }
    std::string joined = text::join_lines(lines);
    while (!joined.empty() && (joined.back() == '\r' || joined.back() == '\n'))
        joined.pop_back();
    return joined + std::string(CRLF);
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
        throw IoError("cannot create", dir, made);
    const std::string path = winpath::join(dir, EX5_NAME);
    if (auto written = os::write_file_atomic(path, *bytes); !written)
        throw IoError("cannot write", path, written);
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

std::map<std::string, std::string> read_ini_pairs(const std::optional<std::string>& path,
                                                  const std::vector<std::string_view>& keys) {
    std::map<std::string, std::string> pairs;
    if (!path || !os::is_file(*path))
        return pairs;
    const auto bytes = os::read_file(*path);
    if (!bytes)
        return pairs;
    for (const std::string& line : text::line_texts(decode_ini(*bytes).text)) {
        const std::string_view trimmed = text::trim(line);
        const std::size_t eq = trimmed.find('=');
        if (eq == std::string_view::npos)
            continue;
        const std::string_view key = text::trim(trimmed.substr(0, eq));
        const std::string_view value = text::trim(trimmed.substr(eq + 1));
        if (!value.empty() && std::find(keys.begin(), keys.end(), key) != keys.end())
            pairs[std::string(key)] = std::string(value);
    }
    return pairs;
}

Result ensure_webrequest(const std::string& folder, const std::optional<std::string>& source) {
    const std::string target = winpath::join(folder, COMMON_INI);
    const auto from_source = read_ini_pairs(source, {WEBREQUEST_URL_KEY});
    const auto source_url = from_source.find(std::string(WEBREQUEST_URL_KEY));
    const bool sourced = source_url != from_source.end();
    const std::string value = sourced ? source_url->second : std::string(WEBREQUEST_VALUE);
    const std::string where(sourced ? WHERE_SOURCE : WHERE_BUILTIN);

    const auto present = read_ini_pairs(target, {WEBREQUEST_URL_KEY});
    if (const auto url = present.find(std::string(WEBREQUEST_URL_KEY)); url != present.end()) {
        if (url->second == value)
            return {true, where + "(已是同一串, 未改)"};
        return {true, "已有白名单(与" + where + "不同, 按规矩不动它)"};
    }

    std::vector<text::Line> lines;
    bool utf16 = true;
    if (os::exists(target)) {
        // A file that cannot be read now must not be replaced by one that holds only
        // the allow-list: the terminal's other settings would be lost.
        const auto bytes = os::read_file(target);
        if (!bytes)
            return {false, "读 common.ini 失败, 未改动: " + bytes.status().message};
        IniText ini = decode_ini(*bytes);
        utf16 = ini.utf16;
        lines = text::split_lines(ini.text);
    }
    place_allow_list(lines, value);
    const std::string joined = ini_text(lines);
    const std::string bytes = text::encode(joined, utf16 ? text::Encoding::utf16le : text::Encoding::utf8);

    if (auto made = os::make_dirs(winpath::join(folder, CONFIG_DIR)); !made)
        return write_failed(made);
    if (auto written = os::write_file_atomic(target, bytes); !written)
        return write_failed(written);
    return {true, where + " 白名单已写入"};
}

}  // namespace krv
