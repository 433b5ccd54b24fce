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
#include "tests/core/folder_links.h"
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

// A chart file shaped like those the terminal writes: the expert block with the path of
// the expert's file below MQL5, then windows whose indicator and object blocks carry
// name and path lines of their own.
std::string terminal_chart(std::string_view expert, std::string_view path) {
    return "<chart>\r\nid=133548621478549123\r\nsymbol=XAUUSD\r\ndescription=Gold vs US Dollar\r\n"
           "period_type=0\r\nperiod_size=15\r\ndigits=2\r\ntick_size=0.000000\r\n"
           "position_time=1718035200\r\nscale_fix=0\r\nscale_fixed_min=2280.000000\r\n"
           "scale_fixed_max=2360.000000\r\nscale_fix11=0\r\nscale_bar=0\r\nscale_bar_val=1.000000\r\n"
           "scale=8\r\nmode=1\r\nfore=0\r\ngrid=0\r\nvolume=0\r\nscroll=1\r\nshift=1\r\n"
           "shift_size=19.834711\r\nfixed_pos=0.000000\r\nticker=1\r\nohlc=0\r\none_click=0\r\n"
           "one_click_btn=1\r\nbidline=1\r\naskline=0\r\nlastline=0\r\ndays=0\r\ndescriptions=0\r\n"
           "tradelines=1\r\ntradehistory=1\r\nwindow_left=0\r\nwindow_top=0\r\nwindow_right=1264\r\n"
           "window_bottom=598\r\nwindow_type=3\r\nfloating=0\r\nfloating_left=0\r\nfloating_top=0\r\n"
           "floating_right=0\r\nfloating_bottom=0\r\nfloating_type=1\r\nfloating_toolbar=1\r\n"
           "floating_tbstate=\r\nbackground_color=0\r\nforeground_color=16777215\r\n\r\n"
           "<expert>\r\nname=" +
           std::string(expert) + "\r\npath=" + std::string(path) +
           "\r\nexpertmode=5\r\n<inputs>\r\nLots=0.01\r\nMagic=20240611\r\nComment=grid\r\n</inputs>\r\n"
           "</expert>\r\n\r\n<window>\r\nheight=100.000000\r\nobjects=1\r\n\r\n<indicator>\r\nname=Main\r\n"
           "path=\r\napply=1\r\nshow_data=1\r\nscale_inherit=0\r\nscale_line=0\r\nscale_line_percent=50\r\n"
           "scale_line_value=0.000000\r\nscale_fix_min=0\r\nscale_fix_min_val=0.000000\r\n"
           "scale_fix_max=0\r\nscale_fix_max_val=0.000000\r\nexpertmode=0\r\nfixed_height=-1\r\n"
           "</indicator>\r\n<object>\r\ntype=23\r\nname=Label Alpha\r\nhidden=1\r\ncolor=255\r\n"
           "font=Arial\r\nfontsize=10\r\n</object>\r\n</window>\r\n\r\n<window>\r\nheight=30.000000\r\n"
           "objects=0\r\n\r\n<indicator>\r\nname=Custom Indicator\r\n"
           "path=Indicators\\Examples\\Custom Indicator.ex5\r\napply=0\r\nshow_data=1\r\n<inputs>\r\n"
           "Period=14\r\n</inputs>\r\n</indicator>\r\n</window>\r\n</chart>\r\n";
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

TEST(SwitchChartEa, WritesThePathGivenAndKeepsBlocksThatRunTheExpert) {
    const struct {
        const char* what;
        std::string text;
        std::optional<std::string> switched;
    } cases[] = {
        {"the expert's place below Experts", "<expert>\r\nname=A\r\npath=Experts\\A.ex5\r\n",
         "<expert>\r\nname=Beta\r\npath=Experts\\Advisors\\Beta.ex5\r\n"},
        {"a block that runs the expert keeps its own path",
         "<expert>\r\nname= Beta \r\npath=Experts\\Old Place\\Beta.ex5\r\nexpertmode=5\r\n",
         "<expert>\r\nname= Beta \r\npath=Experts\\Old Place\\Beta.ex5\r\nexpertmode=5\r\n"},
        {"only the other block changes",
         "<expert>\r\nname=Beta\r\npath=x\r\n<expert>\r\nname=beta\r\npath=y\r\n",
         "<expert>\r\nname=Beta\r\npath=x\r\n<expert>\r\nname=Beta\r\npath=Experts\\Advisors\\Beta.ex5\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(switch_chart_ea(c.text, "Beta", "Experts\\Advisors\\Beta.ex5"), c.switched) << c.what;
}

class ChartsTest : public test::DiscoveryTest {
protected:
    void chart(const std::string& rel, std::string_view bytes) {
        machine().write(winpath::join(CHARTS1, rel), bytes);
    }

    // The text of a chart file that must be UTF-16LE with exactly one mark, so that a
    // difference shows as text.
    std::string utf16_chart(const std::string& rel) {
        const std::string bytes = machine().read(winpath::join(CHARTS1, rel));
        EXPECT_TRUE(bytes.starts_with("\xFF\xFE") && !bytes.starts_with("\xFF\xFE\xFF\xFE")) << rel;
        EXPECT_EQ(bytes, utf16(decode_chr(bytes))) << rel << " is not UTF-16LE";
        return decode_chr(bytes);
    }

    // Status files are judged at this fixed time, so their ages are exact.
    static constexpr double NOW = 1'800'000'000.0;
    void stamp(const std::string& path, double age) { ASSERT_TRUE(os::set_mtime(path, NOW - age)); }

    Config cfg{Config::NoLoad{}};  // no rows: terminal n lives in D:\MT5-n
};

TEST_F(ChartsTest, TheExpertsPlaceIsFoundTopDownInNameOrder) {
    const struct {
        const char* what;
        std::vector<std::string> files;  // below the experts folder; a trailing "\" makes a folder
        std::string path;
    } cases[] = {
        {"a file of the folder itself first", {"A\\Beta.ex5", "Beta.ex5"}, "Experts\\Beta.ex5"},
        {"subfolders by name, letter case aside", {"b\\Beta.ex5", "A\\Beta.ex5"}, "Experts\\A\\Beta.ex5"},
        {"each subfolder whole before the next",
         {"B\\Beta.ex5", "A\\Deep\\Beta.ex5"},
         "Experts\\A\\Deep\\Beta.ex5"},
        {"the file's name as stored", {"Advisors\\BETA.EX5"}, "Experts\\Advisors\\BETA.EX5"},
        {"no such expert file", {"Beta.mq5", "Beta.ex5\\", "Betamax.ex5"}, ""},
        {"no experts folder", {}, ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string dir = "D:\\Case" + std::to_string(++n) + "\\MQL5\\Experts";
        for (const std::string& f : c.files) {
            if (f.back() == '\\')
                machine().mkdir(winpath::join(dir, f));
            else
                machine().write(winpath::join(dir, f), "ex5");
        }
        EXPECT_EQ(find_expert_path(dir, "beta"), c.path) << c.what;
    }
}

TEST_F(ChartsTest, SwitchingAwayAndBackRestoresTheExpertsPath) {
    machine().write(winpath::join(EXPERTS1, "Advisors\\Alpha.ex5"), "ex5");
    machine().write(winpath::join(EXPERTS1, "Market\\Beta.ex5"), "ex5");
    const std::string original = terminal_chart("Alpha", "Experts\\Advisors\\Alpha.ex5");
    chart("Default\\chart01.chr", utf16(original));
    // This chart runs Beta from a place of its own already.
    const std::string running_beta = terminal_chart("Beta", "Experts\\Old\\Beta.ex5");
    chart("Default\\chart02.chr", utf16(running_beta));

    EXPECT_EQ(set_chart_ea(cfg, 1, "Beta"), (Result{true, "已设置 2 个图表为 Beta（重启终端后生效）"}));
    EXPECT_EQ(utf16_chart("Default\\chart01.chr"), terminal_chart("Beta", "Experts\\Market\\Beta.ex5"));
    EXPECT_EQ(utf16_chart("Default\\chart02.chr"), running_beta);
    EXPECT_EQ(read_ea_names(cfg, 1), (std::vector<std::string>{"Beta"}));

    ASSERT_TRUE(set_chart_ea(cfg, 1, "Alpha").ok);
    EXPECT_EQ(utf16_chart("Default\\chart01.chr"), original);
    EXPECT_EQ(utf16_chart("Default\\chart02.chr"), terminal_chart("Alpha", "Experts\\Advisors\\Alpha.ex5"));

    // An expert without a file in the terminal keeps the plain place.
    ASSERT_TRUE(set_chart_ea(cfg, 1, "Gamma").ok);
    EXPECT_EQ(utf16_chart("Default\\chart01.chr"), terminal_chart("Gamma", "Experts\\Gamma.ex5"));
}

// An expert whose file the terminal holds twice, at the top of its experts folder and
// in a subfolder: a chart switched to it gets the place that the terminal's other
// charts, else its templates, already run it from, so a switch away and back does not
// move a chart over to the other copy.
TEST_F(ChartsTest, OfTwoFilesOfTheExpertThePlaceTheTerminalAlreadyNamesWins) {
    machine().write(winpath::join(EXPERTS1, "Alpha.ex5"), "top");
    machine().write(winpath::join(EXPERTS1, "Advisors\\Alpha.ex5"), "advisors");
    machine().write(winpath::join(EXPERTS1, "Beta.ex5"), "ex5");
    const std::string alpha = terminal_chart("Alpha", "Experts\\Advisors\\Alpha.ex5");
    const std::string templates = "D:\\MT5-1\\MQL5\\Profiles\\Templates";

    // Another chart runs it from the subfolder.
    chart("Default\\chart01.chr", utf16(alpha));
    chart("Default\\chart02.chr", utf16(terminal_chart("Beta", "Experts\\Beta.ex5")));
    ASSERT_TRUE(set_chart_ea(cfg, 1, "Alpha").ok);
    EXPECT_EQ(utf16_chart("Default\\chart02.chr"), alpha);

    // No chart runs it any more: a template names the place.
    ASSERT_TRUE(set_chart_ea(cfg, 1, "Beta").ok);
    machine().write(winpath::join(templates, "Old.tpl"), terminal_chart("Alpha", "Experts\\Gone\\Alpha.ex5"));
    machine().write(winpath::join(templates, "default.tpl"),
                    utf16(terminal_chart("Alpha", "experts/advisors/ALPHA.ex5")));
    ASSERT_TRUE(set_chart_ea(cfg, 1, "Alpha").ok);
    EXPECT_EQ(utf16_chart("Default\\chart01.chr"), alpha);
    EXPECT_EQ(utf16_chart("Default\\chart02.chr"), alpha);

    // Nothing names a place that holds the file: the first one found, as for one file.
    ASSERT_TRUE(set_chart_ea(cfg, 1, "Beta").ok);
    ASSERT_TRUE(os::remove_file(winpath::join(templates, "default.tpl")));
    ASSERT_TRUE(set_chart_ea(cfg, 1, "Alpha").ok);
    EXPECT_EQ(utf16_chart("Default\\chart01.chr"), terminal_chart("Alpha", "Experts\\Alpha.ex5"));
}

TEST_F(ChartsTest, LinksToFoldersAreNotFollowed) {
    chart("chart01.chr", utf16(terminal_chart("Alpha", "Experts\\Advisors\\Alpha.ex5")));
    chart("Default\\chart02.chr", chart_text("Gamma"));
    machine().write(winpath::join(EXPERTS1, "Advisors\\Beta.ex5"), "ex5");
    // Two links to "." below the chart folder and one in the experts folder: a walk
    // that followed them would never end.
    const test::FolderLinks links;
    KRV_REQUIRE_FOLDER_LINKS(links);
    links.make(winpath::join(CHARTS1, "again"), CHARTS1);
    links.make(winpath::join(CHARTS1, "Default\\again"), winpath::join(CHARTS1, "Default"));
    links.make(winpath::join(EXPERTS1, "again"), EXPERTS1);

    EXPECT_EQ(read_ea_names(cfg, 1), (std::vector<std::string>{"Alpha", "Gamma"}));
    EXPECT_EQ(merge_chart_ea(cfg, 1),
              (std::map<std::string, std::string>{{"chart01", "Alpha"}, {"chart02", "Gamma"}}));
    EXPECT_EQ(detect_running_ea(cfg, 1, NOW), (EaDetection{"Alpha", "chart"}));
    EXPECT_EQ(set_chart_ea(cfg, 1, "Beta"), (Result{true, "已设置 2 个图表为 Beta（重启终端后生效）"}));
    EXPECT_EQ(utf16_chart("chart01.chr"), terminal_chart("Beta", "Experts\\Advisors\\Beta.ex5"));
}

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
