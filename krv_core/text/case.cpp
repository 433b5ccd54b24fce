#include "krv_core/text/case.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>

#include "krv_core/text/encoding.h"

namespace krv::text {

namespace {

// A run of capitals that lower-case by adding delta: every code point of the run
// (stride 1) or every second one, starting at first (stride 2, the alternating
// capital/small pairs of the Latin Extended and Cyrillic blocks).
struct CaseRun {
    char32_t first;
    char32_t last;
    int delta;
    int stride;
};

// The simple lower-case mappings of the Unicode character database for Basic Latin,
// Latin-1 Supplement, Latin Extended-A and -B, Greek and Coptic, Cyrillic and its
// supplement, Armenian, Latin Extended Additional, Greek Extended and the full-width
// Latin capitals, sorted by first code point.
constexpr CaseRun CASE_RUNS[] = {
    {0x0041, 0x005A, 32, 1},    {0x00C0, 0x00D6, 32, 1},   {0x00D8, 0x00DE, 32, 1},
    {0x0100, 0x012E, 1, 2},     {0x0132, 0x0136, 1, 2},    {0x0139, 0x0147, 1, 2},
    {0x014A, 0x0176, 1, 2},     {0x0178, 0x0178, -121, 1}, {0x0179, 0x017D, 1, 2},
    {0x0181, 0x0181, 210, 1},   {0x0182, 0x0184, 1, 2},    {0x0186, 0x0186, 206, 1},
    {0x0187, 0x0187, 1, 1},     {0x0189, 0x018A, 205, 1},  {0x018B, 0x018B, 1, 1},
    {0x018E, 0x018E, 79, 1},    {0x018F, 0x018F, 202, 1},  {0x0190, 0x0190, 203, 1},
    {0x0191, 0x0191, 1, 1},     {0x0193, 0x0193, 205, 1},  {0x0194, 0x0194, 207, 1},
    {0x0196, 0x0196, 211, 1},   {0x0197, 0x0197, 209, 1},  {0x0198, 0x0198, 1, 1},
    {0x019C, 0x019C, 211, 1},   {0x019D, 0x019D, 213, 1},  {0x019F, 0x019F, 214, 1},
    {0x01A0, 0x01A4, 1, 2},     {0x01A6, 0x01A6, 218, 1},  {0x01A7, 0x01A7, 1, 1},
    {0x01A9, 0x01A9, 218, 1},   {0x01AC, 0x01AC, 1, 1},    {0x01AE, 0x01AE, 218, 1},
    {0x01AF, 0x01AF, 1, 1},     {0x01B1, 0x01B2, 217, 1},  {0x01B3, 0x01B5, 1, 2},
    {0x01B7, 0x01B7, 219, 1},   {0x01B8, 0x01B8, 1, 1},    {0x01BC, 0x01BC, 1, 1},
    {0x01C4, 0x01C4, 2, 1},     {0x01C5, 0x01C5, 1, 1},    {0x01C7, 0x01C7, 2, 1},
    {0x01C8, 0x01C8, 1, 1},     {0x01CA, 0x01CA, 2, 1},    {0x01CB, 0x01DB, 1, 2},
    {0x01DE, 0x01EE, 1, 2},     {0x01F1, 0x01F1, 2, 1},    {0x01F2, 0x01F4, 1, 2},
    {0x01F6, 0x01F6, -97, 1},   {0x01F7, 0x01F7, -56, 1},  {0x01F8, 0x021E, 1, 2},
    {0x0220, 0x0220, -130, 1},  {0x0222, 0x0232, 1, 2},    {0x023A, 0x023A, 10795, 1},
    {0x023B, 0x023B, 1, 1},     {0x023D, 0x023D, -163, 1}, {0x023E, 0x023E, 10792, 1},
    {0x0241, 0x0241, 1, 1},     {0x0243, 0x0243, -195, 1}, {0x0244, 0x0244, 69, 1},
    {0x0245, 0x0245, 71, 1},    {0x0246, 0x024E, 1, 2},    {0x0370, 0x0372, 1, 2},
    {0x0376, 0x0376, 1, 1},     {0x037F, 0x037F, 116, 1},  {0x0386, 0x0386, 38, 1},
    {0x0388, 0x038A, 37, 1},    {0x038C, 0x038C, 64, 1},   {0x038E, 0x038F, 63, 1},
    {0x0391, 0x03A1, 32, 1},    {0x03A3, 0x03AB, 32, 1},   {0x03CF, 0x03CF, 8, 1},
    {0x03D8, 0x03EE, 1, 2},     {0x03F4, 0x03F4, -60, 1},  {0x03F7, 0x03F7, 1, 1},
    {0x03F9, 0x03F9, -7, 1},    {0x03FA, 0x03FA, 1, 1},    {0x03FD, 0x03FF, -130, 1},
    {0x0400, 0x040F, 80, 1},    {0x0410, 0x042F, 32, 1},   {0x0460, 0x0480, 1, 2},
    {0x048A, 0x04BE, 1, 2},     {0x04C0, 0x04C0, 15, 1},   {0x04C1, 0x04CD, 1, 2},
    {0x04D0, 0x052E, 1, 2},     {0x0531, 0x0556, 48, 1},   {0x1E00, 0x1E94, 1, 2},
    {0x1E9E, 0x1E9E, -7615, 1}, {0x1EA0, 0x1EFE, 1, 2},    {0x1F08, 0x1F0F, -8, 1},
    {0x1F18, 0x1F1D, -8, 1},    {0x1F28, 0x1F2F, -8, 1},   {0x1F38, 0x1F3F, -8, 1},
    {0x1F48, 0x1F4D, -8, 1},    {0x1F59, 0x1F5F, -8, 2},   {0x1F68, 0x1F6F, -8, 1},
    {0x1F88, 0x1F8F, -8, 1},    {0x1F98, 0x1F9F, -8, 1},   {0x1FA8, 0x1FAF, -8, 1},
    {0x1FB8, 0x1FB9, -8, 1},    {0x1FBA, 0x1FBB, -74, 1},  {0x1FBC, 0x1FBC, -9, 1},
    {0x1FC8, 0x1FCB, -86, 1},   {0x1FCC, 0x1FCC, -9, 1},   {0x1FD8, 0x1FD9, -8, 1},
    {0x1FDA, 0x1FDB, -100, 1},  {0x1FE8, 0x1FE9, -8, 1},   {0x1FEA, 0x1FEB, -112, 1},
    {0x1FEC, 0x1FEC, -7, 1},    {0x1FF8, 0x1FF9, -128, 1}, {0x1FFA, 0x1FFB, -126, 1},
    {0x1FFC, 0x1FFC, -9, 1},    {0xFF21, 0xFF3A, 32, 1}};

// Marks and punctuation that may stand inside a word without ending it, for the
// final-sigma rule: apostrophes, periods, colons, spacing accents, modifier letters,
// combining marks and the zero-width format characters.
constexpr std::array<std::pair<char32_t, char32_t>, 17> CASE_IGNORABLE = {{
    {0x0027, 0x0027},
    {0x002E, 0x002E},
    {0x003A, 0x003A},
    {0x005E, 0x005E},
    {0x0060, 0x0060},
    {0x00A8, 0x00A8},
    {0x00AD, 0x00AD},
    {0x00AF, 0x00AF},
    {0x00B4, 0x00B4},
    {0x00B7, 0x00B8},
    {0x02B0, 0x036F},
    {0x0374, 0x0375},
    {0x037A, 0x037A},
    {0x0384, 0x0387},
    {0x0483, 0x0489},
    {0x200B, 0x200F},
    {0x2018, 0x2027},
}};

constexpr char32_t CAPITAL_SIGMA = 0x03A3;
constexpr char32_t SMALL_SIGMA = 0x03C3;
constexpr char32_t FINAL_SIGMA = 0x03C2;
constexpr char32_t CAPITAL_I_WITH_DOT = 0x0130;

bool in_run(const CaseRun& run, char32_t cp) {
    return cp >= run.first && cp <= run.last && (cp - run.first) % static_cast<char32_t>(run.stride) == 0;
}

const CaseRun* run_of(char32_t cp) {
    const auto* after = std::upper_bound(std::begin(CASE_RUNS), std::end(CASE_RUNS), cp,
                                         [](char32_t c, const CaseRun& run) { return c < run.first; });
    if (after == std::begin(CASE_RUNS)) {
        return nullptr;
    }
    const CaseRun* run = std::prev(after);
    return in_run(*run, cp) ? run : nullptr;
}

char32_t simple_lower(char32_t cp) {
    const CaseRun* run = run_of(cp);
    return run ? static_cast<char32_t>(static_cast<int>(cp) + run->delta) : cp;
}

// A letter with a case partner: a capital of the table or the small letter of one.
bool is_cased(char32_t cp) {
    if (cp == CAPITAL_I_WITH_DOT || run_of(cp)) {
        return true;
    }
    return std::any_of(std::begin(CASE_RUNS), std::end(CASE_RUNS), [cp](const CaseRun& run) {
        return in_run(run, static_cast<char32_t>(static_cast<int>(cp) - run.delta));
    });
}

bool is_case_ignorable(char32_t cp) {
    return std::any_of(CASE_IGNORABLE.begin(), CASE_IGNORABLE.end(),
                       [cp](const auto& range) { return cp >= range.first && cp <= range.second; });
}

// Whether the next code point from pos on that is not case-ignorable is a cased letter.
bool cased_follows(std::string_view s, std::size_t pos) {
    while (pos < s.size()) {
        const std::optional<char32_t> cp = next_code_point(s, pos);
        if (!cp || !is_case_ignorable(*cp)) {
            return cp && is_cased(*cp);
        }
    }
    return false;
}

bool is_space(char32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || (cp >= 0x1C && cp <= 0x20) || cp == 0x85 || cp == 0xA0 ||
           cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F ||
           cp == 0x205F || cp == 0x3000;
}

}  // namespace

std::string to_lower(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    // The last code point that was not case-ignorable (0 at the start and after bytes
    // that are not text). A capital sigma after a cased letter, with no cased letter
    // after it, ends a word and takes the final form.
    char32_t before = 0;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const std::size_t start = pos;
        const std::optional<char32_t> cp = next_code_point(utf8, pos);
        if (!cp) {
            out.push_back(utf8[start]);  // not text: kept as it stands
            before = 0;
            continue;
        }
        if (*cp == CAPITAL_SIGMA) {
            const bool final = is_cased(before) && !cased_follows(utf8, pos);
            append_utf8(out, final ? FINAL_SIGMA : SMALL_SIGMA);
        } else if (*cp == CAPITAL_I_WITH_DOT) {
            out.append("i\xCC\x87");  // i and a combining dot above, keeping the dot
        } else {
            append_utf8(out, simple_lower(*cp));
        }
        if (!is_case_ignorable(*cp)) {
            before = *cp;
        }
    }
    return out;
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

bool iequals(std::string_view a, std::string_view b) {
    return to_lower(a) == to_lower(b);
}

bool starts_with_icase(std::string_view s, std::string_view prefix) {
    return std::string_view(to_lower(s)).starts_with(to_lower(prefix));
}

bool ends_with_icase(std::string_view s, std::string_view suffix) {
    return std::string_view(to_lower(s)).ends_with(to_lower(suffix));
}

std::string_view trim(std::string_view s) {
    std::size_t first = s.size();
    std::size_t end = 0;
    std::size_t pos = 0;
    while (pos < s.size()) {
        const std::size_t start = pos;
        const std::optional<char32_t> cp = next_code_point(s, pos);
        if (!cp || !is_space(*cp)) {
            first = std::min(first, start);
            end = pos;
        }
    }
    return first < end ? s.substr(first, end - first) : std::string_view{};
}

}  // namespace krv::text
