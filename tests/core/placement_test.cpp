#include "krv_core/expert/placement.h"

#include <gtest/gtest.h>

#include "krv_core/base/terminal_files.h"
#include "krv_core/base/winpath.h"
#include "krv_core/expert/allow_list_setting.h"
#include "krv_core/os/files.h"
#include "krv_core/os/io_error.h"
#include "krv_core/os/system.h"
#include "krv_core/text/encoding.h"
#include "tests/core/discovery_fixture.h"
#include "tests/core/result_compare.h"

namespace krv {
namespace {

using namespace std::string_literals;

constexpr const char* TERM = "D:\\MT5-1";
constexpr const char* PLACED = "D:\\MT5-1\\MQL5\\Experts\\KorvelPro9客户.ex5";
constexpr const char* TARGET_INI = "D:\\MT5-1\\Config\\common.ini";
constexpr const char* SOURCE_INI = "C:\\Source\\Config\\common.ini";

const std::string VALUE(WEBREQUEST_VALUE);

std::string utf16(std::string_view text) {
    return text::encode(text, text::Encoding::utf16le);
}

// The expert shipped beside this test program by the build.
std::string shipped_ex5() {
    const auto bytes = os::read_file(winpath::join(winpath::parent(os::exe_path()), RESOURCE_DIR, EX5_NAME));
    return bytes.value_or("");
}

class ExpertDeployTest : public test::DiscoveryTest {
protected:
    // Ships the expert from the application folder.
    void ship(std::string_view bytes) {
        machine().write(winpath::join(machine().app_dir(), RESOURCE_DIR, EX5_NAME), bytes);
    }
};

TEST_F(ExpertDeployTest, BuildPlacesThePlaceholderExpertBesideTheProgram) {
    const std::string bytes = shipped_ex5();
    EXPECT_TRUE(bytes.starts_with("KRV-PLACEHOLDER-EX5"))
        << "resource\\KorvelPro9客户.ex5 beside " << os::exe_path();
    EXPECT_GT(bytes.size(), 100u);
}

TEST_F(ExpertDeployTest, ShippedExpertIsReadFromTheProgramsResourceFolder) {
    EXPECT_EQ(resource_ex5(), std::nullopt);
    ship("");
    EXPECT_EQ(resource_ex5(), std::nullopt) << "an empty file is nothing to ship";
    ship(shipped_ex5());
    EXPECT_EQ(resource_ex5(), shipped_ex5());
}

TEST_F(ExpertDeployTest, PlacementOverwritesAndCreatesTheExpertsFolder) {
    ship("EX5-v2");
    machine().mkdir(TERM);
    EXPECT_TRUE(deploy_ex5_to_terminal(TERM));
    EXPECT_EQ(machine().read(PLACED), "EX5-v2");
    ship("EX5-v3");
    EXPECT_TRUE(deploy_ex5(TERM));
    EXPECT_EQ(machine().read(PLACED), "EX5-v3");
}

TEST_F(ExpertDeployTest, NothingIsPlacedWithoutExpertOrFolder) {
    machine().mkdir(TERM);
    EXPECT_FALSE(deploy_ex5_to_terminal(TERM)) << "nothing shipped";
    EXPECT_FALSE(os::exists(winpath::join(TERM, MQL5_DIR)));

    ship("EX5");
    EXPECT_FALSE(deploy_ex5_to_terminal(""));
    EXPECT_FALSE(deploy_ex5_to_terminal("D:\\MT5-9"));
    EXPECT_FALSE(os::exists("D:\\MT5-9"));
    machine().write("D:\\file.txt", "x");
    EXPECT_FALSE(deploy_ex5_to_terminal("D:\\file.txt"));
}

TEST_F(ExpertDeployTest, PlacementFailureReachesTheCaller) {
    ship("EX5");
    machine().write(winpath::join(TERM, MQL5_DIR), "");  // a file where the folder goes
    EXPECT_THROW(static_cast<void>(deploy_ex5_to_terminal(TERM)), IoError);
    machine().mkdir(winpath::join("D:\\MT5-2", EXPERTS_DIR, EX5_NAME));  // a folder where the file goes
    EXPECT_THROW(static_cast<void>(deploy_ex5("D:\\MT5-2")), IoError);
}

TEST_F(ExpertDeployTest, InstalledTerminalGetsTheExpert) {
    EXPECT_EQ(deploy_ex5_to_installed(), (Result{false, "未识别到本机 MT5 安装版"}));
    const std::string data =
        make_installed("C:\\Program Files\\MetaTrader 5", "D0E8209F77C8CF37AD8BF550E51FF075");
    EXPECT_EQ(deploy_ex5_to_installed(), (Result{false, "未找到内嵌的Korvel ex5"}));
    ship("EX5");
    const std::string experts = winpath::join(data, EXPERTS_DIR);
    EXPECT_EQ(deploy_ex5_to_installed(), (Result{true, experts}));
    EXPECT_EQ(machine().read(winpath::join(experts, EX5_NAME)), "EX5");
}

TEST_F(ExpertDeployTest, IniPairsAreFoundInAnySectionAndEncoding) {
    const std::string ini =
        "[Common]\r\nWebRequestUrl = first \r\n[Experts]\r\nWebRequest=1\r\n Other=x\r\n"
        "WebRequestUrl=second\r\nWebRequestUrl=\r\nnoequals\r\n";
    const std::map<std::string, std::string> expected = {{"WebRequest", "1"}, {"WebRequestUrl", "second"}};
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"UTF-8", ini},
        {"UTF-16LE with mark", utf16(ini)},
        {"UTF-16LE without mark", utf16(ini).substr(2)},
        {"UTF-8 with mark", text::encode(ini, text::Encoding::utf8_bom)},
        {"UTF-16BE with mark", text::encode(ini, text::Encoding::utf16be)},
        {"code page bytes beside the keys", "[Common]\r\nServer=\xD6\xD0\xCE\xC4\r\n" + ini},
        {"UTF-8 with a stray zero byte", "Note=\0\r\n"s + ini},
        // A rewrite would not take this line for the list, so neither may a reading.
        {"code page byte inside a key", ini + "Web\x80RequestUrl=other\r\n"},
    };
    for (const auto& c : cases) {
        machine().write(SOURCE_INI, c.bytes);
        EXPECT_EQ(read_ini_pairs(std::string(SOURCE_INI), {"WebRequest", "WebRequestUrl"}), expected)
            << c.what;
    }
    EXPECT_TRUE(read_ini_pairs(std::nullopt, {"WebRequestUrl"}).empty());
    EXPECT_TRUE(read_ini_pairs(std::string("C:\\missing.ini"), {"WebRequestUrl"}).empty());
}

TEST_F(ExpertDeployTest, AllowListIsMovedIntoTheExpertsSection) {
    const struct {
        const char* what;
        std::optional<std::string> before;  // absent: no common.ini
        std::string after;
    } cases[] = {
        {"new file", std::nullopt, utf16("[Experts]\r\nWebRequest=1\r\nWebRequestUrl=" + VALUE + "\r\n")},
        {"UTF-8, before the next section",
         "[Common]\r\nLogin=1\r\n[Experts]\r\nAllowDllImport=0\r\n\r\n[Charts]\r\nMaxBars=5000\r\n",
         "[Common]\r\nLogin=1\r\n[Experts]\r\nAllowDllImport=0\r\n\r\nWebRequest=1\r\nWebRequestUrl=" +
             VALUE + "\r\n[Charts]\r\nMaxBars=5000\r\n"},
        {"switched off, no URL", utf16("[Experts]\r\nWebRequest=0\r\nEnabled=1\r\n"),
         utf16("[Experts]\r\nEnabled=1\r\nWebRequest=1\r\nWebRequestUrl=" + VALUE + "\r\n")},
        {"keys in another section, empty URL",
         utf16("[Common]\r\n WebRequest = "
               "1\r\nWebRequestUrl=\r\nLogin=7\r\n[experts]\r\nEnabled=1\r\n\r\n\r\n"),
         utf16("[Common]\r\nLogin=7\r\n[experts]\r\nEnabled=1\r\n\r\n\r\nWebRequest=1\r\nWebRequestUrl=" +
               VALUE + "\r\n")},
        {"no section, other lines byte for byte, CR LF throughout", "[Common]\nLogin=7 \rKeep\tThis=1",
         "[Common]\r\nLogin=7 \r\nKeep\tThis=1\r\n\r\n[Experts]\r\nWebRequest=1\r\nWebRequestUrl=" + VALUE +
             "\r\n"},
        {"mark-less UTF-16 gets its mark", utf16("[Common]\r\nLogin=7\r\n").substr(2),
         utf16("[Common]\r\nLogin=7\r\n\r\n[Experts]\r\nWebRequest=1\r\nWebRequestUrl=" + VALUE + "\r\n")},
        {"case of the keys counts", "[Experts]\r\nwebrequesturl=abc\r\n",
         "[Experts]\r\nwebrequesturl=abc\r\nWebRequest=1\r\nWebRequestUrl=" + VALUE + "\r\n"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(!os::exists(TERM) || os::remove_tree(TERM));
        machine().mkdir(TERM);
        if (c.before)
            machine().write(TARGET_INI, *c.before);
        EXPECT_EQ(ensure_webrequest(TERM, std::nullopt), (Result{true, "内嵌兜底 白名单已写入"})) << c.what;
        EXPECT_EQ(machine().read(TARGET_INI), c.after) << c.what;
    }
}

TEST_F(ExpertDeployTest, SourceValueWinsOverTheBuiltInOne) {
    machine().write(SOURCE_INI, utf16("[Experts]\r\nWebRequestUrl=ABCDEF\r\n").substr(2));  // no mark
    machine().mkdir(TERM);
    EXPECT_EQ(ensure_webrequest(TERM, std::string(SOURCE_INI)), (Result{true, "母版 白名单已写入"}));
    EXPECT_EQ(machine().read(TARGET_INI), utf16("[Experts]\r\nWebRequest=1\r\nWebRequestUrl=ABCDEF\r\n"));
}

TEST_F(ExpertDeployTest, ExistingAllowListIsNeverRewritten) {
    machine().write(SOURCE_INI, "[Experts]\r\nWebRequestUrl=ABCDEF\r\n");
    const struct {
        std::string before;
        std::optional<std::string> source;
        std::string message;
    } cases[] = {
        {utf16("[Experts]\r\nWebRequest=0\r\nWebRequestUrl=ABCDEF\n"), SOURCE_INI, "母版(已是同一串, 未改)"},
        {"[Experts]\r\nWebRequestUrl=" + VALUE, std::nullopt, "内嵌兜底(已是同一串, 未改)"},
        {"[Common]\r\nWebRequestUrl=123456\r\n", SOURCE_INI, "已有白名单(与母版不同, 按规矩不动它)"},
        {"[Common]\r\nWebRequestUrl=123456\r\n", std::nullopt, "已有白名单(与内嵌兜底不同, 按规矩不动它)"},
    };
    for (const auto& c : cases) {
        machine().write(TARGET_INI, c.before);
        EXPECT_EQ(ensure_webrequest(TERM, c.source), (Result{true, c.message})) << c.message;
        EXPECT_EQ(machine().read(TARGET_INI), c.before) << c.message;
    }
}

TEST_F(ExpertDeployTest, UnreadableOrUnwritableTargetIsLeftAlone) {
    // A common.ini that cannot be read is not replaced by one holding only the allow-list.
    machine().mkdir(TARGET_INI);
    const Result unreadable = ensure_webrequest(TERM, std::nullopt);
    EXPECT_FALSE(unreadable.ok);
    EXPECT_TRUE(unreadable.message.starts_with("读 common.ini 失败, 未改动: ")) << unreadable.message;
    EXPECT_GT(unreadable.message.size(), std::string("读 common.ini 失败, 未改动: ").size())
        << "the system's description";
    EXPECT_TRUE(os::is_dir(TARGET_INI));

    const std::string before = utf16("[Common]\r\nLogin=7\r\n");
    machine().write("D:\\MT5-2\\Config\\common.ini", before);
    ASSERT_TRUE(os::set_readonly("D:\\MT5-2\\Config\\common.ini", true));
    const Result refused = ensure_webrequest("D:\\MT5-2", std::nullopt);
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.message.starts_with("写 common.ini 失败: ")) << refused.message;
    EXPECT_GT(refused.message.size(), std::string("写 common.ini 失败: ").size())
        << "the system's description";
    EXPECT_EQ(machine().read("D:\\MT5-2\\Config\\common.ini"), before);
    ASSERT_TRUE(os::set_readonly("D:\\MT5-2\\Config\\common.ini", false));
}

// The shapes in which terminals and hand edits leave common.ini. Every line that is not
// an allow-list key keeps its bytes (code-page text the core cannot decode included),
// the mark stays, and the lines end in CR LF throughout.
struct RealShape {
    const char* what;
    std::string before;
    std::string after;
};

std::vector<RealShape> real_shapes() {
    const std::string allow = "WebRequest=1\r\nWebRequestUrl=" + VALUE + "\r\n";
    // Simplified-Chinese code page: 中文 and a pair whose second byte is a backslash.
    const std::string ansi_head =
        "[Common]\r\nLogin=51234567\r\nServer=\xD6\xD0\xCE\xC4-Demo\r\nProxyEnable=0\r\n[Charts]\r\n"
        "ProfileLast=\xD6\xD0\x81\x5C\r\nMaxBars=100000\r\n[Experts]\r\nAllowLiveTrading=1\r\nEnabled=1\r\n"
        "Profile=0\r\n";
    const std::string ftp = "[Ftp]\r\nLogin=\r\nServer=\r\n";
    const std::string objects = "[Objects]\r\nShowPropertiesOnCreate=0\r\n";
    return {
        {"system code page", ansi_head + ftp, ansi_head + allow + ftp},
        {"UTF-8 with mark and LF endings",
         "\xEF\xBB\xBF[Common]\nLogin=7\nServer=经纪商-Live\n[Experts]\nEnabled=1\n",
         "\xEF\xBB\xBF[Common]\r\nLogin=7\r\nServer=经纪商-Live\r\n[Experts]\r\nEnabled=1\r\n" + allow},
        {"UTF-16LE with the list switched off as 0",
         utf16("[Common]\r\nLogin=7\r\n[Experts]\r\nEnabled=1\r\nWebRequest=0\r\nWebRequestUrl=0\r\n" +
               objects),
         utf16("[Common]\r\nLogin=7\r\n[Experts]\r\nEnabled=1\r\n" + allow + objects)},
        {"UTF-16BE with mark", text::encode("[Common]\r\nServer=经纪商\r\n", text::Encoding::utf16be),
         text::encode("[Common]\r\nServer=经纪商\r\n\r\n[Experts]\r\n" + allow, text::Encoding::utf16be)},
    };
}

TEST_F(ExpertDeployTest, RealFileShapesKeepEveryOtherLineAndTheirMark) {
    for (const RealShape& c : real_shapes()) {
        ASSERT_TRUE(!os::exists(TERM) || os::remove_tree(TERM));
        machine().write(TARGET_INI, c.before);
        EXPECT_EQ(ensure_webrequest(TERM, std::nullopt), (Result{true, "内嵌兜底 白名单已写入"})) << c.what;
        EXPECT_EQ(machine().read(TARGET_INI), c.after) << c.what;
        // The next call must read the file in the encoding it was written in.
        EXPECT_EQ(ensure_webrequest(TERM, std::nullopt), (Result{true, "内嵌兜底(已是同一串, 未改)"}))
            << c.what;
        EXPECT_EQ(machine().read(TARGET_INI), c.after) << c.what;
        EXPECT_EQ(with_allow_list(c.after, VALUE), c.after) << c.what << ": placing twice changes nothing";
    }
}

// Bytes that do not decode as the encoding their mark (or their zero bytes) announce
// cannot be written back in it, nor can a file that would read as another encoding
// once rewritten: the file is left as it is and the caller told so.
TEST_F(ExpertDeployTest, FileThatCannotBeRewrittenInItsEncodingIsRefused) {
    const std::string lines =
        "[Common]\r\nLogin=7\r\nServer=Broker-Live\r\nProxyEnable=0\r\nNewsEnable=1\r\n";
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        // The first rewrite of this one used to move the zero byte into the first 64
        // bytes, and the second call then took the file for UTF-16.
        {"UTF-8 with a zero byte past the first 64 bytes",
         "WebRequest=0\r\nWebRequestUrl=\r\n" + lines + "Note=a\0b\r\n[Experts]\r\nEnabled=1\r\n"s},
        // Both of even length, so that they decode as UTF-16LE: into a text that holds a
        // zero character, and into one without an INI line.
        {"UTF-8 with zero bytes", "[Common]\r\nLogin=7\r\nX=\0\0\0"s},
        {"UTF-8 with a zero byte", "[Common]\r\nLogin=77\r\nX\0"s},
        {"UTF-16LE with an odd length", utf16(lines) + "x"},
        {"UTF-16LE with a lone surrogate",
         utf16("[Common]\r\n") + "\x00\xD8"s + utf16("Login=7\r\n").substr(2)},
        {"UTF-16BE with an odd length", text::encode(lines, text::Encoding::utf16be) + "x"},
        // Code-page text whose first bytes after the removed line are those of a mark.
        {"code page bytes that would become a UTF-8 mark", "WebRequest=0\r\n\xEF\xBB\xBF=1\r\n" + lines},
        {"code page bytes that would become a UTF-16 mark", "WebRequestUrl=0\r\n\xFF\xFE=1\r\n" + lines},
        {"a character that would become a second mark", utf16("WebRequest=0\r\n\xEF\xBB\xBF[Common]\r\n")},
    };
    for (const auto& c : cases) {
        machine().write(TARGET_INI, c.bytes);
        for (int call = 0; call < 2; ++call) {
            EXPECT_EQ(ensure_webrequest(TERM, std::nullopt),
                      (Result{false, "common.ini 无法按原编码改写, 未改动"}))
                << c.what;
            EXPECT_EQ(machine().read(TARGET_INI), c.bytes) << c.what;
        }
        EXPECT_EQ(with_allow_list(c.bytes, VALUE), std::nullopt) << c.what;
    }
}

TEST(AllowListValue, OnlyAValueThatNamesAnAddressCountsAsAList) {
    const struct {
        std::string_view value;
        bool names;
    } cases[] = {
        {"0", false},
        {"1", false},
        {"00", false},
        {"0000", false},
        {"false", false},
        {"ABC", false},  // not whole bytes
        {"", false},
        {"http://x", true},
        {"https://api.example.com/v1", true},
        {"example.com", true},
        {"127.0.0.1", true},
        {"ABCDEF", true},
        {"abcdef", true},
        {WEBREQUEST_VALUE, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(names_web_address(c.value), c.names) << c.value;
}

// A real common.ini holds WebRequestUrl=0: in the target it is no list to keep, in the
// source none to copy.
TEST_F(ExpertDeployTest, AllowListOfZeroCountsAsNone) {
    const struct {
        const char* what;
        std::string source;
        std::optional<std::string> before;
        Result result;
    } cases[] = {
        {"zero in the target",
         "[Experts]\r\nWebRequestUrl=https://api.example.com\r\n",
         "[Experts]\r\nWebRequest=0\r\nWebRequestUrl=0\r\n",
         {true, "母版 白名单已写入"}},
        {"zero in the source",
         "[Experts]\r\nWebRequest=0\r\nWebRequestUrl=0\r\n",
         std::nullopt,
         {true, "内嵌兜底 白名单已写入"}},
        {"zero in both",
         "[Experts]\r\nWebRequestUrl=0\r\n",
         "[Experts]\r\nWebRequestUrl=0\r\n",
         {true, "内嵌兜底 白名单已写入"}},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(!os::exists(TERM) || os::remove_tree(TERM));
        machine().mkdir(TERM);
        machine().write(SOURCE_INI, c.source);
        if (c.before)
            machine().write(TARGET_INI, *c.before);
        EXPECT_EQ(ensure_webrequest(TERM, std::string(SOURCE_INI)), c.result) << c.what;
        const std::string value = c.result.message.starts_with("母版") ? "https://api.example.com" : VALUE;
        const std::string expected = "[Experts]\r\nWebRequest=1\r\nWebRequestUrl=" + value + "\r\n";
        EXPECT_EQ(machine().read(TARGET_INI), c.before ? expected : utf16(expected)) << c.what;
    }
}

}  // namespace
}  // namespace krv
