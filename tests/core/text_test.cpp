// Encodings, lower-casing, trimming, lines and number texts: the small helpers every
// reader and writer of terminal files and every figure on screen goes through.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "krv_core/text/case.h"
#include "krv_core/text/encoding.h"
#include "krv_core/text/lines.h"
#include "krv_core/text/numbers.h"

namespace krv::text {
namespace {

// Takes ints so that zero bytes and bytes above 0x7F can be listed plainly; a string built from a
// literal would stop at its first NUL. The cast keeps one byte, so each value belongs in 0 to 255.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (const int v : values) {
        out.push_back(static_cast<char>(v));
    }
    return out;
}

// ---- Encodings ---------------------------------------------------------------------

struct DecodeCase {
    const char* label;
    // The raw bytes as a file would hold them, mark included.
    std::string input;
    Encoding encoding;
    // The expected UTF-8 text with the leading mark removed; line endings stay as they were.
    std::string text;
};

// On well-formed input detect, decode_strict and decode_lenient must agree, so each row runs
// through all three. In the first row 2D 4E reads low byte first as 0x4E2D, which is 中. In the
// pair rows the units D83D and DE00 combine into the one character U+1F600.
TEST(Encoding, MarksSelectTheEncodingAndAreNotPartOfTheText) {
    const DecodeCase cases[] = {
        {"utf16le", bytes({0xFF, 0xFE, 'A', 0, 0x2D, 0x4E, '\r', 0, '\n', 0}), Encoding::utf16le, "A中\r\n"},
        {"utf16be", bytes({0xFE, 0xFF, 0, 'A', 0x4E, 0x2D}), Encoding::utf16be, "A中"},
        {"utf16le pair", bytes({0xFF, 0xFE, 0x3D, 0xD8, 0x00, 0xDE}), Encoding::utf16le, "😀"},
        {"utf16be pair", bytes({0xFE, 0xFF, 0xD8, 0x3D, 0xDE, 0x00}), Encoding::utf16be, "😀"},
        {"mark only", bytes({0xFF, 0xFE}), Encoding::utf16le, ""},
        {"utf8 mark", "\xEF\xBB\xBFLogin=5", Encoding::utf8_bom, "Login=5"},
        {"plain utf8", "Server=客户-Demo", Encoding::utf8, "Server=客户-Demo"},
        {"empty", "", Encoding::utf8, ""},
        // A second mark inside the text is a character, not a mark.
        {"inner mark", bytes({0xFF, 0xFE, 0xFF, 0xFE, 'x', 0}), Encoding::utf16le, "\xEF\xBB\xBFx"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(detect(c.input), c.encoding);
        const std::optional<Decoded> strict = decode_strict(c.input);
        // ASSERT, because the next lines dereference the optional. It leaves the whole test, so
        // the rows after a failing one are not run.
        ASSERT_TRUE(strict.has_value());
        EXPECT_EQ(strict->text, c.text);
        EXPECT_EQ(strict->encoding, c.encoding);
        const Decoded lenient = decode_lenient(c.input);
        EXPECT_EQ(lenient.text, c.text);
        EXPECT_EQ(lenient.encoding, c.encoding);
    }
}

TEST(Encoding, ReaderRulesDecideWhichMarksCount) {
    const DecodeRules le_only{.utf16be = false, .utf8_bom = true};
    const std::string big_endian = bytes({0xFE, 0xFF, 0, 'A'});
    // FE FF is not a mark for this reader, and the bytes are no UTF-8 either.
    EXPECT_FALSE(decode_strict(big_endian, le_only).has_value());
    // Without a mark the bytes are read as UTF-8. FE and FF can't occur there and are dropped,
    // while NUL is an ordinary character and stays in front of the A.
    const Decoded lenient = decode_lenient(big_endian, le_only);
    EXPECT_EQ(lenient.encoding, Encoding::utf8);
    // The explicit length keeps the leading NUL; the literal alone would make an empty string.
    EXPECT_EQ(lenient.text, std::string("\0A", 2));

    const DecodeRules no_utf8_mark{.utf16be = true, .utf8_bom = false};
    // EF BB BF is also the valid UTF-8 form of U+FEFF, so a reader that doesn't count it as a mark
    // still decodes strictly and keeps it as the first character.
    const std::optional<Decoded> kept = decode_strict("\xEF\xBB\xBFx", no_utf8_mark);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(kept->encoding, Encoding::utf8);
    EXPECT_EQ(kept->text, "\xEF\xBB\xBFx");
    // FF FE stays UTF-16 whatever the rules say.
    EXPECT_EQ(decode_lenient(bytes({0xFF, 0xFE, 'y', 0}), no_utf8_mark).text, "y");
}

struct BrokenCase {
    const char* label;
    std::string input;
    std::string lenient_text;  // what is left once the undecodable parts are dropped
};

// One broken part makes the strict result empty, while the lenient one loses that part alone and
// resumes at the next readable character. In E4 B8 x the lead byte asks for two continuation bytes
// and finds one, so both bytes go and x stays. In the row with a high surrogate before a letter,
// the unit after the surrogate must not be swallowed with it: c survives.
TEST(Encoding, StrictRejectsWhatLenientDrops) {
    // The last row splits its literal because a hex escape takes in every hex digit that follows,
    // and A is one.
    const BrokenCase cases[] = {
        {"odd utf16 length", bytes({0xFF, 0xFE, 'a', 0, 'b'}), "a"},
        {"lone high surrogate at end", bytes({0xFF, 0xFE, 'a', 0, 0x3D, 0xD8}), "a"},
        {"lone low surrogate", bytes({0xFF, 0xFE, 0x00, 0xDE, 'b', 0}), "b"},
        {"high surrogate before a letter", bytes({0xFE, 0xFF, 0xD8, 0x3D, 0, 'c'}), "c"},
        {"cut utf8 sequence", "ab\xE4\xB8", "ab"},
        {"cut sequence before ascii", "\xE4\xB8x", "x"},
        {"lone continuation byte", "a\x80z", "az"},
        {"overlong slash", "\xC0\xAF/", "/"},
        {"overlong three bytes", "\xE0\x80\xAFq", "q"},
        {"encoded surrogate", "\xED\xA0\x80ok", "ok"},
        {"above U+10FFFF", "\xF4\x90\x80\x80ok", "ok"},
        {"invalid lead byte", "\xFFok", "ok"},
        {"mark then garbage",
         "\xEF\xBB\xBF\xFE"
         "A",
         "A"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(decode_strict(c.input).has_value());
        EXPECT_EQ(decode_lenient(c.input).text, c.lenient_text);
    }
}

// The long valid string strings together code points at the edges of the allowed ranges: U+007F,
// U+0080, U+07FF, U+0800, U+D7FF, U+E000, U+10000 and U+10FFFF. A bound that is off by one at any
// of them fails the whole string. The rejected sequences lie just outside such edges.
TEST(Encoding, UTF8ValidityFollowsTheStandardBoundaries) {
    EXPECT_TRUE(is_valid_utf8(""));
    EXPECT_TRUE(is_valid_utf8(
        "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\xF0\x90\x80\x80\xF4\x8F\xBF\xBF"));
    EXPECT_FALSE(is_valid_utf8("\xC1\xBF"));          // overlong two bytes
    EXPECT_FALSE(is_valid_utf8("\xF0\x8F\xBF\xBF"));  // overlong four bytes
    EXPECT_FALSE(is_valid_utf8("\xED\xBF\xBF"));      // low surrogate
    EXPECT_FALSE(is_valid_utf8("\xF5\x80\x80\x80"));  // no such lead byte
}

TEST(Encoding, EncodeWritesTheMarkAndDecodesBackToTheSameText) {
    // Mixes characters of one, three and four UTF-8 bytes; the emoji needs two UTF-16 units.
    const std::string text = "[Common]\r\nLogin=5012345\r\nServer=客户-Demo 😀\r\n";
    const std::pair<Encoding, std::string> marks[] = {
        {Encoding::utf8, ""},
        {Encoding::utf8_bom, "\xEF\xBB\xBF"},
        {Encoding::utf16le, bytes({0xFF, 0xFE})},
        {Encoding::utf16be, bytes({0xFE, 0xFF})},
    };
    for (const auto& [encoding, mark] : marks) {
        SCOPED_TRACE(static_cast<int>(encoding));
        const std::string encoded = encode(text, encoding);
        // For plain UTF-8 the mark is empty and this holds for any output, so that row rests on
        // the round trip below.
        EXPECT_TRUE(encoded.starts_with(mark));
        const std::optional<Decoded> back = decode_strict(encoded);
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->text, text);
        EXPECT_EQ(back->encoding, encoding);
    }
    // Fixed bytes are compared as well, since a mistake shared by encode and decode, such as
    // swapped surrogates, would still survive the round trip.
    EXPECT_EQ(encode("A中😀", Encoding::utf16le),
              bytes({0xFF, 0xFE, 'A', 0, 0x2D, 0x4E, 0x3D, 0xD8, 0x00, 0xDE}));
    EXPECT_EQ(encode("A中", Encoding::utf16be), bytes({0xFE, 0xFF, 0, 'A', 0x4E, 0x2D}));
}

TEST(Encoding, EncodeDropsBytesThatAreNotUTF8) {
    // The literal is split before b, which the hex escape would otherwise take as a digit. Both
    // the stray FF and the cut sequence at the end vanish.
    EXPECT_EQ(encode("a\xFF"
                     "b\xE4\xB8",
                     Encoding::utf8),
              "ab");
    // The mark is written even though part of the text is dropped.
    EXPECT_EQ(encode("a\x80", Encoding::utf16le), bytes({0xFF, 0xFE, 'a', 0}));
}

TEST(Encoding, UTF16UnitsForTheWideApi) {
    const std::string path = "D:\\MT5-1\\客户😀";
    const std::u16string wide = utf8_to_utf16(path);
    EXPECT_EQ(wide, u"D:\\MT5-1\\客户😀");
    // Nine units for the ASCII part, two for 客户 and two for the emoji make 13; no mark is added in
    // front.
    EXPECT_EQ(wide.size(), 13u);  // the emoji takes a surrogate pair
    EXPECT_EQ(utf16_to_utf8(wide), path);
    // Lone surrogates have no UTF-8 form and are dropped.
    const char16_t broken[] = {u'a', 0xD800, u'b', 0xDC00};
    // The array has no terminating zero, so the view needs its length.
    EXPECT_EQ(utf16_to_utf8(std::u16string_view(broken, 4)), "ab");
    EXPECT_EQ(utf8_to_utf16("x\xC0y"), u"xy");
}

// ---- Lower-casing and trimming -----------------------------------------------------

TEST(Case, LowerCasesTheLettersOfEachSupportedScript) {
    // Lower-casing can change the length in bytes: Ⱥ grows from two to three, ẞ shrinks from three
    // to two, and İ becomes i plus a two-byte mark. Offsets into the original text therefore don't
    // carry over to the result.
    const std::pair<const char*, const char*> cases[] = {
        {"D:\\MT5-3\\Terminal64.EXE", "d:\\mt5-3\\terminal64.exe"},
        {"ÀÉÎÕÜ Ý Þ", "àéîõü ý þ"},
        {"× ß ÿ µ", "× ß ÿ µ"},      // no capitals among them
        {"ĀĞŁŒŽ Ÿ", "āğłœž ÿ"},      // Latin Extended-A, Ÿ leaves its block
        {"ƁƆǄǅǇ Ș Ⱥ", "ɓɔǆǆǉ ș ⱥ"},  // Latin Extended-B, including jumps far away
        {"ẠẾỲ ẞ", "ạếỳ ß"},          // Vietnamese letters, capital sharp s
        {"ΑΘΗΝΑ Ά Ώ ϴ", "αθηνα ά ώ θ"},
        {"ἈᾈῸ", "ἀᾀὸ"},  // polytonic Greek
        {"МОСКВА Ёж Ѣ Ԁ", "москва ёж ѣ ԁ"},
        {"ԱԲԳ", "աբգ"},
        {"ＭＴ５－ＡＢＣ", "ｍｔ５－ａｂｃ"},
        {"客户终端 KorvelMT5多开管理器 😀", "客户终端 korvelmt5多开管理器 😀"},
        {"Ⅻ Ⓐ", "Ⅻ Ⓐ"},                    // outside the supported blocks: unchanged
        {"İstanbul", "i\xCC\x87stanbul"},  // the dot stays as a combining mark
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(to_lower(input), expected) << input;
    }
}

// A sigma becomes ς when a letter stands before it and none follows in the same word; apostrophes
// and combining marks are skipped in both searches. For Α'Σ the look back passes the apostrophe
// and finds Α, and nothing follows, so the result is ς. For ΑΣ'Α the look ahead passes the
// apostrophe and finds a letter, so it stays σ.
TEST(Case, CapitalSigmaTakesTheFinalFormAtTheEndOfAWord) {
    const std::pair<const char*, const char*> cases[] = {
        {"ΟΔΟΣ ΑΘΗΝΑΣ", "οδος αθηνας"},
        {"ΣΑ", "σα"},                  // starts a word
        {"Σ", "σ"},                    // stands alone
        {"ΑΣΑ", "ασα"},                // inside a word
        {"ΑΣ.", "ας."},                // before punctuation that ends the word
        {"ΑΣ'Α", "ασ'α"},              // an apostrophe does not end the word
        {"Α'Σ", "α'ς"},                // nor separate the sigma from its letter
        {"1Σ", "1σ"},                  // a digit is no letter
        {"ΑΣ\xCC\x81", "ας\xCC\x81"},  // a combining accent after it changes nothing
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(to_lower(input), expected) << input;
    }
}

TEST(Case, BytesThatAreNotTextAreKept) {
    // Unlike the lenient decoder, to_lower passes undecodable bytes through and still lowers the
    // letters around them. The literals are split because B and b are hex digits.
    EXPECT_EQ(to_lower("A\xFF"
                       "B\xE4"),
              "a\xFF"
              "b\xE4");
}

TEST(Case, ComparisonsIgnoreLetterCase) {
    // Only A to Z change here; Ä and Ω keep their case, unlike in to_lower.
    EXPECT_EQ(ascii_lower("ÄBC-Ω"), "Äbc-Ω");
    EXPECT_TRUE(iequals("D:\\MT5-3", "d:\\mt5-3"));
    EXPECT_TRUE(iequals("ПАПКА", "папка"));
    // Equal up to the end of the shorter text is not enough.
    EXPECT_FALSE(iequals("MT5-3", "MT5-30"));
    EXPECT_TRUE(starts_with_icase("C:\\Program Files\\MetaTrader 5", "c:\\program files"));
    // A text shorter than the prefix can't start with it, even though it matches as far as it
    // goes.
    EXPECT_FALSE(starts_with_icase("C:\\Prog", "c:\\program files"));
    EXPECT_TRUE(ends_with_icase("20240101.LOG", ".log"));
    // Here the suffix is longer than the text, which must give false and not read before its
    // start.
    EXPECT_FALSE(ends_with_icase("log", ".log"));
    EXPECT_TRUE(starts_with_icase("ＡＢ", "ａ"));
}

TEST(Case, TrimRemovesAsciiAndUnicodeSpaceOnly) {
    // Pairs of std::string, not of literals, because the NUL row needs an explicit length. Spaces
    // inside the text stay, and an undecodable byte ends the trimming like any other non-space.
    const std::pair<std::string, std::string> cases[] = {
        {"  Login = 5  ", "Login = 5"},
        {"\t\r\n\v\fx\r\n", "x"},
        {"\xE3\x80\x80客户\xC2\xA0", "客户"},  // ideographic space, no-break space
        {"\xE2\x80\x83x\xE2\x80\xAF", "x"},    // em space, narrow no-break space
        {"   ", ""},
        {"", ""},
        {"\xEF\xBB\xBFx", "\xEF\xBB\xBFx"},              // a byte-order mark is not space
        {std::string("x\0", 2), std::string("x\0", 2)},  // nor is NUL
        {" \xFF ", "\xFF"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(trim(input), expected) << input;
    }
}

// ---- Lines -------------------------------------------------------------------------

TEST(Lines, SplitAndJoinGiveBackTheSameBytes) {
    // Splitting must lose nothing, whichever endings are mixed, so each line has to carry its own
    // ending.
    const std::string texts[] = {
        "",
        "one line without ending",
        "[Common]\r\nLogin=1\r\n",
        "a\nb",
        "a\rb\r",
        "\r\n\r\n",
        "mixed\r\nunix\nmac\rlast",
        "a\r\r\nb",
        "\n\r",
    };
    for (const auto& text : texts) {
        EXPECT_EQ(join_lines(split_lines(text)), text) << text;
    }
}

TEST(Lines, EachLineKeepsItsOwnEnding) {
    // The first CR is followed by another CR and ends "a" alone; the second joins the LF into one
    // ending of an empty line. LF followed by CR is two endings, which leaves an empty line
    // between b and c.
    const std::vector<Line> lines = split_lines("a\r\r\nb\n\rc");
    // The loop indexes the expected rows by line number, so a wrong count must stop the test
    // first.
    ASSERT_EQ(lines.size(), 5u);
    const std::pair<const char*, const char*> expected[] = {
        {"a", "\r"}, {"", "\r\n"}, {"b", "\n"}, {"", "\r"}, {"c", ""}};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].text, expected[i].first) << i;
        EXPECT_EQ(lines[i].eol, expected[i].second) << i;
    }
    EXPECT_TRUE(split_lines("").empty());
    EXPECT_EQ(split_lines("x\r\n").size(), 1u);  // no empty last line
    // The blank line counts because it has an ending of its own; nothing is added after that
    // ending.
    EXPECT_EQ(line_texts("Login=1\r\nServer=Demo\r\n\r\n"),
              (std::vector<std::string>{"Login=1", "Server=Demo", ""}));
}

// ---- Number texts ------------------------------------------------------------------

struct MoneyCase {
    double value;
    // Sign::always puts a plus before whatever has no minus, zero, nan and inf included;
    // Sign::negative_only writes no plus.
    Sign sign;
    const char* expected;
};

TEST(Numbers, MoneyHasTwoCorrectlyRoundedDecimalsAndThousandsCommas) {
    // Rounding comes before grouping: 999.995 first becomes 1000.00 and only then gets its comma.
    // 0.125 lies exactly between 0.12 and 0.13 and takes the even 2, while 0.375 takes the even 8.
    // The double nearest to 2.675 is slightly below it, hence 2.67.
    const MoneyCase cases[] = {
        {1234567.891, Sign::always, "+1,234,567.89"},
        {-0.5, Sign::always, "-0.50"},
        {0.0, Sign::always, "+0.00"},
        {10000.5, Sign::always, "+10,000.50"},
        {-1234.5, Sign::always, "-1,234.50"},
        {12345.6, Sign::negative_only, "12,345.60"},
        {-7.25, Sign::negative_only, "-7.25"},
        {100.0, Sign::negative_only, "100.00"},
        {1000.0, Sign::negative_only, "1,000.00"},
        {-100000.0, Sign::negative_only, "-100,000.00"},
        // Exact binary ties go to even; other values round by their true binary value.
        {0.125, Sign::always, "+0.12"},
        {0.375, Sign::always, "+0.38"},
        {2.675, Sign::negative_only, "2.67"},
        {1.005, Sign::negative_only, "1.00"},
        // A carry can open a new group of thousands.
        {999.995, Sign::always, "+1,000.00"},
        {999999.996, Sign::negative_only, "1,000,000.00"},
        // What rounds to zero from below keeps its minus, as does negative zero.
        {-0.004, Sign::always, "-0.00"},
        {-0.004, Sign::negative_only, "-0.00"},
        {-0.0, Sign::always, "-0.00"},
        {0.004, Sign::always, "+0.00"},
        {std::numeric_limits<double>::quiet_NaN(), Sign::always, "+nan"},
        {std::numeric_limits<double>::quiet_NaN(), Sign::negative_only, "nan"},
        {std::numeric_limits<double>::infinity(), Sign::always, "+inf"},
        {std::numeric_limits<double>::infinity(), Sign::negative_only, "inf"},
        {-std::numeric_limits<double>::infinity(), Sign::always, "-inf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_money(c.value, c.sign), c.expected) << c.value;
    }
}

TEST(Numbers, MoneyOfTheLargestDoubleIsWrittenInFull) {
    const std::string text = format_money(-DBL_MAX, Sign::always);
    std::string digits;
    for (const char c : text) {
        if (c != ',') {
            digits.push_back(c);
        }
    }
    // With the commas taken out, both formatters must agree on every digit.
    EXPECT_EQ(digits, format_fixed2(-DBL_MAX));
    // The largest double is about 1.8e308, which has 309 digits before the point.
    EXPECT_EQ(digits.size(), 1 + 309 + 3u);  // sign, every integer digit, ".00"
    // A comma before every group of three integer digits.
    const std::size_t point = text.find('.');
    // Each step goes back over three digits and their comma. With the sign, 309 digits and 102
    // commas the point is at index 412, so i runs from 412 down to 8 and the last comma checked is
    // at index 4. Going on to i = 4 would compare the sign with a comma.
    for (std::size_t i = point; i > 4; i -= 4) {
        EXPECT_EQ(text[i - 4], ',') << i;
    }
}

TEST(Numbers, FixedTwoDecimalsWithoutSeparators) {
    const std::pair<double, const char*> cases[] = {
        {1234.5, "1234.50"},
        {-7.255, "-7.25"},
        {0.125, "0.12"},
        {1e6, "1000000.00"},
        {5000.1, "5000.10"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(format_fixed2(value), expected) << value;
    }
}

TEST(Numbers, ShortestFormReadsBackAndAlwaysHasAFraction) {
    // Whole numbers get ".0", and no exponent is used however large or small the value is. The sum
    // 0.1 + 0.2 is not the double nearest to 0.3, so it takes 17 digits to read back.
    const std::pair<double, const char*> cases[] = {
        {300.0, "300.0"},
        {0.2, "0.2"},
        {10.0, "10.0"},
        {12.0, "12.0"},
        {123.456, "123.456"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e16, "10000000000000000.0"},
        {1e-7, "0.0000001"},
        {-0.0, "-0.0"},
        {-2.5, "-2.5"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(format_shortest(value), expected) << value;
    }
    // Values where a lost digit shows: 299.99999999999994 is the double just below 300, and 5e-324
    // and DBL_MAX are the smallest and largest positive ones.
    for (const double value : {0.2, 0.1 + 0.2, 1.0 / 3.0, 299.99999999999994, 5e-324, DBL_MAX, -1e-300}) {
        const std::optional<double> back = parse_number(format_shortest(value));
        ASSERT_TRUE(back.has_value()) << value;
        // Compares the bits, so the value read back has to be the very same double, with no
        // tolerance.
        EXPECT_EQ(std::memcmp(&*back, &value, sizeof value), 0) << format_shortest(value);
    }
}

TEST(Numbers, ParseNumberReadsDecimalTextOnly) {
    // Digits are needed on just one side of the point, and surrounding space is dropped as in
    // trim. "-.5e3" is -0.5 times 1000. A zero stays zero under any exponent, and 4.9e-324 rounds
    // to the same smallest double that 5e-324 names.
    const std::pair<const char*, double> valid[] = {
        {"1", 1.0},
        {" +1.5 ", 1.5},
        {"-.5e3", -500.0},
        {"5.", 5.0},
        {"1E-5", 1e-5},
        {"00012", 12.0},
        {"10000.5", 10000.5},
        {"5000.10", 5000.1},
        {"\t\r\n7\r\n", 7.0},
        {"\xE3\x80\x80 3.5 \xC2\xA0", 3.5},
        {"\xEF\xBC\x91\xEF\xBC\x92.\xEF\xBC\x95", 12.5},  // full-width digits
        {"0e99999", 0.0},
        {"4.9e-324", 5e-324},
    };
    for (const auto& [text, expected] : valid) {
        const std::optional<double> value = parse_number(text);
        ASSERT_TRUE(value.has_value()) << text;
        EXPECT_EQ(*value, expected) << text;
    }
    // Not everything the formatters write can be read back: "nan", "inf" and money texts with
    // thousands commas are refused.
    const char* invalid[] = {
        "",
        " ",
        "+",
        "-",
        ".",
        "1e",
        "e1",
        ".e1",
        "1e+",
        "1,000",
        "1,234.50",
        "1_000",
        "inf",
        "-inf",
        "nan",
        "Infinity",
        "0x10",
        "1 2",
        "--1",
        "+-1",
        "1.5.",
        "1e1.5",
        "1.0abc",
        "\xD9\xA3",  // an Arabic-Indic digit
        "\xEF\xBC\x8D"
        "1",  // full-width minus
    };
    for (const char* text : invalid) {
        EXPECT_FALSE(parse_number(text).has_value()) << text;
    }
}

TEST(Numbers, ParseNumberBeyondTheDoubleRangeSaturatesWithItsSign) {
    const double inf = std::numeric_limits<double>::infinity();
    // Out of range is still a value, infinity or zero, not an empty result. The longest exponents
    // here don't fit a 64-bit integer, so they must not wrap round while being read.
    const std::pair<const char*, double> cases[] = {
        {"1e400", inf},  {"-1e400", -inf},  {"123456789e99999999999999999999", inf},
        {"1e-400", 0.0}, {"-1e-400", -0.0}, {"0.0001e-99999999999999999999", 0.0},
        {"-0.00", -0.0},
    };
    for (const auto& [text, expected] : cases) {
        const std::optional<double> value = parse_number(text);
        ASSERT_TRUE(value.has_value()) << text;
        EXPECT_EQ(*value, expected) << text;
        // -0.0 equals 0.0, so the comparison above can't notice a lost minus.
        EXPECT_EQ(std::signbit(*value), std::signbit(expected)) << text;
    }
}

TEST(Numbers, ParseIntReadsAWholeDecimalNumber) {
    // The smallest value has a magnitude one above the largest, so reading the digits as a
    // positive number and negating afterwards would overflow on it.
    const std::pair<const char*, long long> valid[] = {
        {"5", 5},
        {" -5 ", -5},
        {"+5", 5},
        {"007", 7},
        {"\xEF\xBC\x91\xEF\xBC\x92", 12},
        {"\xE3\x80\x80"
         "1\xE3\x80\x80",
         1},
        {"9223372036854775807", std::numeric_limits<long long>::max()},
        {"-9223372036854775808", std::numeric_limits<long long>::min()},
    };
    for (const auto& [text, expected] : valid) {
        // An empty optional never equals a number, so a refused text fails here without a separate
        // check.
        EXPECT_EQ(parse_int(text), expected) << text;
    }
    // Numbers outside the long long range are refused, where parse_number would saturate. "1.0"
    // and "1e3" are refused too, although their values are whole.
    const char* invalid[] = {
        "",    "-",   "+",   "1.0", "1e3",     "9223372036854775808", "-9223372036854775809", "1_0",
        "4 2", "0x1", "two", "+-1", "\xD9\xA3"};
    for (const char* text : invalid) {
        EXPECT_FALSE(parse_int(text).has_value()) << text;
    }
}

}  // namespace
}  // namespace krv::text
