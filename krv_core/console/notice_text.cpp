#include "krv_core/console/notice_text.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

#include "krv_core/text/encoding.h"

namespace krv {

const std::string_view NOTICE_FALLBACK =
    "Korvel 观摩账户（客服微信：korvel-kf 观摩密码统一为：KrvWatch888）\n"
    "恒瑞资本|HengruiCapital-Demo|51201876\n"
    "北湾市场|NorthbayMarkets-Demo|83365120\n"
    "金桥国际|GoldbridgeIntl-Server|2210834\n"
    "盛通环球|ShengtongGlobal-Demo|60051977\n"
    "远帆证券|FarsailSecurities-MT5|3500128\n"
    "澄海金融|ChenghaiFinance-Demo|7760218\n"
    "观摩账户由策略自动交易，请勿修改密码或手动下单，以免影响策略运行。\n"
    "如需开通自己的账户或了解策略详情，请添加上方客服微信咨询。\n";

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;
constexpr std::string_view BOM = "\xEF\xBB\xBF";

// The number of bytes of a well-formed sequence that starts with lead, and the range
// its second byte must lie in; zero for a byte that never starts one.
struct Lead {
    int length = 0;
    unsigned char lo = 0x80;
    unsigned char hi = 0xBF;
};

Lead lead_of(unsigned char b) {
    if (b >= 0xC2 && b <= 0xDF)
        return {2};
    if (b == 0xE0)
        return {3, 0xA0, 0xBF};
    if (b == 0xED)
        return {3, 0x80, 0x9F};  // no surrogates
    if (b >= 0xE1 && b <= 0xEF)
        return {3};
    if (b == 0xF0)
        return {4, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3)
        return {4};
    if (b == 0xF4)
        return {4, 0x80, 0x8F};  // nothing above U+10FFFF
    return {};
}

// The white space that is stripped around lines and fields: ASCII's and Unicode's
// spaces, the ideographic space of Chinese texts among them.
bool is_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Every line end: LF, CR (so CR LF as well), the vertical tab and form feed, the file,
// group and record separators, NEL and the Unicode line and paragraph separators.
bool is_line_break(char32_t c) {
    return c == 0x0A || c == 0x0D || c == 0x0B || c == 0x0C || (c >= 0x1C && c <= 0x1E) || c == 0x85 ||
           c == 0x2028 || c == 0x2029;
}

// The text without the white space at both ends. Bytes that are not UTF-8 count as
// ordinary characters.
std::string_view strip(std::string_view s) {
    std::size_t first = s.size();
    std::size_t end = 0;
    for (std::size_t pos = 0; pos < s.size();) {
        const std::size_t at = pos;
        const std::optional<char32_t> cp = text::next_code_point(s, pos);
        if (!cp || !is_space(*cp)) {
            if (first == s.size())
                first = at;
            end = pos;
        }
    }
    return first < end ? s.substr(first, end - first) : std::string_view();
}

std::vector<std::string_view> split(std::string_view s, bool (*is_break)(std::string_view, std::size_t&)) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (std::size_t pos = 0; pos < s.size();) {
        const std::size_t at = pos;
        if (is_break(s, pos)) {
            parts.push_back(s.substr(start, at - start));
            start = pos;
        }
    }
    parts.push_back(s.substr(start));
    return parts;
}

bool line_break_at(std::string_view s, std::size_t& pos) {
    const std::optional<char32_t> cp = text::next_code_point(s, pos);
    return cp && is_line_break(*cp);
}

bool bar_at(std::string_view s, std::size_t& pos) {
    return s[pos++] == '|';
}

void append_escaped(std::string& out, std::string_view s) {
    for (const char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#x27;";
                break;
            default:
                out += c;
        }
    }
}

void append_bold(std::string& out, std::string_view s) {
    out += "<span style=\"font-weight:bold;\">";
    append_escaped(out, s);
    out += "</span>";
}

constexpr std::string_view PARAGRAPH_END = "<br><br>";

}  // namespace

std::string decode_notice_body(std::string_view bytes) {
    if (bytes.substr(0, BOM.size()) == BOM)
        bytes.remove_prefix(BOM.size());
    std::string out;
    out.reserve(bytes.size());
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[pos]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++pos;
            continue;
        }
        const Lead lead = lead_of(b);
        if (lead.length == 0) {
            text::append_utf8(out, REPLACEMENT);
            ++pos;
            continue;
        }
        // The longest start of a well-formed sequence becomes one replacement character;
        // the byte that broke it starts the next sequence.
        int taken = 1;
        while (taken < lead.length && pos + taken < bytes.size()) {
            const auto next = static_cast<unsigned char>(bytes[pos + taken]);
            const unsigned char lo = taken == 1 ? lead.lo : 0x80;
            const unsigned char hi = taken == 1 ? lead.hi : 0xBF;
            if (next < lo || next > hi)
                break;
            ++taken;
        }
        if (taken == lead.length)
            out.append(bytes.substr(pos, taken));
        else
            text::append_utf8(out, REPLACEMENT);
        pos += taken;
    }
    return out;
}

std::string notice_html(std::string_view raw) {
    std::string out = "<div style=\"font-family:'Microsoft YaHei',sans-serif;\">";
    bool titled = false;
    for (const std::string_view untrimmed : split(raw, line_break_at)) {
        const std::string_view line = strip(untrimmed);
        if (line.empty())
            continue;
        if (line.find('|') != std::string_view::npos) {
            std::vector<std::string_view> fields = split(line, bar_at);
            fields.resize(std::max<std::size_t>(fields.size(), 3));
            append_bold(out, strip(fields[0]));
            out += "&nbsp;&nbsp;服务器：";
            append_escaped(out, strip(fields[1]));
            out += "&nbsp;&nbsp;&nbsp;账号：";
            append_escaped(out, strip(fields[2]));
        } else if (!titled) {
            append_bold(out, line);
            titled = true;
        } else {
            append_escaped(out, line);
        }
        out += PARAGRAPH_END;
    }
    out += "</div>";
    return out;
}

}  // namespace krv
