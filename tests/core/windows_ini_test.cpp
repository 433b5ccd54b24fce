// The window's rectangle in a terminal's terminal.ini: the eight keys of the window
// section rewritten, every other byte kept, in the file's own encoding.

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "krv_core/base/terminal_files.h"
#include "krv_core/base/winpath.h"
#include "krv_core/os/files.h"
#include "krv_core/records/ledger.h"
#include "krv_core/text/encoding.h"
#include "krv_core/windows/window_ini.h"
#include "tests/support/test_machine.h"

namespace krv {
namespace {

using namespace std::string_literals;

constexpr IniWindowRect RECT{960, 516, 1920, 1032};

std::string utf16(std::string_view text) {
    return text::encode(text, text::Encoding::utf16le);
}
std::string utf8_marked(std::string_view text) {
    return text::encode(text, text::Encoding::utf8_bom);
}

// The section the terminal writes, with the line end given.
std::string window_section(std::string_view eol, int l, int t, int r, int b) {
    std::string s = "[Window]" + std::string(eol);
    auto line = [&](std::string_view key, int v) {
        s += std::string(key) + "=" + std::to_string(v) + std::string(eol);
    };
    line("Left", l);
    line("Top", t);
    line("Right", r);
    line("Bottom", b);
    line("LSave", l);
    line("TSave", t);
    line("RSave", r);
    line("BSave", b);
    s += "Maximized=0" + std::string(eol);
    return s;
}

TEST(WindowIni, EightKeysRewrittenInTheFilesOwnEncodingAndLineEnds) {
    struct Case {
        const char* label;
        std::string before;
        std::string after;
    };
    const std::string head_crlf = "[Common]\r\nLogin=5001\r\n";
    const std::string tail_crlf = "[Charts]\r\nProfileLast=Default\r\n";
    const std::string head_lf = "[Common]\nLogin=5001\n";
    const Case cases[] = {
        {"UTF-16LE with mark, CR LF", utf16(head_crlf + window_section("\r\n", 10, 20, 522, 476) + tail_crlf),
         utf16(head_crlf + window_section("\r\n", 960, 516, 1920, 1032) + tail_crlf)},
        {"UTF-8 with mark, LF", utf8_marked(head_lf + window_section("\n", 10, 20, 522, 476)),
         utf8_marked(head_lf + window_section("\n", 960, 516, 1920, 1032))},
        {"UTF-8 without mark, CR LF, no end at the end", "[Window]\r\nLeft=1\r\nBottom=2",
         "[Window]\r\nLeft=960\r\nBottom=1032"},
        {"negative edges of a window half off the screen", utf16(window_section("\r\n", -8, -8, 1928, 1048)),
         utf16(window_section("\r\n", 960, 516, 1920, 1032))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(with_window_rect(c.before, RECT), c.after);
    }
}

TEST(WindowIni, OnlyExactKeysInsideTheWindowSectionChange) {
    struct Case {
        const char* label;
        std::string before;
        std::string after;
    };
    const Case cases[] = {
        {"indented, blanks around the =", "[Window]\r\n   Left = 5  \r\n\tTop\t=\t6\r\n",
         "[Window]\r\nLeft=960\r\nTop=516\r\n"},
        {"a key in lower case is another key", "[Window]\r\nleft=5\r\nLEFT=5\r\nLeft=5\r\n",
         "[Window]\r\nleft=5\r\nLEFT=5\r\nLeft=960\r\n"},
        {"a header in capitals counts", "[WINDOW]\r\nRight=5\r\n", "[WINDOW]\r\nRight=1920\r\n"},
        {"an indented header counts", "  [window]  \r\nRSave=5\r\n", "  [window]  \r\nRSave=1920\r\n"},
        {"the same keys in other sections stay",
         "Left=1\r\n[Common]\r\nLeft=1\r\n[Window]\r\nLeft=1\r\n[Charts]\r\nLeft=1\r\n",
         "Left=1\r\n[Common]\r\nLeft=1\r\n[Window]\r\nLeft=960\r\n[Charts]\r\nLeft=1\r\n"},
        {"a second window section counts too", "[Window]\r\nTop=1\r\n[Other]\r\n[window]\r\nTSave=1\r\n",
         "[Window]\r\nTop=516\r\n[Other]\r\n[window]\r\nTSave=516\r\n"},
        {"the first = ends the key; an empty value is set too", "[Window]\r\nBottom=1=2\r\nBSave=\r\n",
         "[Window]\r\nBottom=1032\r\nBSave=1032\r\n"},
        {"a key without = and a look-alike key stay", "[Window]\r\nLeft\r\nLeftSave=3\r\nL Save=3\r\n",
         "[Window]\r\nLeft\r\nLeftSave=3\r\nL Save=3\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(with_window_rect(c.before, RECT), c.after);
    }
}

// A file with CR LF lines and one stray LF: the stray LF ends a line of its own, so the
// line after it is neither joined to the rewritten key nor lost with it.
TEST(WindowIni, AStrayLineFeedInACrLfFileLosesNoLine) {
    const std::string before = "[Window]\r\nLeft=5\nTop=6\r\nMaximized=1\rRight=7\r\nBottom=8";
    EXPECT_EQ(with_window_rect(before, RECT),
              "[Window]\r\nLeft=960\nTop=516\r\nMaximized=1\rRight=1920\r\nBottom=1032");
    EXPECT_EQ(with_window_rect(utf16(before), RECT),
              utf16("[Window]\r\nLeft=960\nTop=516\r\nMaximized=1\rRight=1920\r\nBottom=1032"));
}

TEST(WindowIni, NothingToChangeGivesTheSameBytes) {
    const std::string cases[] = {
        utf16("[Common]\r\nLogin=5001\r\nLeft=3\r\n"),  // no window section
        utf16("[Window]\r\nMaximized=0\r\n\r\n"),       // none of the eight keys
        utf8_marked("[Window]\nLeft=960\nTop=516\n"),   // the values are there already
        "",                                             // empty
        utf16(""),                                      // the mark alone
        "\xEF\xBB\xBF",                                 // the UTF-8 mark alone
        "[Window]\r\n" + utf16("x").substr(2),          // a zero byte is still UTF-8
    };
    for (const auto& bytes : cases) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        EXPECT_EQ(with_window_rect(bytes, RECT), bytes);
    }
}

TEST(WindowIni, BytesThatDoNotDecodeAreRefused) {
    const std::string cases[] = {
        "[Window]\r\nLeft=5\r\nName=\xC4\r\n",      // cut UTF-8 sequence (a code page byte)
        "\xFE\xFF\0[\0W"s,                          // big-endian: not a mark this file may have
        utf16("[Window]\r\nLeft=5\r\n") + "\x00"s,  // odd UTF-16 length
        "\xFF\xFE"
        "\x00\xD8"
        "L\0"s,  // lone surrogate
    };
    for (const auto& bytes : cases) {
        SCOPED_TRACE(testing::PrintToString(bytes));
        EXPECT_EQ(with_window_rect(bytes, RECT), std::nullopt);
    }
}

class WindowIniFile : public test::MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        cfg_.term_root = "C:\\Terminals";
    }
    // Terminal 3 lies at the default place <term_root>\MT5-3.
    std::string ini() const { return winpath::join(cfg_.term_root, "MT5-3", TERMINAL_INI); }

    Config cfg_{Config::NoLoad{}};
};

TEST_F(WindowIniFile, WritesTheTerminalsOwnFile) {
    const std::string before = utf16("[Window]\r\nLeft=1\r\nTop=2\r\n");
    machine().write(ini(), before);
    EXPECT_TRUE(save_window_rect_to_ini(cfg_, 3, RECT).ok());
    EXPECT_EQ(machine().read(ini()), utf16("[Window]\r\nLeft=960\r\nTop=516\r\n"));

    // The ledger row's folder wins over the default place.
    Account row;
    row.term_index = 4;
    row.term_dir = "C:\\Users\\user\\AppData\\Roaming\\MetaQuotes\\Terminal\\ABC";
    cfg_.accounts.push_back(row);
    const std::string own = winpath::join(row.term_dir, TERMINAL_INI);
    machine().write(own, before);
    EXPECT_TRUE(save_window_rect_to_ini(cfg_, 4, {1, 2, 3, 4}).ok());
    EXPECT_EQ(machine().read(own), utf16("[Window]\r\nLeft=1\r\nTop=2\r\n"));
    EXPECT_TRUE(save_window_rect_to_ini(cfg_, 4, RECT).ok());
    EXPECT_EQ(machine().read(own), utf16("[Window]\r\nLeft=960\r\nTop=516\r\n"));
}

TEST_F(WindowIniFile, AMissingFileIsNotMade) {
    EXPECT_TRUE(save_window_rect_to_ini(cfg_, 3, RECT).ok());
    EXPECT_FALSE(os::exists(ini()));
    EXPECT_FALSE(os::exists(winpath::parent(ini()))) << "not even its folder";
}

TEST_F(WindowIniFile, ReadOnlyAndUndecodableFilesStayAsTheyWere) {
    const std::string readonly = utf16("[Window]\r\nLeft=1\r\n");
    machine().write(ini(), readonly);
    ASSERT_TRUE(os::set_readonly(ini(), true));
    const os::Status refused = save_window_rect_to_ini(cfg_, 3, RECT);
    EXPECT_EQ(refused.err, os::Err::access_denied) << refused.message;
    EXPECT_EQ(machine().read(ini()), readonly);
    EXPECT_EQ(os::is_readonly(ini()), true);
    ASSERT_TRUE(os::set_readonly(ini(), false));

    const std::string garbage = "[Window]\r\nLeft=1\r\nName=\xC4\xFF\r\n";
    machine().write(ini(), garbage);
    EXPECT_FALSE(save_window_rect_to_ini(cfg_, 3, RECT).ok());
    EXPECT_EQ(machine().read(ini()), garbage);
}

}  // namespace
}  // namespace krv
