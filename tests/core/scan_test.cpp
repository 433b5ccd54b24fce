#include <algorithm>

#include <gtest/gtest.h>

#include "krv_core/discovery/scan.h"
#include "krv_core/os/files.h"
#include "krv_core/os/system.h"
#include "krv_core/records/ledger.h"
#include "krv_core/text/case.h"
#include "tests/core/discovery_fixture.h"
#include "tests/core/folder_links.h"

namespace krv {
namespace {

using test::DiscoveryTest;

std::vector<std::string> dirs_of(const std::vector<ScannedTerminal>& found) {
    std::vector<std::string> dirs;
    for (const auto& t : found)
        dirs.push_back(t.dir);
    return dirs;
}

bool found_dir(const std::vector<ScannedTerminal>& found, std::string_view dir) {
    return std::any_of(found.begin(), found.end(),
                       [&](const ScannedTerminal& t) { return text::iequals(t.dir, dir); });
}

TEST(ExcludedPath, AnyExcludedTextAnywhereInAnyCase) {
    struct Case {
        const char* path;
        bool excluded;
    };
    const Case cases[] = {
        {"D:\\Windows Tools\\MT5", true},
        {"D:\\Mastery\\MT5", true},
        {"D:/Apps/Program Files/MT5", true},
        {"D:\\母版\\MT5", true},
        {"D:\\$RECYCLE.BIN\\S-1-5", true},
        {"E:\\System Volume Information", true},
        {"C:\\KorvelMT5多开管理器", true},
        {"D:\\KORVELMT5终端安装器\\MT5", true},
        {"D:\\Traders\\Acc\\MT5", false},
        {"D:\\ProgramFiles\\MT5", false},
        {"D:\\MT5-1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(excluded_path(c.path), c.excluded) << c.path;
}

TEST_F(DiscoveryTest, ReadLoginFileTakesTheLastLoginAndServerLines) {
    using text::Encoding;
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<std::string> login;
        std::optional<std::string> server;
    };
    const Case cases[] = {
        {"UTF-16LE, no Server line",
         text::encode("[Common]\r\nLogin=51234567\r\nProxyEnable=0\r\n", Encoding::utf16le), "51234567",
         std::nullopt},
        {"UTF-8, any case, blanks around", "[Common]\n  LOGIN= 77 \r\nserver=Broker-Live\r\n", "77",
         "Broker-Live"},
        {"UTF-8 with mark on the first line", "\xEF\xBB\xBFLogin=5\r\nServer=S", "5", "S"},
        {"later line wins, sections ignored", "Login=1\r\n[Other]\r\nLogin=2\r\nServer=A=B\r\n", "2", "A=B"},
        {"empty values", "Login=\r\nServer=   \r\n", "", ""},
        {"key with a blank before = is not a login line", "Login =9\r\nLoginX=8\r\n", std::nullopt,
         std::nullopt},
        {"lone CR line ends", "Login=3\rServer=X\r", "3", "X"},
    };
    for (const auto& c : cases) {
        machine().write("D:\\t\\common.ini", c.bytes);
        LoginServer got = read_login_file("D:\\t\\common.ini");
        EXPECT_EQ(got.login, c.login) << c.what;
        EXPECT_EQ(got.server, c.server) << c.what;
    }
    LoginServer missing = read_login_file("D:\\t\\missing.ini");
    EXPECT_FALSE(missing.login);
    EXPECT_FALSE(missing.server);
}

// common.ini as a logged-in terminal leaves it: the account in [Common], and further
// sections, [Ftp] among them, with Login and Server lines of their own.
std::string terminal_common_ini(std::string_view login, std::string_view server) {
    return "[Common]\r\nLogin=" + std::string(login) +
           "\r\nProxyEnable=0\r\nProxyType=0\r\nProxyAddress=\r\nProxyAuth=\r\nCertInstall=0\r\n"
           "NewsEnable=1\r\nServer=" +
           std::string(server) +
           "\r\nKeepPrivate=1\r\nCommunityLogin=\r\nCommunityPassword=\r\n"
           "[Charts]\r\nProfileLast=Default\r\nMaxBars=100000\r\nPrintColor=0\r\nSaveDeleted=0\r\n"
           "[Experts]\r\nAllowLiveTrading=1\r\nAllowDllImport=0\r\nEnabled=1\r\nAccount=0\r\nProfile=0\r\n"
           "[Objects]\r\nShowPropertiesOnCreate=0\r\nSelectOneClick=0\r\nMagnetSens=10\r\n"
           "[Email]\r\nEnable=0\r\nServer=\r\nAuth=\r\nLogin=\r\nPassword=\r\nFrom=\r\nTo=\r\n"
           "[Ftp]\r\nEnable=0\r\nPassiveMode=1\r\nLogin=\r\nPassword=\r\nServer=\r\nPath=\r\n"
           "[Tester]\r\nPosition=0\r\n";
}

TEST_F(DiscoveryTest, ReadLoginFileTakesTheAccountFromTheCommonSection) {
    using text::Encoding;
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<std::string> login;
        std::optional<std::string> server;
    };
    const Case cases[] = {
        {"a logged-in terminal's file",
         text::encode(terminal_common_ini("51234567", "Korvel-Demo"), Encoding::utf16le), "51234567",
         "Korvel-Demo"},
        {"the same in UTF-8", terminal_common_ini("77", "Broker-Live"), "77", "Broker-Live"},
        {"a terminal never logged in", terminal_common_ini("", ""), "", ""},
        {"section names in any case, blanks inside the brackets",
         "[ftp]\r\nLogin=\r\n[ COMMON ]\r\nLogin=5\r\n[Ftp]\r\nServer=\r\n", "5", std::nullopt},
        {"lines before the first section are no account", "Login=1\r\nServer=A\r\n[Common]\r\nLogin=2\r\n",
         "2", std::nullopt},
        {"a later [Common] line still wins", "[Common]\r\nLogin=1\r\n[Ftp]\r\n[Common]\r\nLogin=3\r\n", "3",
         std::nullopt},
        {"a header line that is a value is no section", "[Common]\r\nLogin=4\r\nPath=[x]=y\r\n", "4",
         std::nullopt},
    };
    for (const auto& c : cases) {
        machine().write("D:\\t\\common.ini", c.bytes);
        LoginServer got = read_login_file("D:\\t\\common.ini");
        EXPECT_EQ(got.login, c.login) << c.what;
        EXPECT_EQ(got.server, c.server) << c.what;
    }

    // The scan reports the account, not the empty [Ftp] lines.
    make_portable("D:\\MT5-2");
    machine().write("D:\\MT5-2\\Config\\common.ini",
                    text::encode(terminal_common_ini("51234567", "Korvel-Demo"), Encoding::utf16le));
    const auto found = scan_terminals();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].login, "51234567");
    EXPECT_EQ(found[0].server, "Korvel-Demo");
}

TEST_F(DiscoveryTest, DisabledMarkIsWrittenWithItsTextAndFoldersAreCreated) {
    EXPECT_FALSE(is_disabled("D:\\Old"));
    ASSERT_TRUE(mark_disabled("D:\\Old\\Data"));
    EXPECT_TRUE(is_disabled("D:\\Old\\Data"));
    const std::string mark = winpath::join("D:\\Old\\Data", DISABLED_MARK);
    EXPECT_EQ(machine().read(mark),
              "此终端已转便携，数据已搬入独立便携目录，多开器不再识别本目录。\r\n若要恢复识别，删除本文件即可"
              "。\r\n");

    machine().write(mark, "an earlier mark");
    ASSERT_TRUE(mark_disabled("D:\\Old\\Data"));
    EXPECT_EQ(machine().read(mark), DISABLED_MARK_TEXT) << "the earlier mark is replaced";

    EXPECT_FALSE(mark_disabled(""));
    EXPECT_FALSE(is_disabled(""));
    machine().write("D:\\plain.txt", "x");
    EXPECT_FALSE(mark_disabled("D:\\plain.txt\\Sub"));  // a file stands where a folder must go

    // A folder named like the mark is not the mark.
    machine().mkdir(winpath::join("D:\\Other", DISABLED_MARK));
    EXPECT_FALSE(is_disabled("D:\\Other"));
}

TEST_F(DiscoveryTest, WalkFindsTerminalFoldersDownToTheDepthLimit) {
    const std::string desktop = profile_dir("Desktop");
    struct Case {
        std::string dir;
        bool found;
    };
    const Case cases[] = {
        {"D:\\MT5-1", true},
        {"D:\\Traders\\Acc\\MT5", true},
        {"D:\\1\\2\\3\\4\\5\\6\\MT5", true},  // six separators after "D:\"
        {"D:\\1\\2\\3\\4\\5\\6\\7\\MT5", false},
        {desktop + "\\1\\2\\3\\4\\5\\MT5", true},  // a profile folder's children are depth 1
        {desktop + "\\1\\2\\3\\4\\5\\6\\MT5", false},
        {profile_dir("Documents") + "\\MT5 A", true},
        {profile_dir("Downloads") + "\\x\\MT5 B", true},
        {"D:\\Windows Tools\\MT5", false},
        {"D:\\Mastery\\MT5", false},
        {"D:\\Apps\\Program Files\\MT5", false},
        {"D:\\KorvelMT5多开管理器\\MT5", false},
        {"D:\\Outer", true},
        {"D:\\Outer\\MQL5\\Inner", true},  // a terminal folder nested inside another
    };
    for (const auto& c : cases)
        make_portable(c.dir);
    auto found = scan_terminals();
    for (const auto& c : cases)
        EXPECT_EQ(found_dir(found, c.dir), c.found) << c.dir;
    EXPECT_EQ(found.size(), static_cast<std::size_t>(std::count_if(std::begin(cases), std::end(cases),
                                                                   [](const Case& c) { return c.found; })));
}

TEST_F(DiscoveryTest, WalkDoesNotFollowLinksToFolders) {
    make_portable("D:\\MT5-1");
    make_portable("D:\\Traders\\MT5-2");
    // Two links to "." would show every terminal again under each path made of them; a
    // link out of the walk roots leads to a folder never asked for.
    const test::FolderLinks links;
    KRV_REQUIRE_FOLDER_LINKS(links);
    links.make("D:\\again", "D:\\");
    links.make("D:\\Traders\\self", "D:\\Traders");
    make_portable("C:\\Elsewhere\\MT5-3");
    links.make("D:\\Traders\\elsewhere", "C:\\Elsewhere");
    // A Config folder that is a link still makes a terminal folder: the terminal opens
    // its settings through it.
    machine().write("D:\\Linked\\terminal64.exe", "MZ");
    machine().mkdir("C:\\Settings\\Config");
    links.make("D:\\Linked\\Config", "C:\\Settings\\Config");

    EXPECT_EQ(dirs_of(scan_terminals()),
              (std::vector<std::string>{"D:\\Linked", "D:\\MT5-1", "D:\\Traders\\MT5-2"}));
}

TEST_F(DiscoveryTest, WhatMakesAPortableTerminalFolder) {
    machine().write("D:\\NoData\\terminal64.exe", "MZ");
    machine().write("D:\\WrongCase\\Terminal64.exe", "MZ");
    machine().mkdir("D:\\WrongCase\\Config");
    machine().mkdir("D:\\ExeIsFolder\\terminal64.exe");
    machine().mkdir("D:\\ExeIsFolder\\Config");
    machine().write("D:\\MqlOnly\\terminal64.exe", "MZ");
    machine().mkdir("D:\\MqlOnly\\MQL5");
    machine().write("D:\\ConfigIsFile\\terminal64.exe", "MZ");
    machine().write("D:\\ConfigIsFile\\Config", "");
    // The data folders' names resolve without regard to case, as on NTFS.
    machine().write("D:\\LowerCase\\terminal64.exe", "MZ");
    machine().mkdir("D:\\LowerCase\\config");
    machine().write("D:\\MqlLower\\terminal64.exe", "MZ");
    machine().mkdir("D:\\MqlLower\\mql5\\Experts");
    machine().write("D:\\MqlLower\\CONFIG", "");
    make_portable("D:\\MT5-7", "51234567", "Broker-Demo");

    auto found = scan_terminals();
    ASSERT_EQ(dirs_of(found),
              (std::vector<std::string>{"D:\\LowerCase", "D:\\MqlLower", "D:\\MqlOnly", "D:\\MT5-7"}));
    const ScannedTerminal want{"D:\\MT5-7",   "D:\\MT5-7\\terminal64.exe", "51234567",
                               "Broker-Demo", std::string(KIND_PORTABLE),  false};
    EXPECT_EQ(found[3], want);
    EXPECT_FALSE(found[2].login);
    EXPECT_FALSE(found[2].server);
    EXPECT_EQ(found[2].kind, KIND_PORTABLE);
    EXPECT_FALSE(found[2].is_master);
}

TEST_F(DiscoveryTest, DisabledFolderIsNeitherListedNorWalked) {
    make_portable("D:\\MT5-3");
    make_portable("D:\\MT5-3\\Inner\\MT5");
    make_portable("D:\\MT5-4");
    ASSERT_TRUE(mark_disabled("D:\\MT5-3"));
    EXPECT_EQ(dirs_of(scan_terminals()), (std::vector<std::string>{"D:\\MT5-4"}));

    ASSERT_TRUE(os::remove_file(winpath::join("D:\\MT5-3", DISABLED_MARK)));
    EXPECT_EQ(dirs_of(scan_terminals()),
              (std::vector<std::string>{"D:\\MT5-3", "D:\\MT5-3\\Inner\\MT5", "D:\\MT5-4"}));
}

TEST_F(DiscoveryTest, ProfileWhosePathHoldsAnExcludedTextIsPassedOver) {
    const std::string profile = "C:\\WindowsUsers\\trader";
    os::set_env("USERPROFILE", profile);
    make_portable(profile + "\\Desktop\\MT5");
    make_portable("D:\\MT5-1");
    EXPECT_EQ(dirs_of(scan_terminals()), (std::vector<std::string>{"D:\\MT5-1"}));
}

TEST_F(DiscoveryTest, FolderReachedFromTwoRootsIsListedOnce) {
    os::set_env("USERPROFILE", "D:\\Users\\trader");
    make_portable("D:\\Users\\trader\\Desktop\\MT5");
    make_portable("C:\\MT5_Instances\\A");
    EXPECT_EQ(dirs_of(scan_terminals()),
              (std::vector<std::string>{"C:\\MT5_Instances\\A", "D:\\Users\\trader\\Desktop\\MT5"}));
}

TEST_F(DiscoveryTest, InstalledDataFoldersAreListedWithTheirBinding) {
    const std::string main_prog = "C:\\Program Files\\MetaTrader 5";
    const std::string a = make_installed(main_prog, "AAA");
    const std::string b = make_data_dir("BBB", main_prog);  // a second data folder of the main copy
    write_common_ini(a, "1001", "Main-Server");
    const std::string other = make_installed("C:\\Program Files (x86)\\Other MT5", "OTHER");

    // Passed over: no origin.txt; bound to a folder with MQL5; no Config; bound to a
    // folder without the program; marked in the data folder or in the program folder.
    machine().mkdir(winpath::join(terminal_data_root(), "NOORIGIN", CONFIG_DIR));
    make_installed("C:\\Program Files (x86)\\HasData", "HASDATA");
    machine().mkdir("C:\\Program Files (x86)\\HasData\\MQL5");
    machine().write(winpath::join(terminal_data_root(), "NOCONFIG", ORIGIN_FILE), main_prog);
    make_data_dir("NOPROG", "C:\\Program Files\\Gone");
    const std::string marked = make_installed("C:\\Program Files (x86)\\Marked", "MARKED");
    ASSERT_TRUE(mark_disabled(marked));
    make_installed("C:\\Program Files (x86)\\Converted", "CONVERTED");
    ASSERT_TRUE(mark_disabled("C:\\Program Files (x86)\\Converted"));

    auto found = scan_terminals();
    ASSERT_EQ(dirs_of(found), (std::vector<std::string>{a, b, other}));
    const ScannedTerminal want_a{a,
                                 "c:\\program files\\metatrader 5\\terminal64.exe",
                                 "1001",
                                 "Main-Server",
                                 std::string(KIND_INSTALLED),
                                 true};
    EXPECT_EQ(found[0], want_a);
    EXPECT_TRUE(found[1].is_master);
    EXPECT_FALSE(found[2].is_master);
    EXPECT_EQ(found[2].exe, "c:\\program files (x86)\\other mt5\\terminal64.exe");

    // A running copy other than the main one is left alone until it stops; the main
    // terminal stays listed while it runs.
    machine().mkdir(winpath::join(other, LOGS_DIR));
    machine().mkdir(winpath::join(a, LOGS_DIR));
    {
        auto other_log = os::hold_file(winpath::join(other, LOGS_DIR, "20240101.log"));
        auto main_log = os::hold_file(winpath::join(a, LOGS_DIR, "20240101.log"));
        ASSERT_TRUE(other_log && main_log);
        EXPECT_EQ(dirs_of(scan_terminals()), (std::vector<std::string>{a, b}));
    }
    EXPECT_EQ(dirs_of(scan_terminals()), (std::vector<std::string>{a, b, other}));
}

TEST_F(DiscoveryTest, WithoutDataFoldersACopyKeepingItsDataIsTheMainTerminal) {
    machine().write("C:\\Program Files\\XYZ MT5\\terminal64.exe", "MZ");
    machine().mkdir("C:\\Program Files\\XYZ MT5\\Config");
    machine().mkdir("C:\\Program Files\\XYZ MT5\\MQL5");
    machine().write("C:\\Program Files\\NoConfig\\terminal64.exe", "MZ");
    machine().mkdir("C:\\Program Files\\NoConfig\\MQL5");
    machine().write("C:\\Program Files (x86)\\Old MT5\\terminal64.exe", "MZ");
    machine().mkdir("C:\\Program Files (x86)\\Old MT5\\Config");
    machine().mkdir("C:\\Program Files (x86)\\Old MT5\\MQL5");
    ASSERT_TRUE(mark_disabled("C:\\Program Files (x86)\\Old MT5"));
    make_portable("D:\\MT5-1");

    auto found = scan_terminals();
    ASSERT_EQ(dirs_of(found), (std::vector<std::string>{"C:\\Program Files\\XYZ MT5", "D:\\MT5-1"}));
    EXPECT_EQ(found[0].kind, KIND_INSTALLED);
    EXPECT_TRUE(found[0].is_master);
    EXPECT_EQ(found[0].exe, "C:\\Program Files\\XYZ MT5\\terminal64.exe");

    // Any installed data folder takes its place.
    const std::string data = make_installed("C:\\Program Files (x86)\\Bound", "BOUND");
    EXPECT_EQ(dirs_of(scan_terminals()), (std::vector<std::string>{data, "D:\\MT5-1"}));
}

TEST_F(DiscoveryTest, MainTerminalsFirstThenEveryOtherEntryByLowerCasedFolder) {
    const std::string main_data = make_installed("C:\\Program Files\\MetaTrader 5", "MAIN");
    const std::string side = make_installed("C:\\Program Files (x86)\\Side", "SIDE");
    ensure_drive('E');
    for (const char* dir : {"D:\\mt5-2", "D:\\MT5-10", "D:\\Zeta", "D:\\MT5-1", "E:\\Alpha"})
        make_portable(dir);

    // The data root lies under C:\, before every D: folder; "mt5-10" sorts before "mt5-2".
    EXPECT_EQ(dirs_of(scan_terminals()), (std::vector<std::string>{main_data, side, "D:\\MT5-1", "D:\\MT5-10",
                                                                   "D:\\mt5-2", "D:\\Zeta", "E:\\Alpha"}));
}

TEST_F(DiscoveryTest, TerminalRootOutsideTheWalkRootsIsWalkedToo) {
    Config cfg{Config::NoLoad{}};
    cfg.term_root = "C:\\Terminals";
    make_portable("C:\\Terminals\\MT5-5");
    make_portable("C:\\Terminals\\Program Files\\MT5-6");  // same exclusions as the walk
    make_portable("C:\\Other\\MT5-7");

    EXPECT_EQ(dirs_of(scan_terminals()), std::vector<std::string>{});
    EXPECT_EQ(dirs_of(scan_terminals(&cfg)), (std::vector<std::string>{"C:\\Terminals\\MT5-5"}));

    // Inside a walk root it is not walked again.
    cfg.term_root = "D:\\";
    make_portable("D:\\MT5-1");
    EXPECT_EQ(dirs_of(scan_terminals(&cfg)), (std::vector<std::string>{"D:\\MT5-1"}));
}

TEST_F(DiscoveryTest, WithoutDriveDTerminalsMadeUnderCAreFound) {
    KRV_REQUIRE_DRIVE_CONTROL();
    machine().remove_drive('D');
    Config cfg{Config::NoLoad{}};
    cfg.term_root = valid_term_root("D:\\");
    ASSERT_EQ(cfg.term_root, "C:\\");
    make_portable("C:\\MT5-3");
    make_portable("C:\\Windows\\MT5-4");
    make_portable("C:\\Users\\someone\\AppData\\Local\\a\\b\\c\\MT5-9");  // deeper than the limit
    EXPECT_EQ(dirs_of(scan_terminals(&cfg)), (std::vector<std::string>{"C:\\MT5-3"}));
}

}  // namespace
}  // namespace krv
