#include "krv_core/text/encoding.h"

namespace krv::text {

namespace {

constexpr std::string_view MARK_UTF8 = "\xEF\xBB\xBF";
constexpr std::string_view MARK_UTF16LE = "\xFF\xFE";
constexpr std::string_view MARK_UTF16BE = "\xFE\xFF";

bool is_high_surrogate(char32_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool is_low_surrogate(char32_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

std::string_view mark(Encoding encoding) {
    switch (encoding) {
        case Encoding::utf8_bom:
            return MARK_UTF8;
        case Encoding::utf16le:
            return MARK_UTF16LE;
        case Encoding::utf16be:
            return MARK_UTF16BE;
        case Encoding::utf8:
            break;
    }
    return {};
}

// The encoding a reader with these rules applies to the bytes.
Encoding chosen(std::string_view bytes, DecodeRules rules) {
    const Encoding found = detect(bytes);
    if ((found == Encoding::utf16be && !rules.utf16be) || (found == Encoding::utf8_bom && !rules.utf8_bom)) {
        return Encoding::utf8;
    }
    return found;
}

// UTF-8 to UTF-8, keeping only what decodes; false when strict and something did not.
bool append_utf8_text(std::string& out, std::string_view bytes, bool strict) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const std::size_t start = pos;
        if (!next_code_point(bytes, pos)) {
            if (strict) {
                return false;
            }
            continue;
        }
        out.append(bytes.substr(start, pos - start));
    }
    return true;
}

// UTF-16 code units to UTF-8; false when strict and a lone surrogate was met.
template <typename UnitAt>
bool append_utf16_units(std::string& out, std::size_t units, UnitAt unit, bool strict) {
    for (std::size_t i = 0; i < units; ++i) {
        const char32_t u = unit(i);
        if (is_high_surrogate(u) && i + 1 < units && is_low_surrogate(unit(i + 1))) {
            append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (unit(i + 1) - 0xDC00));
            ++i;
        } else if (is_high_surrogate(u) || is_low_surrogate(u)) {
            if (strict) {
                return false;
            }
        } else {
            append_utf8(out, u);
        }
    }
    return true;
}

// UTF-16 bytes in either order to UTF-8; false when strict and something did not decode.
bool append_utf16_text(std::string& out, std::string_view bytes, bool big_endian, bool strict) {
    if (bytes.size() % 2 != 0 && strict) {
        return false;
    }
    auto unit = [&](std::size_t i) {
        const auto first = static_cast<unsigned char>(bytes[2 * i]);
        const auto second = static_cast<unsigned char>(bytes[2 * i + 1]);
        return big_endian ? static_cast<char32_t>(first << 8 | second)
                          : static_cast<char32_t>(second << 8 | first);
    };
    return append_utf16_units(out, bytes.size() / 2, unit, strict);
}

std::optional<Decoded> decode_bytes(std::string_view bytes, DecodeRules rules, bool strict) {
    Decoded result;
    result.encoding = chosen(bytes, rules);
    const std::string_view body = bytes.substr(mark(result.encoding).size());
    result.text.reserve(body.size());
    const bool ok = result.encoding == Encoding::utf16le || result.encoding == Encoding::utf16be
                        ? append_utf16_text(result.text, body, result.encoding == Encoding::utf16be, strict)
                        : append_utf8_text(result.text, body, strict);
    if (!ok) {
        return std::nullopt;
    }
    return result;
}

void append_unit(std::string& out, char16_t unit, bool big_endian) {
    const auto high = static_cast<char>(unit >> 8);
    const auto low = static_cast<char>(unit & 0xFF);
    out.push_back(big_endian ? high : low);
    out.push_back(big_endian ? low : high);
}

}  // namespace

std::optional<char32_t> next_code_point(std::string_view utf8, std::size_t& pos) {
    const auto lead = static_cast<unsigned char>(utf8[pos]);
    ++pos;
    if (lead < 0x80) {
        return lead;
    }
    // The length of the sequence and the range its second byte must fall in; the
    // narrowed ranges keep out overlong forms, surrogates and values above U+10FFFF.
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return std::nullopt;
    }
    const std::size_t start = pos - 1;
    if (start + length > utf8.size()) {
        return std::nullopt;
    }
    char32_t cp = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(utf8[start + i]);
        const bool in_range = i == 1 ? byte >= low && byte <= high : byte >= 0x80 && byte <= 0xBF;
        if (!in_range) {
            return std::nullopt;
        }
        cp = cp << 6 | (byte & 0x3F);
    }
    pos = start + length;
    return cp;
}

void append_utf8(std::string& out, char32_t cp) {
    auto byte = [](char32_t v) { return static_cast<char>(v); };
    if (cp < 0x80) {
        out.push_back(byte(cp));
    } else if (cp < 0x800) {
        out.push_back(byte(0xC0 | cp >> 6));
        out.push_back(byte(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(byte(0xE0 | cp >> 12));
        out.push_back(byte(0x80 | (cp >> 6 & 0x3F)));
        out.push_back(byte(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(byte(0xF0 | cp >> 18));
        out.push_back(byte(0x80 | (cp >> 12 & 0x3F)));
        out.push_back(byte(0x80 | (cp >> 6 & 0x3F)));
        out.push_back(byte(0x80 | (cp & 0x3F)));
    }
}

Encoding detect(std::string_view bytes) {
    if (bytes.starts_with(MARK_UTF16LE)) {
        return Encoding::utf16le;
    }
    if (bytes.starts_with(MARK_UTF16BE)) {
        return Encoding::utf16be;
    }
    if (bytes.starts_with(MARK_UTF8)) {
        return Encoding::utf8_bom;
    }
    return Encoding::utf8;
}

std::optional<Decoded> decode_strict(std::string_view bytes, DecodeRules rules) {
    return decode_bytes(bytes, rules, true);
}

Decoded decode_lenient(std::string_view bytes, DecodeRules rules) {
    return *decode_bytes(bytes, rules, false);
}

std::string encode(std::string_view utf8, Encoding encoding) {
    std::string out(mark(encoding));
    if (encoding == Encoding::utf8 || encoding == Encoding::utf8_bom) {
        append_utf8_text(out, utf8, false);
        return out;
    }
    const bool big_endian = encoding == Encoding::utf16be;
    for (const char16_t unit : utf8_to_utf16(utf8)) {
        append_unit(out, unit, big_endian);
    }
    return out;
}

std::u16string utf8_to_utf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const std::optional<char32_t> cp = next_code_point(utf8, pos);
        if (!cp) {
            continue;
        }
        if (*cp < 0x10000) {
            out.push_back(static_cast<char16_t>(*cp));
        } else {
            out.push_back(static_cast<char16_t>(0xD800 + ((*cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((*cp - 0x10000) & 0x3FF)));
        }
    }
    return out;
}

std::string utf16_to_utf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    append_utf16_units(
        out, utf16.size(), [&](std::size_t i) { return char32_t{utf16[i]}; }, false);
    return out;
}

bool is_valid_utf8(std::string_view bytes) {
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        if (!next_code_point(bytes, pos)) {
            return false;
        }
    }
    return true;
}

}  // namespace krv::text
