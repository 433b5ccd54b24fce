// The text helpers every reader of terminal files goes through: decoding in each
// encoding a file may come in, the choice of an INI file without a mark between UTF-16LE
// and 8-bit text, line splitting that must give a file back byte for byte, and the
// locale-free lower-casing and trimming of keys.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "krv_core/text/case.h"
#include "krv_core/text/encoding.h"
#include "krv_core/text/ini_encoding.h"
#include "krv_core/text/lines.h"
#include "support/fuzz_check.h"

namespace {

using krv::fuzz::shown;
namespace text = krv::text;

constexpr std::string_view BOM_CHAR = "\xEF\xBB\xBF";

// Every combination of the marks a reader may honour.
constexpr text::DecodeRules RULES[] = {
    {.utf16be = true, .utf8_bom = true},
    {.utf16be = false, .utf8_bom = true},
    {.utf16be = true, .utf8_bom = false},
    {.utf16be = false, .utf8_bom = false},
};

constexpr text::Encoding ENCODINGS[] = {text::Encoding::utf8, text::Encoding::utf8_bom,
                                        text::Encoding::utf16le, text::Encoding::utf16be};

void check_decoding(std::string_view bytes) {
    for (const text::DecodeRules& rules : RULES) {
        const text::Decoded lenient = text::decode_lenient(bytes, rules);
        KRV_FUZZ_CHECK_MSG(text::is_valid_utf8(lenient.text), shown(lenient.text));
        const auto strict = text::decode_strict(bytes, rules);
        if (!strict)
            continue;
        KRV_FUZZ_CHECK_MSG(strict->text == lenient.text && strict->encoding == lenient.encoding,
                           shown(strict->text) + " strict, " + shown(lenient.text) + " lenient");
        // A file read without loss is written back exactly as it was.
        const std::string again = text::encode(strict->text, strict->encoding);
        KRV_FUZZ_CHECK_MSG(again == bytes, shown(again));
    }
}

// Text encoded in any encoding decodes to itself in that encoding; only plain UTF-8
// cannot carry a text that itself begins with a mark.
void check_encoding(const std::string& utf8) {
    for (const text::Encoding encoding : ENCODINGS) {
        if (encoding == text::Encoding::utf8 && utf8.starts_with(BOM_CHAR))
            continue;
        const std::string bytes = text::encode(utf8, encoding);
        const auto back = text::decode_strict(bytes);
        KRV_FUZZ_CHECK_MSG(back && back->text == utf8 && back->encoding == encoding,
                           shown(utf8) + " encoded as " + shown(bytes));
    }
    const std::u16string units = text::utf8_to_utf16(utf8);
    KRV_FUZZ_CHECK_MSG(text::utf16_to_utf8(units) == utf8, shown(utf8));
}

// Walking code points one at a time keeps exactly what the lenient decoder keeps.
void check_code_points(std::string_view bytes) {
    std::string walked;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t before = pos;
        const auto cp = text::next_code_point(bytes, pos);
        KRV_FUZZ_CHECK(pos > before && pos <= bytes.size());
        if (cp)
            text::append_utf8(walked, *cp);
    }
    if (text::detect(bytes) == text::Encoding::utf8) {
        const text::Decoded lenient = text::decode_lenient(bytes, {.utf16be = false, .utf8_bom = false});
        KRV_FUZZ_CHECK_MSG(walked == lenient.text,
                           shown(walked) + " walked, " + shown(lenient.text) + " decoded");
    }
    KRV_FUZZ_CHECK_MSG(text::is_valid_utf8(bytes) == (walked == bytes), shown(walked));
}

// An INI file without a mark is taken for UTF-16LE only when it is one without loss:
// written back with the mark it becomes the same bytes after it, and its text has the
// form of an INI file.
void check_unmarked_ini(std::string_view bytes) {
    const auto utf16 = text::unmarked_utf16le_ini(bytes);
    if (!utf16)
        return;
    KRV_FUZZ_CHECK_MSG(bytes.find('\0') != std::string_view::npos && text::is_valid_utf8(*utf16) &&
                           utf16->find('\0') == std::string::npos &&
                           utf16->find_first_of("[=") != std::string::npos,
                       shown(bytes));
    const std::string again = text::encode(*utf16, text::Encoding::utf16le);
    KRV_FUZZ_CHECK_MSG(again == "\xFF\xFE" + std::string(bytes),
                       shown(*utf16) + " written as " + shown(again));
}

void check_lines(std::string_view bytes) {
    const auto lines = text::split_lines(bytes);
    KRV_FUZZ_CHECK(text::join_lines(lines) == bytes);
    for (const auto& line : lines)
        KRV_FUZZ_CHECK_MSG(line.text.find_first_of("\r\n") == std::string::npos, shown(line.text));
    KRV_FUZZ_CHECK(text::line_texts(bytes).size() == lines.size());
}

void check_case(const std::string& utf8) {
    const std::string lower = text::to_lower(utf8);
    KRV_FUZZ_CHECK_MSG(text::is_valid_utf8(lower), shown(lower));
    KRV_FUZZ_CHECK_MSG(text::to_lower(lower) == lower, shown(lower));
    KRV_FUZZ_CHECK(text::iequals(utf8, lower));
    const std::string_view trimmed = text::trim(utf8);
    KRV_FUZZ_CHECK_MSG(text::trim(trimmed) == trimmed, shown(trimmed));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    check_decoding(bytes);
    check_code_points(bytes);
    check_unmarked_ini(bytes);
    check_lines(bytes);
    const std::string utf8 = text::decode_lenient(bytes).text;
    check_encoding(utf8);
    check_case(utf8);
    return 0;
}
