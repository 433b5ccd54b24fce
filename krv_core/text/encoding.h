#pragma once
// The encodings of the terminal's text files: UTF-16LE with the mark FF FE, UTF-16BE
// with FE FF, and UTF-8 with or without EF BB BF. Decoded text is always UTF-8.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace krv::text {

enum class Encoding {
    utf8,      // no mark
    utf8_bom,  // EF BB BF
    utf16le,   // FF FE
    utf16be,   // FE FF
};

struct Decoded {
    std::string text;  // UTF-8, without the byte-order mark
    Encoding encoding = Encoding::utf8;
};

// Which encoding the leading bytes announce; plain UTF-8 without a mark.
Encoding detect(std::string_view bytes);

// Only the marks that a given reader honours: FF FE (and FE FF when both_utf16_orders)
// select UTF-16; everything else is UTF-8, an EF BB BF mark included.
struct DecodeRules {
    bool utf16be = true;   // honour FE FF
    bool utf8_bom = true;  // strip EF BB BF and report Encoding::utf8_bom
};

// Fails on any byte sequence that does not decode (a lone surrogate, a cut sequence,
// an odd UTF-16 length).
std::optional<Decoded> decode_strict(std::string_view bytes, DecodeRules rules = {});

// Drops what does not decode.
Decoded decode_lenient(std::string_view bytes, DecodeRules rules = {});

// Encodes UTF-8 text, mark included; invalid UTF-8 input bytes are dropped.
std::string encode(std::string_view utf8, Encoding encoding);

// UTF-8 <-> UTF-16 code units, for the Win32 side and for counting.
std::u16string utf8_to_utf16(std::string_view utf8);
std::string utf16_to_utf8(std::u16string_view utf16);

// True when the bytes are well-formed UTF-8.
bool is_valid_utf8(std::string_view bytes);

// The code point that starts at pos, with pos moved past it; absent, with pos moved one
// byte on, when the bytes there are not well-formed UTF-8.
std::optional<char32_t> next_code_point(std::string_view utf8, std::size_t& pos);

// Appends the UTF-8 form of a code point (a Unicode scalar value).
void append_utf8(std::string& out, char32_t cp);

}  // namespace krv::text
