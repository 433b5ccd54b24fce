// The notice board's text: the rich text of the three kinds of line, escaping, the
// decoding of the server's body and the built-in notice.

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "krv_core/console/notice_text.h"
#include "krv_core/text/encoding.h"

namespace krv {
namespace {

constexpr std::string_view DIV_OPEN = "<div style=\"font-family:'Microsoft YaHei',sans-serif;\">";
constexpr std::string_view DIV_CLOSE = "</div>";

// The rich text of the notice without the surrounding div.
std::string body_of(std::string_view raw) {
    const std::string html = notice_html(raw);
    EXPECT_EQ(html.substr(0, DIV_OPEN.size()), DIV_OPEN);
    EXPECT_EQ(html.substr(html.size() - DIV_CLOSE.size()), DIV_CLOSE);
    return html.substr(DIV_OPEN.size(), html.size() - DIV_OPEN.size() - DIV_CLOSE.size());
}

std::string bold(std::string_view s) {
    return "<span style=\"font-weight:bold;\">" + std::string(s) + "</span>";
}

std::string account(std::string_view name, std::string_view server, std::string_view number) {
    return bold(name) + "&nbsp;&nbsp;服务器：" + std::string(server) + "&nbsp;&nbsp;&nbsp;账号：" +
           std::string(number) + "<br><br>";
}

TEST(NoticeTextHtml, TitleAccountsAndParagraphs) {
    const std::string raw =
        "客服微信 kf01 密码 abc\n甲|Alpha-Demo|1001\n乙|Beta-Live|2002\n请勿下单\n最后一行";
    EXPECT_EQ(body_of(raw), bold("客服微信 kf01 密码 abc") + "<br><br>" +
                                account("甲", "Alpha-Demo", "1001") + account("乙", "Beta-Live", "2002") +
                                "请勿下单<br><br>最后一行<br><br>");
}

TEST(NoticeTextHtml, AccountFieldsMissingExtraOrPadded) {
    struct Case {
        const char* line;
        std::string html;
    };
    const Case cases[] = {
        {"A|B", account("A", "B", "")},
        {"A", bold("A") + "<br><br>"},  // no bar: the title
        {"|", account("", "", "")},
        {"A||9", account("A", "", "9")},
        {"A|B|C|D|E", account("A", "B", "C")},
        {"  A  |\tB\t|  C  ", account("A", "B", "C")},
        {"\u3000甲\u3000|服务器\u3000|\u00a0123", account("甲", "服务器", "123")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(body_of(c.line), c.html) << c.line;
}

TEST(NoticeTextHtml, MarkupAndQuotesShowLiterally) {
    EXPECT_EQ(body_of("<b>粗</b> & \"q\" 'a'"),
              bold("&lt;b&gt;粗&lt;/b&gt; &amp; &quot;q&quot; &#x27;a&#x27;") + "<br><br>");
    EXPECT_EQ(body_of("<i>x</i>|<script>|a&b"), account("&lt;i&gt;x&lt;/i&gt;", "&lt;script&gt;", "a&amp;b"));
    // An entity in the text is not taken as one either.
    EXPECT_EQ(body_of("标题\n&nbsp;"), bold("标题") + "<br><br>&amp;nbsp;<br><br>");
}

TEST(NoticeTextHtml, OnlyTheFirstLineWithoutBarIsTheTitle) {
    // Only account lines: no title at all.
    EXPECT_EQ(body_of("A|1|2\nB|3|4"), account("A", "1", "2") + account("B", "3", "4"));
    // Account lines first: the first later line without a bar is the title.
    EXPECT_EQ(body_of("A|1|2\n标题\n段落"), account("A", "1", "2") + bold("标题") + "<br><br>段落<br><br>");
    // Only one title, however many lines follow.
    EXPECT_EQ(body_of("一\n二\n三"), bold("一") + "<br><br>二<br><br>三<br><br>");
}

TEST(NoticeTextHtml, BlankLinesAndSpacesVanish) {
    const std::string expected = bold("标题") + "<br><br>" + account("A", "S", "1") + "段 落<br><br>";
    const char* variants[] = {
        "标题\nA|S|1\n段 落",
        "\n\n  标题  \n\n\t\nA|S|1\n   \n段 落   \n\n",
        "标题\r\nA|S|1\r\n\r\n段 落\r\n",
        "标题\rA|S|1\r段 落",
        "\u3000标题\u3000\u2028A|S|1\u2029\x0b\x0c段 落\u0085",
    };
    for (const char* raw : variants)
        EXPECT_EQ(body_of(raw), expected) << raw;
}

TEST(NoticeTextHtml, EmptyAndBlankTextGiveAnEmptyBoard) {
    for (const char* raw : {"", "\n", "  \r\n\t \n\u3000"})
        EXPECT_EQ(body_of(raw), "") << raw;
}

TEST(NoticeTextBody, InvalidSequencesBecomeReplacementCharacters) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    const std::string r = "\xEF\xBF\xBD";  // U+FFFD
    const Case cases[] = {
        {"", ""},
        {"plain 中文", "plain 中文"},
        {"a\xFF"
         "b",
         "a" + r + "b"},
        {"\x80\x80", r + r},  // lone continuation bytes: one each
        {"\xE4\xB8"
         "x",
         r + "x"},        // a cut sequence: one for the whole start
        {"\xE4\xB8", r},  // cut at the end
        {"\xF0\x9F\x98"
         "\xE4\xB8\xAD",
         r + "中"},                            // cut four-byte start, then a good one
        {"\xC0\xAF", r + r},                   // overlong: neither byte starts anything
        {"\xED\xA0\x80", r + r + r},           // a surrogate
        {"\xF4\x90\x80\x80", r + r + r + r},   // above U+10FFFF
        {"\xEF\xBB\xBF标题", "标题"},          // the byte-order mark goes
        {"x\xEF\xBB\xBFy", "x\xEF\xBB\xBFy"},  // only a leading one
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        const std::string text = decode_notice_body(c.bytes);
        EXPECT_EQ(text, c.text) << c.bytes;
        EXPECT_TRUE(text::is_valid_utf8(text)) << c.bytes;
    }
}

TEST(NoticeTextBody, ReplacementsSitWhereTheBadBytesWere) {
    const std::string raw = "标题\xFF\n甲|S\xFE|1";
    EXPECT_EQ(body_of(decode_notice_body(raw)),
              bold("标题\xEF\xBF\xBD") + "<br><br>" + account("甲", "S\xEF\xBF\xBD", "1"));
}

TEST(NoticeTextFallback, TitleSixAccountsAndTwoClosingLines) {
    std::string_view rest = NOTICE_FALLBACK;
    std::vector<std::string> lines;
    while (!rest.empty()) {
        const std::size_t nl = rest.find('\n');
        lines.emplace_back(rest.substr(0, nl));
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    }
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0].find('|'), std::string::npos);
    EXPECT_NE(lines[0].find("密码"), std::string::npos);
    for (int i = 1; i <= 6; ++i) {
        const std::string& l = lines[i];
        ASSERT_EQ(std::count(l.begin(), l.end(), '|'), 2) << l;
        const std::string number = l.substr(l.rfind('|') + 1);
        EXPECT_FALSE(number.empty());
        EXPECT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << l;
    }
    for (int i = 7; i <= 8; ++i)
        EXPECT_EQ(lines[i].find('|'), std::string::npos) << lines[i];
    EXPECT_TRUE(text::is_valid_utf8(NOTICE_FALLBACK));

    // Rendered: the title in bold once, six accounts, two paragraphs.
    const std::string html = notice_html(NOTICE_FALLBACK);
    EXPECT_EQ(html.find(bold(lines[0])), DIV_OPEN.size());
    std::size_t bolds = 0;
    for (std::size_t at = html.find("font-weight:bold"); at != std::string::npos;
         at = html.find("font-weight:bold", at + 1))
        ++bolds;
    EXPECT_EQ(bolds, 7u);
    EXPECT_NE(html.find(lines[8] + "<br><br></div>"), std::string::npos);
}

}  // namespace
}  // namespace krv
