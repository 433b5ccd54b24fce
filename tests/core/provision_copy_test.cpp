// The two copies of a terminal's data folder (the clean copy of creation, the full copy of
// conversion) and the two cleaning steps of a new terminal folder.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "krv_core/base/winpath.h"
#include "krv_core/os/files.h"
#include "krv_core/os/io_error.h"
#include "krv_core/provisioning/copy_tree.h"
#include "krv_core/provisioning/terminal_cleaning.h"
#include "krv_core/text/encoding.h"
#include "tests/core/folder_links.h"
#include "tests/core/provision_fixture.h"

namespace krv {
namespace {

using Paths = std::vector<std::string>;
using test::tree_of;

constexpr const char* SRC = "D:\\Data\\D0E8209F77C8CF37AD8BF550E51FF075";
constexpr const char* DST = "D:\\MT5-2";

// The files and every folder above them, in the form of tree_of.
Paths tree_with_folders(const Paths& files) {
    std::set<std::string> all;
    for (const std::string& file : files) {
        all.insert(file);
        for (std::size_t sep = file.find('\\'); sep != std::string::npos; sep = file.find('\\', sep + 1))
            all.insert(file.substr(0, sep + 1));
    }
    return {all.begin(), all.end()};
}

struct Entry {
    const char* path;  // below the source folder
    bool kept;
};

class CopyTreeTest : public test::ProvisionTest {
protected:
    // Writes every entry into the source, each file holding its own path as content.
    void lay_out(const std::vector<Entry>& entries) {
        for (const Entry& e : entries)
            machine().write(winpath::join(SRC, e.path), e.path);
    }

    // The destination holds exactly the kept files, each with its content, and the
    // folders above them.
    void expect_only_kept(const std::vector<Entry>& entries) {
        Paths kept;
        for (const Entry& e : entries) {
            if (!e.kept)
                continue;
            kept.emplace_back(e.path);
            EXPECT_EQ(os::read_file(winpath::join(DST, e.path)), std::string(e.path));
        }
        EXPECT_EQ(tree_of(DST), tree_with_folders(kept));
    }
};

// A data folder as an installed terminal leaves it after months of use.
std::vector<Entry> used_data_folder() {
    return {
        // Kept: the user's indicators, images, presets, templates, settings.
        {"Config\\mybt.ini", true},
        {"Config\\settings.ini", true},
        {"Config\\bt.txt", true},
        {"Config\\learn.ini", true},
        {"MQL5\\Indicators\\Custom\\Trend.ex5", true},
        {"MQL5\\Indicators\\MyIndicator.ex5", true},
        {"MQL5\\Images\\logo.bmp", true},
        {"MQL5\\Presets\\btc.ini", true},
        {"MQL5\\Presets\\config\\keep.ini", true},
        {"MQL5\\Libraries\\lib.dll", true},
        {"MQL5\\Services\\svc.ex5", true},
        {"Templates\\default.tpl", true},
        {"Sounds\\alert.wav", true},
        {"History\\_归档_notes.txt", true},
        {"Other\\MQL5\\Files\\data.csv", true},
        {"sub\\keep.txt", true},
        // Names left out wherever they stand, files and folders alike, in any letter case.
        {"logs\\20240101.txt", false},
        {"MQL5\\Logs\\20240101.log", false},
        {"Profiles\\Templates\\x.tpl", false},
        {"MQL5\\Profiles\\Charts\\Default\\chart01.chr", false},
        {"bases\\Korvel-Demo\\history\\EURUSD\\2024.hcc", false},
        {"Tester\\cache.dat", false},
        {"temp\\x.tmp", false},
        {"liveupdate\\x.dat", false},
        {"certificates\\x.cer", false},
        {"__compile_tmp\\x.ex5", false},
        {"llm-agent\\x.json", false},
        {"Config\\common.ini", false},
        {"Config\\accounts.dat", false},
        {"Config\\servers.dat", false},
        {"Config\\terminal.ini", false},
        {"Config\\community.ini", false},
        {"Config\\experts.dat", false},
        {"Config\\agents.dat", false},
        {"Config\\dnsperf.dat", false},
        {"Config\\observe_login.ini", false},
        {"origin.txt", false},
        {"terminal64.exe", false},
        {"MetaEditor64.EXE", false},
        {"metatester64.exe", false},
        {"uninstall.exe", false},
        {"sub\\profiles\\x.txt", false},
        {"sub\\Origin.TXT", false},
        {"sub\\TERMINAL64.EXE", false},
        // Logs by their ending, files and folders.
        {"notes.LOG", false},
        {"MQL5\\Images\\debug.log", false},
        {"Sounds\\old.log\\a.wav", false},
        // Archive folders.
        {"_归档_2024\\Config\\settings.ini", false},
        {"MQL5\\_归档_old\\x.ex5", false},
        // Tester and learning settings of a Config folder at any depth; "bt" alone.
        {"Config\\btc.ini", false},
        {"Config\\BT_opt.ini", false},
        {"Config\\bt.ini", false},
        {"Config\\learn_x.ini", false},
        {"Config\\rerun_1.ini", false},
        {"Config\\_test.ini", false},
        {"Config\\_Test2.INI", false},
        {"MQL5\\Presets\\config\\btc.ini", false},
        // Folders of MQL5 that belong to the source terminal.
        {"MQL5\\Files\\krv_status.txt", false},
        {"MQL5\\Experts\\Advisors\\x.ex5", false},
        {"MQL5\\Include\\x.mqh", false},
        {"MQL5\\Scripts\\x.ex5", false},
        {"MQL5\\Tester\\x.dat", false},
        {"MQL5\\Indicators\\Examples\\MACD.ex5", false},
        {"MQL5\\Indicators\\Free Indicators\\x.ex5", false},
    };
}

TEST_F(CopyTreeTest, CleanCopyTakesOnlyWhatANewTerminalMayInherit) {
    const auto entries = used_data_folder();
    lay_out(entries);
    Progress progress(nullptr);
    const std::uint64_t estimated = clean_copy_size(SRC);
    copytree_clean(SRC, DST, "", progress);
    expect_only_kept(entries);
    EXPECT_EQ(progress.count().entries, 16u) << "one count per file copied";
    EXPECT_EQ(estimated, progress.count().bytes) << "the estimate counts exactly what the copy takes";
    EXPECT_GT(estimated, 0u);
    EXPECT_EQ(clean_copy_size("D:\\no-such-data"), 0u);
}

TEST_F(CopyTreeTest, CleanCopyMatchesFoldersOfMql5InAnyLetterCase) {
    const std::vector<Entry> entries = {
        {"MQL5\\FILES\\krv_status.txt", false},
        {"MQL5\\INDICATORS\\EXAMPLES\\MACD.ex5", false},
        {"MQL5\\INDICATORS\\Custom.ex5", true},
        {"MQL5\\INDICATORS\\FREE indicators\\x.ex5", false},
        {"CONFIG\\BTC.INI", false},
        {"CONFIG\\MyBt.ini", true},
    };
    lay_out(entries);
    Progress progress(nullptr);
    copytree_clean(SRC, DST, "", progress);
    expect_only_kept(entries);
}

TEST_F(CopyTreeTest, CleanCopyBelowTheTopJudgesFoldersByTheRelativePathGiven) {
    // A descent that starts in MQL5 passes "mql5/", so its Files folder is left out.
    const std::vector<Entry> entries = {{"Files\\x.txt", false},
                                        {"Indicators\\Examples\\y.ex5", false},
                                        {"Images\\z.bmp", true},
                                        {"Indicators\\Mine.ex5", true}};
    lay_out(entries);
    Progress progress(nullptr);
    copytree_clean(SRC, DST, "mql5/", progress);
    expect_only_kept(entries);
}

TEST_F(CopyTreeTest, FullCopyLeavesOutOnlyTheAccountFilesAndTheTopProgram) {
    const std::vector<Entry> entries = {
        {"origin.txt", false},
        {"Config\\accounts.dat", false},
        {"Config\\Servers.DAT", false},
        {"Config\\community.ini", false},
        {"Config\\observe_login.ini", false},
        {"Config\\experts.dat", false},
        {"MQL5\\Profiles\\origin.txt", false},
        {"terminal64.exe", false},
        {"Config\\common.ini", true},
        {"Config\\terminal.ini", true},
        {"Config\\btc.ini", true},
        {"logs\\20240101.log", true},
        {"MQL5\\Logs\\20240101.log", true},
        {"MQL5\\Experts\\Mine.ex5", true},
        {"MQL5\\Files\\krv_status.txt", true},
        {"MQL5\\Profiles\\Charts\\Default\\chart01.chr", true},
        {"bases\\Korvel-Demo\\history\\EURUSD\\2024.hcc", true},
        {"_归档_2024\\x.txt", true},
        {"metaeditor64.exe", true},
        {"sub\\terminal64.exe", true},
    };
    lay_out(entries);
    Progress progress(nullptr);
    copytree_full(SRC, DST, progress);
    expect_only_kept(entries);
}

TEST_F(CopyTreeTest, FullCopyFillsAnExistingFolderInPlace) {
    machine().write(winpath::join(SRC, "Config\\common.ini"), "new");
    machine().write(winpath::join(DST, "Config\\common.ini"), "old and longer");
    machine().write(winpath::join(DST, "Config\\mine.ini"), "mine");
    Progress progress(nullptr);
    copytree_full(SRC, DST, progress);
    EXPECT_EQ(machine().read(winpath::join(DST, "Config\\common.ini")), "new");
    EXPECT_EQ(machine().read(winpath::join(DST, "Config\\mine.ini")), "mine");
}

TEST_F(CopyTreeTest, FilesKeepTheirTimesAndReadOnlyAttribute) {
    const std::string from = winpath::join(SRC, "MQL5\\Indicators\\Trend.ex5");
    const std::string to = winpath::join(DST, "MQL5\\Indicators\\Trend.ex5");
    machine().write(from, std::string("EX5\0\xFF", 5));
    const double stamp = 1700000000.0;
    ASSERT_TRUE(os::set_mtime(from, stamp));
    ASSERT_TRUE(os::set_readonly(from, true));
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full ? "full copy" : "clean copy");
        if (os::exists(DST)) {
            ASSERT_TRUE(os::remove_tree(DST));
        }
        Progress progress(nullptr);
        full ? copytree_full(SRC, DST, progress) : copytree_clean(SRC, DST, "", progress);
        EXPECT_EQ(os::read_file(to), std::string("EX5\0\xFF", 5));
        EXPECT_EQ(os::mtime(to), stamp);
        EXPECT_EQ(os::is_readonly(to), true);
    }
    ASSERT_TRUE(os::set_readonly(from, false));
    ASSERT_TRUE(os::set_readonly(to, false));
}

TEST_F(CopyTreeTest, AFileTheRunningTerminalHoldsIsPassedOver) {
    const std::string held_log = winpath::join(SRC, "MQL5\\Logs\\20240102.log");
    machine().write(winpath::join(SRC, "MQL5\\Logs\\20240101.log"), "yesterday");
    machine().write(winpath::join(SRC, "Config\\common.ini"), "[Common]");
    auto held = os::hold_file(held_log);
    ASSERT_NE(held, nullptr);
    ASSERT_TRUE(held->append("today"));

    Progress progress(nullptr);
    copytree_full(SRC, DST, progress);
    EXPECT_EQ(tree_of(DST), (Paths{"Config\\", "Config\\common.ini", "MQL5\\", "MQL5\\Logs\\",
                                   "MQL5\\Logs\\20240101.log"}));
    EXPECT_EQ(progress.count().entries, 2u);
}

TEST_F(CopyTreeTest, ProgressCountsFilesAndBytesAndAStopEndsTheCopyBetweenFiles) {
    for (int i = 0; i < 6; ++i)
        machine().write(winpath::join(SRC, "MQL5\\Images\\" + std::to_string(i) + ".bmp"),
                        std::string(100, 'x'));
    {
        test::StepRecorder sink;
        Progress progress(&sink);
        progress.step("复制数据目录");
        copytree_clean(SRC, DST, "", progress);
        EXPECT_EQ(sink.count_of("复制数据目录").entries, 6u);
        EXPECT_EQ(sink.count_of("复制数据目录").bytes, 600u);
    }
    ASSERT_TRUE(os::remove_tree(DST));
    test::StepRecorder stopping(2);
    Progress progress(&stopping);
    progress.step("复制数据目录");
    EXPECT_THROW(copytree_clean(SRC, DST, "", progress), StopRequested);
    // What was copied before the stop stays.
    EXPECT_EQ(tree_of(winpath::join(DST, "MQL5\\Images")).size(), 2u);
}

TEST_F(CopyTreeTest, AFolderThatCannotBeListedOrCreatedFailsTheWholeCopy) {
    Progress progress(nullptr);
    // A source that is not there.
    try {
        copytree_clean("D:\\no-such-data", DST, "", progress);
        ADD_FAILURE() << "a missing source was copied";
    } catch (const IoError& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with("无法列出 D:\\no-such-data: ")) << e.what();
        EXPECT_EQ(e.err(), os::Err::not_found);
    }
    // A file where a folder of the copy must go.
    machine().write(winpath::join(SRC, "MQL5\\Images\\a.bmp"), "a");
    machine().write(winpath::join(DST, "MQL5"), "a file");
    try {
        copytree_full(SRC, DST, progress);
        ADD_FAILURE() << "a folder was created over a file";
    } catch (const IoError& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with("无法创建 " + std::string(DST) + "\\MQL5: "))
            << e.what();
    }
    EXPECT_EQ(machine().read(winpath::join(DST, "MQL5")), "a file");
}

TEST_F(CopyTreeTest, LinksToFoldersAreNeitherFollowedNorCopied) {
    test::FolderLinks links;
    KRV_REQUIRE_FOLDER_LINKS(links);
    machine().write(winpath::join(SRC, "MQL5\\Images\\a.bmp"), "a");
    machine().write("D:\\elsewhere\\secret.txt", "not the terminal's");
    links.make(winpath::join(SRC, "MQL5\\Images\\loop"), winpath::join(SRC, "MQL5"));
    links.make(winpath::join(SRC, "MQL5\\out"), "D:\\elsewhere");
    Progress progress(nullptr);
    copytree_full(SRC, DST, progress);
    EXPECT_EQ(tree_of(DST), (Paths{"MQL5\\", "MQL5\\Images\\", "MQL5\\Images\\a.bmp"}));
}

TEST_F(CopyTreeTest, ADestinationBelowTheSourceIsNotCopiedIntoItself) {
    machine().write(winpath::join(SRC, "MQL5\\Images\\a.bmp"), "a");
    const std::string inside = winpath::join(SRC, "copies\\MT5-2");
    Progress progress(nullptr);
    copytree_full(SRC, inside, progress);
    EXPECT_EQ(tree_of(inside), (Paths{"MQL5\\", "MQL5\\Images\\", "MQL5\\Images\\a.bmp", "copies\\"}));
}

// clear_login: Config\common.ini in the shapes terminals and hand edits leave it.

constexpr const char* INI = "D:\\MT5-2\\Config\\common.ini";

std::string utf16le(std::string_view text) {
    return text::encode(text, text::Encoding::utf16le);
}

std::string utf16le_units(std::string_view text) {
    return utf16le(text).substr(2);  // without the mark
}

struct IniShape {
    const char* what;
    std::string before;
    std::string after;
};

std::vector<IniShape> ini_shapes() {
    using namespace std::string_literals;
    // The system's Chinese code page: 中文, a pair whose second byte is a backslash, and
    // a stray byte that decodes in no encoding.
    const std::string gbk = "ProfileLast=\xD6\xD0\xCE\xC4\x81\x5C\r\nName=\xFF\xD6\r\n";
    return {
        {"UTF-16LE with mark, as the terminal writes it",
         utf16le("[Common]\r\nLogin=51234567\r\nServer=经纪商-Demo\r\nProxyEnable=0\r\n[Charts]\r\nMaxBars="
                 "100000\r\n"),
         utf16le("[Common]\r\nProxyEnable=0\r\n[Charts]\r\nMaxBars=100000")},
        {"UTF-16LE with two marks, keys in any case, indented, in other sections",
         "\xFF\xFE" + utf16le("[Common]\r\n  LOGIN=7\r\nLoginTime=5\r\n[Ftp]\r\nserver=ftp\r\nLogin =3\r\n"),
         utf16le("[Common]\r\nLoginTime=5\r\n[Ftp]\r\nLogin =3")},
        {"UTF-16LE with a lone surrogate in a kept line",
         utf16le("[Common]\r\nLogin=7\r\n") + std::string("N\0a\0\x00\xD8=\0", 8) +
             utf16le_units("\r\n[Charts]\r\n"),
         utf16le("[Common]\r\n") + std::string("N\0a\0\x00\xD8=\0", 8) + utf16le_units("\r\n[Charts]")},
        {"UTF-16LE without a mark", utf16le_units("[Common]\r\nLogin=7\r\nServer=X\r\nKeep=1\r\n"),
         utf16le_units("[Common]\r\nKeep=1")},
        {"UTF-16BE with mark", text::encode("[Common]\r\nServer=X\r\nKeep=1\r\n", text::Encoding::utf16be),
         text::encode("[Common]\r\nKeep=1", text::Encoding::utf16be)},
        {"system code page", "[Common]\r\nLogin=7\r\nServer=\xD6\xD0\xCE\xC4-Demo\r\n" + gbk,
         "[Common]\r\n" + gbk.substr(0, gbk.size() - 2)},
        {"UTF-8 with mark and LF endings, the login first",
         "\xEF\xBB\xBFLogin=7\n[Common]\nServer=经纪商\nKeep=中文\n\n[Charts]\n",
         "\xEF\xBB\xBF[Common]\r\nKeep=中文\r\n\r\n[Charts]"},
        {"lone CR endings", "[Common]\rLogin=7\rKeep=1\r", "[Common]\r\nKeep=1"},
        {"nothing but the login", utf16le("Login=7\r\nServer=X\r\n"), "\xFF\xFE"},
        // A zero byte alone does not make UTF-16: text that does not decode strictly as
        // UTF-16LE, or does not read as INI when it does, is 8-bit text on its raw lines.
        {"8-bit text with one zero byte, an odd length",
         "[Common]\r\nLogin=5001\r\nServer=A-Demo\r\nName=x\0y\r\n"s, "[Common]\r\nName=x\0y"s},
        {"8-bit text with one zero byte, an even length",
         "[Common]\r\nLogin=5001\r\nServer=A-Demo\r\nName=x\0yz\r\n"s, "[Common]\r\nName=x\0yz"s},
        {"UTF-8 with mark and a zero byte", "\xEF\xBB\xBF[Common]\r\nLogin=7\r\nName=\0\r\n"s,
         "\xEF\xBB\xBF[Common]\r\nName=\0"s},
    };
}

TEST_F(CopyTreeTest, ClearLoginDropsOnlyTheLoginAndServerLinesAndKeepsEveryOtherByte) {
    for (const IniShape& c : ini_shapes()) {
        SCOPED_TRACE(c.what);
        machine().write(INI, c.before);
        EXPECT_TRUE(clear_login(DST));
        EXPECT_EQ(machine().read(INI), c.after);
    }
}

TEST_F(CopyTreeTest, ClearLoginWithoutAFileItCanRewriteChangesNothing) {
    EXPECT_FALSE(clear_login(DST)) << "no folder";
    machine().mkdir(winpath::join(DST, "Config"));
    EXPECT_FALSE(clear_login(DST)) << "no common.ini";
    EXPECT_FALSE(os::exists(INI));
    machine().mkdir(INI);
    EXPECT_FALSE(clear_login(DST)) << "a folder in its place";
    ASSERT_TRUE(os::remove_dir(INI));

    const std::string before = utf16le("[Common]\r\nLogin=7\r\n");
    machine().write(INI, before);
    ASSERT_TRUE(os::set_readonly(INI, true));
    EXPECT_FALSE(clear_login(DST)) << "read-only";
    EXPECT_EQ(machine().read(INI), before);
    ASSERT_TRUE(os::set_readonly(INI, false));
}

// scrub_stale_files: the runtime files of the terminal the folder was copied from.

constexpr const char* FILES = "D:\\MT5-2\\MQL5\\Files";

TEST_F(CopyTreeTest, ScrubRemovesTheChannelFilesAndChartSettingsOnly) {
    const Paths stale_listed = {"krv_status.txt", "krv_cmd.txt", "control_command.json", "mt_status.json"};
    const Paths stale_by_end = {"EURUSD.chr", "Korvel_Ini.dat"};
    const Paths kept = {"history.csv", "vq_status.txt", "chart.CHR", "x_ini.dat", "notes.chr.txt"};
    // Written in reverse, so that listing order and list order differ where they can.
    for (auto name = stale_listed.rbegin(); name != stale_listed.rend(); ++name)
        machine().write(winpath::join(FILES, *name), "x");
    for (const auto& name : stale_by_end)
        machine().write(winpath::join(FILES, name), "x");
    for (const auto& name : kept)
        machine().write(winpath::join(FILES, name), "x");
    machine().mkdir(winpath::join(FILES, "folder.chr"));

    const Paths removed = scrub_stale_files(DST);
    ASSERT_EQ(removed.size(), 6u);
    EXPECT_EQ(Paths(removed.begin(), removed.begin() + 4), stale_listed)
        << "the listed names first, in list order";
    EXPECT_EQ(std::set<std::string>(removed.begin() + 4, removed.end()),
              std::set<std::string>(stale_by_end.begin(), stale_by_end.end()));
    Paths left = kept;
    left.push_back("folder.chr\\");
    std::sort(left.begin(), left.end());
    EXPECT_EQ(tree_of(FILES), left);

    EXPECT_EQ(scrub_stale_files(DST), Paths{}) << "nothing left to remove";
}

TEST_F(CopyTreeTest, ScrubPassesOverWhatItCannotRemoveAndAFolderWithoutFiles) {
    EXPECT_EQ(scrub_stale_files(DST), Paths{});
    machine().mkdir(winpath::join(DST, "MQL5"));
    EXPECT_EQ(scrub_stale_files(DST), Paths{});

    machine().write(winpath::join(FILES, "krv_cmd.txt"), "pause\r\n");
    machine().write(winpath::join(FILES, "krv_status.txt"), "status");
    machine().write(winpath::join(FILES, "a.chr"), "chart");
    ASSERT_TRUE(os::set_readonly(winpath::join(FILES, "krv_cmd.txt"), true));
    auto held = os::hold_file(winpath::join(FILES, "a.chr"));
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(scrub_stale_files(DST), Paths{"krv_status.txt"});
    EXPECT_EQ(machine().read(winpath::join(FILES, "krv_cmd.txt")), "pause\r\n");
    EXPECT_TRUE(os::is_file(winpath::join(FILES, "a.chr")));
    held.reset();
    ASSERT_TRUE(os::set_readonly(winpath::join(FILES, "krv_cmd.txt"), false));
}

}  // namespace
}  // namespace krv
