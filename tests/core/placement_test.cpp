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
        {"no section, other lines byte for byte", "[Common]\nLogin=7 \r\nKeep\tThis=1",
         "[Common]\nLogin=7 \r\nKeep\tThis=1\r\n\r\n[Experts]\r\nWebRequest=1\r\nWebRequestUrl=" + VALUE +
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

}  // namespace
}  // namespace krv
