#include "krv_core/expert/chart_experts.h"

#include <gtest/gtest.h>

#include "krv_core/base/terminal_files.h"
#include "krv_core/base/winpath.h"
#include "krv_core/expert/chart_experts_testing.h"
#include "krv_core/os/files.h"
#include "krv_core/os/io_error.h"
#include "krv_core/os/system.h"
#include "krv_core/records/ledger.h"
#include "krv_core/text/encoding.h"
#include "tests/core/discovery_fixture.h"
#include "tests/core/result_compare.h"

namespace krv {
namespace {

constexpr const char* CHARTS1 = "D:\\MT5-1\\MQL5\\Profiles\\Charts";
constexpr const char* EXPERTS1 = "D:\\MT5-1\\MQL5\\Experts";
constexpr const char* FILES1 = "D:\\MT5-1\\MQL5\\Files";

// A chart file as the terminal writes it, with the expert block in the middle.
std::string chart_text(std::string_view expert, std::string_view symbol = "EURUSD") {
    std::string e(expert);
    return "<chart>\r\nid=133\r\nsymbol=" + std::string(symbol) +
           "\r\nperiod_type=0\r\n\r\n<expert>\r\nname=" + e + "\r\npath=Experts\\" + e +
           ".ex5\r\nexpertmode=5\r\n<inputs>\r\nLots=0.01\r\n</inputs>\r\n</"
           "expert>\r\n\r\n<window>\r\nheight=100\r\n"
           "</window>\r\n</chart>\r\n";
}

std::string utf16(std::string_view text) {
    return text::encode(text, text::Encoding::utf16le);
}

TEST(ChartEaName, FirstBlockWithANameDecides) {
    const struct {
        const char* what;
        const char* text;
        const char* name;
    } cases[] = {
        {"plain block", "<expert>\r\nname=Alpha\r\npath=Experts\\Alpha.ex5", "Alpha"},
        {"surrounding spaces trimmed", "<expert>\r\nname=  Alpha Beta \r\n", "Alpha Beta"},
        {"blank lines before the name", "<expert>\r\n\r\n\t\r\nname=Alpha", "Alpha"},
        {"name at the end of the text", "<expert>\nname=Alpha", "Alpha"},
        {"only spaces is no expert", "<expert>\r\nname=   \r\n<expert>\r\nname=Beta\r\n", ""},
        {"an empty name is passed over", "<expert>\r\nname=\r\n<expert>\r\nname=Beta\r\n", "Beta"},
        {"another line between", "<expert>\r\nid=1\r\nname=Alpha\r\n", ""},
        {"no marker", "name=Alpha\r\n", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chart_ea_name(c.text), c.name) << c.what;
}

TEST(SwitchChartEa, ReplacesCompleteBlocksOnlyAndLiterally) {
    const struct {
        const char* what;
        std::string text;
        std::optional<std::string> switched;
    } cases[] = {
        {"every complete block",
         "<expert>\r\nname=A\r\npath=Experts\\A.ex5\r\nx\r\n<expert>\r\nname=\r\n\r\npath=\r\n",
         "<expert>\r\nname=N$1\\0\r\npath=Experts\\N$1\\0.ex5\r\nx\r\n<expert>\r\nname=N$1\\0\r\n\r\n"
         "path=Experts\\N$1\\0.ex5\r\n"},
        {"a block without path line is left alone",
         "<expert>\r\nname=A\r\nexpertmode=1\r\n<expert>\r\nname=B\r\npath=Experts\\B.ex5",
         "<expert>\r\nname=A\r\nexpertmode=1\r\n<expert>\r\nname=N$1\\0\r\npath=Experts\\N$1\\0.ex5"},
        {"no complete block", "<expert>\r\nname=A\r\nexpertmode=1\r\n", std::nullopt},
        {"path on the name line is no path line", "<expert>\r\nname=A path=x\r\n", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(switch_chart_ea(c.text, "N$1\\0"), c.switched) << c.what;
}

class ChartsTest : public test::DiscoveryTest {
protected:
    void chart(const std::string& rel, std::string_view bytes) {
        machine().write(winpath::join(CHARTS1, rel), bytes);
    }

    // Status files are judged at this fixed time, so their ages are exact.
    static constexpr double NOW = 1'800'000'000.0;
    void stamp(const std::string& path, double age) { ASSERT_TRUE(os::set_mtime(path, NOW - age)); }

    Config cfg{Config::NoLoad{}};  // no rows: terminal n lives in D:\MT5-n
};

TEST_F(ChartsTest, SwitchRewritesUtf16ChartsWithExactlyOneMark) {
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"one mark", utf16(chart_text("Alpha"))},
        {"a doubled mark", "\xFF\xFE" + utf16(chart_text("Alpha"))},
    };
    for (const auto& c : cases) {
        chart("Default\\chart01.chr", c.bytes);
        EXPECT_EQ(set_chart_ea(cfg, 1, "Beta"), (Result{true, "已设置 1 个图表为 Beta（重启终端后生效）"}))
            << c.what;
        EXPECT_EQ(machine().read(winpath::join(CHARTS1, "Default\\chart01.chr")), utf16(chart_text("Beta")))
            << c.what;
    }
}

TEST_F(ChartsTest, SwitchKeepsUtf8ChartsInUtf8) {
    const struct {
        const char* what;
        std::string prefix;
    } cases[] = {{"no mark", ""}, {"UTF-8 mark kept", "\xEF\xBB\xBF"}};
    for (const auto& c : cases) {
        chart("Default\\chart01.chr", c.prefix + chart_text("Alpha"));
        EXPECT_TRUE(set_chart_ea(cfg, 1, "策略Beta").ok) << c.what;
        EXPECT_EQ(machine().read(winpath::join(CHARTS1, "Default\\chart01.chr")),
                  c.prefix + chart_text("策略Beta"))
            << c.what;
    }
}

TEST_F(ChartsTest, SwitchCountsChartsInEveryProfileAndAnyCase) {
    chart("Default\\chart01.chr", utf16(chart_text("Alpha")));
    chart("Gold\\CHART02.CHR", chart_text("Gamma"));
    chart("Gold\\notes.txt", chart_text("Gamma"));
    chart("Gold\\Deep\\chart03.chr", utf16("<chart>\r\nsymbol=X\r\n</chart>\r\n"));  // no expert block
    EXPECT_EQ(set_chart_ea(cfg, 1, "Beta"), (Result{true, "已设置 2 个图表为 Beta（重启终端后生效）"}));
    EXPECT_EQ(machine().read(winpath::join(CHARTS1, "Gold\\CHART02.CHR")), chart_text("Beta"));
    EXPECT_EQ(machine().read(winpath::join(CHARTS1, "Gold\\notes.txt")), chart_text("Gamma"));
}

TEST_F(ChartsTest, SwitchFailures) {
    EXPECT_EQ(set_chart_ea(cfg, 1, "Beta"), (Result{false, "该终端无 Charts 目录"}));

    const std::string incomplete =
        utf16("<chart>\r\n<expert>\r\nname=Alpha\r\nexpertmode=1\r\n</expert>\r\n");
    chart("Default\\chart01.chr", incomplete);
    EXPECT_EQ(set_chart_ea(cfg, 1, "Beta"), (Result{false, "未找到可切换的图表(<expert> 段)"}));
    EXPECT_EQ(machine().read(winpath::join(CHARTS1, "Default\\chart01.chr")), incomplete);
}

TEST_F(ChartsTest, SwitchStopsAtAChartThatCannotBeWritten) {
    // The folder's own files come before its subfolders.
    chart("chart01.chr", chart_text("Alpha"));
    chart("Locked\\chart02.chr", chart_text("Alpha"));
    ASSERT_TRUE(os::set_readonly(winpath::join(CHARTS1, "Locked\\chart02.chr"), true));
    EXPECT_THROW(static_cast<void>(set_chart_ea(cfg, 1, "Beta")), IoError);
    EXPECT_EQ(machine().read(winpath::join(CHARTS1, "chart01.chr")), chart_text("Beta"));
    EXPECT_EQ(machine().read(winpath::join(CHARTS1, "Locked\\chart02.chr")), chart_text("Alpha"));
    ASSERT_TRUE(os::set_readonly(winpath::join(CHARTS1, "Locked\\chart02.chr"), false));
}

TEST_F(ChartsTest, NamesFollowTheWalkOrderOnceEach) {
    EXPECT_TRUE(read_ea_names(cfg, 1).empty());
    chart("zeta.chr", utf16(chart_text("Alpha")));
    chart("Sub\\a.chr", chart_text("Beta"));
    chart("Sub\\b.chr", chart_text("Alpha"));
    chart("Sub\\blank.chr", "<expert>\r\nname=   \r\npath=Experts\\x.ex5\r\n");
    chart("Sub\\Deeper\\c.CHR", utf16(chart_text("Gamma")));
    // The top folder's chart first, a folder's files before its subfolders.
    EXPECT_EQ(read_ea_names(cfg, 1), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
}

TEST_F(ChartsTest, MergeMapsChartStemsAndLaterFoldersWin) {
    EXPECT_TRUE(merge_chart_ea(cfg, 1).empty());
    chart("c1.chr", chart_text("Alpha"));
    chart("Sub\\c1.chr", utf16(chart_text("Beta")));
    chart("Sub\\C2.CHR", chart_text("Gamma"));
    chart("Sub\\blank.chr", "<expert>\r\nname=  \r\n");
    EXPECT_EQ(merge_chart_ea(cfg, 1), (std::map<std::string, std::string>{{"c1", "Beta"}, {"C2", "Gamma"}}));
}

TEST_F(ChartsTest, TerminalExpertsNewestFirst) {
    EXPECT_TRUE(list_terminal_experts(cfg, 1).empty());
    const struct {
        const char* name;
        double age;
    } files[] = {{"Old.ex5", 3000}, {"Newest.EX5", 10}, {"Middle.ex5", 500}, {"source.mq5", 1}};
    for (const auto& f : files) {
        machine().write(winpath::join(EXPERTS1, f.name), "x");
        stamp(winpath::join(EXPERTS1, f.name), f.age);
    }
    machine().mkdir(winpath::join(EXPERTS1, "Folder.ex5"));
    EXPECT_EQ(list_terminal_experts(cfg, 1), (std::vector<std::string>{"Newest", "Middle", "Old"}));
}

TEST_F(ChartsTest, DetectionTakesTheFirstLevelThatAnswers) {
    const std::string krv = winpath::join(FILES1, "krv_status.txt");
    const std::string vq = winpath::join(FILES1, "vq_status.txt");
    const struct {
        const char* what;
        std::optional<double> krv_age, vq_age;
        bool chart, experts;
        EaDetection found;
    } cases[] = {
        {"both status files fresh", 1, 1, true, true, {"KorvelPro7", "status_krv"}},
        {"Korvel status just inside", 599, std::nullopt, false, false, {"KorvelPro7", "status_krv"}},
        {"Korvel status too old", 601, 1, false, false, {"VantroPro7", "status_vq"}},
        {"both stale: the chart", 601, 700, true, true, {"ChartEA", "chart"}},
        {"no chart expert: the newest file", std::nullopt, std::nullopt, false, true, {"Newer", "folder"}},
        {"nothing at all", 3600, std::nullopt, false, false, {}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(!os::exists("D:\\MT5-1") || os::remove_tree("D:\\MT5-1"));
        machine().mkdir(FILES1);
        if (c.krv_age) {
            machine().write(krv, "login=1");
            stamp(krv, *c.krv_age);
        }
        if (c.vq_age) {
            machine().write(vq, "x");
            stamp(vq, *c.vq_age);
        }
        if (c.chart)
            chart("Default\\chart01.chr", utf16(chart_text("ChartEA")));
        if (c.experts) {
            machine().write(winpath::join(EXPERTS1, "Older.ex5"), "x");
            stamp(winpath::join(EXPERTS1, "Older.ex5"), 1000);
            machine().write(winpath::join(EXPERTS1, "Newer.ex5"), "x");
            stamp(winpath::join(EXPERTS1, "Newer.ex5"), 100);
        }
        EXPECT_EQ(detect_running_ea(cfg, 1, NOW), c.found) << c.what;
    }
}

TEST_F(ChartsTest, InstalledExpertsSortedByCharacterCode) {
    EXPECT_TRUE(list_experts(cfg).empty());
    const std::string data =
        make_installed("C:\\Program Files\\MetaTrader 5", "D0E8209F77C8CF37AD8BF550E51FF075");
    for (const char* name : {"beta.ex5", "Zed.ex5", "Alpha.EX5", "Alpha.mq5"})
        machine().write(winpath::join(data, EXPERTS_DIR, name), "x");
    EXPECT_EQ(list_experts(cfg), (std::vector<std::string>{"Alpha", "Zed", "beta"}));
}

}  // namespace
}  // namespace krv
