// Config\common.ini: the terminal writes it in UTF-16LE, a hand edit may leave UTF-8
// with or without a mark, or the system's ANSI code page. Reading its pairs never
// fails on what it holds; writing the web allow-list into it moves only the two
// allow-list lines, keeps every other line as it was (its line end aside) and the
// file's mark, and a second run changes nothing.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "krv_core/base/terminal_files.h"
#include "krv_core/base/winpath.h"
#include "krv_core/expert/allow_list_setting.h"
#include "krv_core/expert/placement.h"
#include "krv_core/os/files.h"
#include "krv_core/text/case.h"
#include "krv_core/text/encoding.h"
#include "support/fuzz_check.h"
#include "support/fuzz_machine.h"

namespace {

using krv::fuzz::shown;

constexpr std::string_view TARGET_DIR = "D:\\MT5-1";
constexpr std::string_view NEW_DIR = "D:\\MT5-2";
constexpr std::string_view UTF16LE_MARK = "\xFF\xFE";
constexpr std::string_view UTF16BE_MARK = "\xFE\xFF";
constexpr std::string_view UTF8_MARK = "\xEF\xBB\xBF";
constexpr char16_t MARK_UNIT = 0xFEFF;

const std::vector<std::string_view> ALLOW_LIST_KEYS = {krv::WEBREQUEST_KEY, krv::WEBREQUEST_URL_KEY};

// A line of the file in its own units: bytes, or UTF-16 code units two bytes each, so
// that undecodable content is compared as it stands.
struct RawLine {
    std::u16string units;
    std::string key_text;  // the line as UTF-8, only to tell its key and headers
};

// Splits at CR LF, LF and lone CR, as the core splits lines; no empty last line.
template <typename Unit>
std::vector<std::basic_string<Unit>> split_units(std::basic_string_view<Unit> s) {
    std::vector<std::basic_string<Unit>> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != Unit('\r') && s[i] != Unit('\n'))
            continue;
        lines.emplace_back(s.substr(start, i - start));
        if (s[i] == Unit('\r') && i + 1 < s.size() && s[i + 1] == Unit('\n'))
            ++i;
        start = i + 1;
    }
    if (start < s.size())
        lines.emplace_back(s.substr(start));
    return lines;
}

enum class Form { bytes, utf16le, utf16be };

// The form a rewritten file shows by its mark; a file without one is bytes.
Form form_of(std::string_view bytes) {
    if (bytes.starts_with(UTF16LE_MARK))
        return Form::utf16le;
    if (bytes.starts_with(UTF16BE_MARK))
        return Form::utf16be;
    return Form::bytes;
}

std::u16string utf16_units(std::string_view bytes, bool big_endian) {
    std::u16string units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        units.push_back(static_cast<char16_t>(big_endian ? first << 8 | second : second << 8 | first));
    }
    return units;
}

// The file's lines without its marks, in UTF-16 units when it is UTF-16, else bytes.
std::vector<RawLine> raw_lines(std::string_view bytes, Form form) {
    std::vector<RawLine> lines;
    if (form != Form::bytes) {
        std::u16string units = utf16_units(bytes, form == Form::utf16be);
        units.erase(0, std::min(units.find_first_not_of(MARK_UNIT), units.size()));
        for (auto& line : split_units<char16_t>(units))
            lines.push_back({line, krv::text::utf16_to_utf8(line)});
        return lines;
    }
    while (bytes.starts_with(UTF8_MARK))
        bytes.remove_prefix(UTF8_MARK.size());
    for (auto& line : split_units<char>(bytes))
        lines.push_back({std::u16string(line.begin(), line.end()), line});
    return lines;
}

bool is_allow_list_line(const RawLine& line) {
    const std::string_view trimmed = krv::text::trim(line.key_text);
    const std::string_view key = krv::text::trim(trimmed.substr(0, trimmed.find('=')));
    return std::find(ALLOW_LIST_KEYS.begin(), ALLOW_LIST_KEYS.end(), key) != ALLOW_LIST_KEYS.end();
}

bool is_experts_header(const RawLine& line) {
    return krv::text::iequals(krv::text::trim(line.key_text), krv::INI_EXPERTS_SECTION);
}

// The lines that the allow-list does not own, closing empty lines left out (the file
// is written back ending in exactly one line end).
std::vector<RawLine> kept_lines(std::vector<RawLine> lines) {
    std::erase_if(lines, is_allow_list_line);
    while (!lines.empty() && lines.back().units.empty())
        lines.pop_back();
    return lines;
}

std::string listed(const std::vector<RawLine>& lines) {
    std::string out;
    for (const RawLine& line : lines)
        out += shown(line.key_text) + "\n";
    return out;
}

bool same_lines(const std::vector<RawLine>& a, const std::vector<RawLine>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const RawLine& x, const RawLine& y) { return x.units == y.units; });
}

void check_marks(std::string_view before, std::string_view after) {
    if (before.starts_with(UTF16LE_MARK) || before.starts_with(UTF16BE_MARK)) {
        KRV_FUZZ_CHECK_MSG(after.substr(0, 2) == before.substr(0, 2), "UTF-16 mark lost: " + shown(after));
    } else if (before.starts_with(UTF8_MARK)) {
        KRV_FUZZ_CHECK_MSG(after.starts_with(UTF8_MARK), "UTF-8 mark lost: " + shown(after));
    } else {
        KRV_FUZZ_CHECK_MSG(!after.starts_with(UTF8_MARK), "UTF-8 mark added: " + shown(after));
    }
}

// Every line the allow-list does not own is there afterwards, in its order and with
// its own bytes; only a missing "[Experts]" header (after empty lines) may be added.
void check_kept_lines(std::string_view before, std::string_view after) {
    const Form form = form_of(after);
    // A file without a mark may have been read as UTF-16 only if it is whole units.
    if (form != Form::bytes && form_of(before) == Form::bytes)
        KRV_FUZZ_CHECK_MSG(before.size() % 2 == 0,
                           "an odd-length file was taken for UTF-16: " + shown(before));
    const std::vector<RawLine> old_lines = kept_lines(raw_lines(before, form));
    std::vector<RawLine> new_lines = kept_lines(raw_lines(after, form));

    const bool had_header = std::any_of(old_lines.begin(), old_lines.end(), is_experts_header);
    if (!had_header && !new_lines.empty() && is_experts_header(new_lines.back())) {
        // The closing empty lines of the file now stand before the new section.
        new_lines.pop_back();
        while (!new_lines.empty() && new_lines.back().units.empty())
            new_lines.pop_back();
    }
    KRV_FUZZ_CHECK_MSG(same_lines(old_lines, new_lines),
                       "before\n" + listed(old_lines) + "after\n" + listed(new_lines));
}

std::string common_ini(std::string_view folder) {
    return krv::winpath::join(folder, krv::COMMON_INI);
}

// The allow-list as the pairs reader finds it in the file.
std::map<std::string, std::string> allow_list(const std::string& path) {
    return krv::read_ini_pairs(path, ALLOW_LIST_KEYS);
}

void check_pairs(const std::string& path) {
    for (const auto& [key, value] : allow_list(path)) {
        KRV_FUZZ_CHECK(std::find(ALLOW_LIST_KEYS.begin(), ALLOW_LIST_KEYS.end(), key) !=
                       ALLOW_LIST_KEYS.end());
        KRV_FUZZ_CHECK_MSG(!value.empty() && krv::text::trim(value) == value, shown(value));
    }
}

void check_target(std::string_view bytes) {
    const std::string target = common_ini(TARGET_DIR);
    krv::fuzz::put_file(target, bytes);
    check_pairs(target);

    const krv::Result first = krv::ensure_webrequest(std::string(TARGET_DIR), std::nullopt);
    const std::string after = krv::fuzz::file_bytes(target);
    if (!first.ok) {
        KRV_FUZZ_CHECK_MSG(after == bytes, "a refused rewrite changed the file: " + first.message);
        return;
    }
    if (after != bytes) {
        check_marks(bytes, after);
        check_kept_lines(bytes, after);
    }
    const auto pairs = allow_list(target);
    KRV_FUZZ_CHECK_MSG(pairs.contains(std::string(krv::WEBREQUEST_URL_KEY)), shown(after));

    const krv::Result second = krv::ensure_webrequest(std::string(TARGET_DIR), std::nullopt);
    const std::string again = krv::fuzz::file_bytes(target);
    KRV_FUZZ_CHECK_MSG(second.ok && again == after,
                       second.message + ": " + shown(after) + " then " + shown(again));
}

// A new terminal's common.ini takes the source's allow-list, or the built-in one.
void check_source(std::string_view bytes) {
    const std::string source = common_ini("D:\\source");
    krv::fuzz::put_file(source, bytes);
    const std::string created = common_ini(NEW_DIR);
    static_cast<void>(krv::os::remove_file(created));

    const krv::Result made = krv::ensure_webrequest(std::string(NEW_DIR), source);
    KRV_FUZZ_CHECK_MSG(made.ok, made.message);
    const std::string written = krv::fuzz::file_bytes(created);
    KRV_FUZZ_CHECK_MSG(written.starts_with(UTF16LE_MARK), shown(written));
    const auto pairs = allow_list(created);
    const auto from_source = allow_list(source);
    const auto url = pairs.find(std::string(krv::WEBREQUEST_URL_KEY));
    const auto source_url = from_source.find(std::string(krv::WEBREQUEST_URL_KEY));
    KRV_FUZZ_CHECK_MSG(
        url != pairs.end() && (url->second == krv::WEBREQUEST_VALUE ||
                               (source_url != from_source.end() && url->second == source_url->second)),
        shown(written));
    const auto flag = pairs.find(std::string(krv::WEBREQUEST_KEY));
    KRV_FUZZ_CHECK_MSG(flag != pairs.end() && flag->second == "1", shown(written));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static_cast<void>(krv::fuzz::machine());
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    check_target(bytes);
    check_source(bytes);
    return 0;
}
