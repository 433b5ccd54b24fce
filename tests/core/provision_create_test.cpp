// Creating a portable terminal from the main installed terminal: what the new folder
// holds and lacks, the ledger row, and every way the creation can fail.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "krv_core/base/terminal_files.h"
#include "krv_core/base/winpath.h"
#include "krv_core/expert/allow_list_setting.h"
#include "krv_core/expert/placement.h"
#include "krv_core/os/files.h"
#include "krv_core/os/recycle_bin.h"
#include "krv_core/provisioning/creation.h"
#include "krv_core/provisioning/creation_testing.h"
#include "krv_core/text/encoding.h"
#include "tests/core/provision_fixture.h"
#include "tests/core/result_compare.h"
#include "tests/support/small_drive.h"

namespace krv {
namespace {

using Paths = std::vector<std::string>;
using test::tree_of;

constexpr const char* SHIPPED = "EX5 shipped with the manager";
constexpr const char* ALLOW_LIST = "https://api.korvel.example";
constexpr const char* DEPLOYED = "部署完成";
constexpr const char* NO_INSTALLED = "未识别到本机 MT5 安装版（请先安装/启动一次 MT5 再新建终端）";

std::string utf16le(std::string_view text) {
    return text::encode(text, text::Encoding::utf16le);
}

class CreateTest : public test::ProvisionTest {
protected:
    void SetUp() override {
        ProvisionTest::SetUp();
        machine().write(winpath::join(machine().app_dir(), RESOURCE_DIR, EX5_NAME), SHIPPED);
    }

    // The main installed terminal after months of use: logs, charts, accounts, other
    // terminals' channel files, tester settings, archives and history beside the
    // indicators the user added.
    standin::InstalledTerminal install_used() {
        standin::InstalledTerminal main = install_main();
        data_ = main.data_dir;
        put("Config\\common.ini", utf16le("[Common]\r\nLogin=51234567\r\nServer=Korvel-Demo\r\n[Experts]\r\n"
                                          "WebRequest=1\r\nWebRequestUrl=" +
                                          std::string(ALLOW_LIST) + "\r\n"));
        for (const std::string& path :
             std::vector<std::string>{"Config\\accounts.dat",
                                      "Config\\servers.dat",
                                      "Config\\btc.ini",
                                      "Config\\learn_x.ini",
                                      "Config\\mybt.ini",
                                      "Config\\settings.ini",
                                      "logs\\20240101.log",
                                      "MQL5\\logs\\20240101.log",
                                      "MQL5\\Files\\krv_status.txt",
                                      "MQL5\\Files\\krv_cmd.txt",
                                      "MQL5\\Files\\mt_status.json",
                                      "MQL5\\Files\\history.csv",
                                      "MQL5\\Experts\\Advisors\\Mine.ex5",
                                      "MQL5\\Experts\\" + std::string(EX5_NAME),
                                      "MQL5\\Indicators\\Examples\\MACD.ex5",
                                      "MQL5\\Indicators\\Free Indicators\\Fractals.ex5",
                                      "MQL5\\Indicators\\Custom\\Trend.ex5",
                                      "MQL5\\Indicators\\MyBands.ex5",
                                      "MQL5\\Include\\x.mqh",
                                      "MQL5\\Scripts\\s.ex5",
                                      "MQL5\\Profiles\\Charts\\Default\\chart01.chr",
                                      "MQL5\\Images\\logo.bmp",
                                      "_归档_2023\\settings.ini",
                                      "bases\\Korvel-Demo\\history\\EURUSD\\2024.hcc",
                                      "Tester\\cache.dat"}) {
            put(path, "content of " + path);
        }
        return main;
    }

    void put(const std::string& path, std::string_view bytes) {
        machine().write(winpath::join(data_, path), bytes);
    }

    std::string data_;
};

// What a new terminal built from install_used() holds: nothing of the source's accounts,
// charts, logs, programs or channel files.
const Paths NEW_TERMINAL = {
    "Config\\",
    "Config\\common.ini",
    "Config\\mybt.ini",
    "Config\\settings.ini",
    "MQL5\\",
    "MQL5\\Experts\\",
    "MQL5\\Experts\\" + std::string(EX5_NAME),
    "MQL5\\Images\\",
    "MQL5\\Images\\logo.bmp",
    "MQL5\\Indicators\\",
    "MQL5\\Indicators\\Custom\\",
    "MQL5\\Indicators\\Custom\\Trend.ex5",
    "MQL5\\Indicators\\MyBands.ex5",
    "terminal64.exe",
};

TEST_F(CreateTest, ANewTerminalIsACleanCopyWithTheAllowListAndTheShippedExpert) {
    const auto main = install_used();
    test::StepRecorder sink;
    EXPECT_EQ(deploy_terminal(cfg_, 2, &sink), (Result{true, DEPLOYED}));

    const std::string dst = target_of(2);
    EXPECT_EQ(tree_of(dst), NEW_TERMINAL);
    EXPECT_EQ(machine().read(winpath::join(dst, TERM_EXE)), machine().read(main.exe));
    EXPECT_EQ(machine().read(winpath::join(dst, EXPERTS_DIR, EX5_NAME)), SHIPPED);
    EXPECT_EQ(machine().read(winpath::join(dst, "MQL5\\Indicators\\Custom\\Trend.ex5")),
              "content of MQL5\\Indicators\\Custom\\Trend.ex5");
    // The source's common.ini stays behind; the new one holds the allow-list alone, as
    // the terminal writes its files.
    EXPECT_EQ(machine().read(winpath::join(dst, COMMON_INI)),
              utf16le("[Experts]\r\nWebRequest=1\r\nWebRequestUrl=" + std::string(ALLOW_LIST) + "\r\n"));

    ASSERT_EQ(cfg_.accounts.size(), 1u);
    const Account& row = cfg_.accounts[0];
    EXPECT_EQ(row.term_index, 2);
    EXPECT_EQ(row.term_dir, dst);
    EXPECT_EQ(row.term_exe, winpath::join(dst, TERM_EXE));
    EXPECT_TRUE(row.portable);
    EXPECT_EQ(row.server, Account().server) << "a new row has the defaults";

    EXPECT_EQ(sink.step_texts(), (Paths{"复制数据目录", "清理登录信息和残留文件", "写入网页白名单",
                                        "放入Korvel EA", "复制终端主程序"}));
    EXPECT_EQ(sink.count_of("复制数据目录").entries, 5u) << "one count per file copied";
    EXPECT_EQ(sink.count_of("复制终端主程序").entries, 1u);
    // The installed terminal is only read.
    EXPECT_TRUE(os::is_file(winpath::join(data_, "MQL5\\Files\\krv_status.txt")));
    EXPECT_TRUE(os::is_file(winpath::join(data_, ORIGIN_FILE)));
}

TEST_F(CreateTest, WithoutAnAllowListAtTheSourceTheBuiltInOneIsWritten) {
    install_main();
    ASSERT_TRUE(deploy_terminal(cfg_, 3).ok);
    EXPECT_EQ(
        machine().read(winpath::join(target_of(3), COMMON_INI)),
        utf16le("[Experts]\r\nWebRequest=1\r\nWebRequestUrl=" + std::string(WEBREQUEST_VALUE) + "\r\n"));
}

TEST_F(CreateTest, AnExistingRowKeepsItsAccountAndGetsTheNewFolder) {
    install_used();
    add_row(1, "C:\\somewhere", "C:\\somewhere\\terminal64.exe", false);
    Account& row = add_row(4, "D:\\old\\MT5-4", "D:\\old\\MT5-4\\terminal64.exe", false);
    row.name = "主账户";
    row.login = "51234567";
    row.password = "secret";
    row.server = "Korvel-Live";
    row.symbol = "EURUSD";
    Account expected = row;

    ASSERT_EQ(deploy_terminal(cfg_, 4), (Result{true, DEPLOYED}));
    expected.term_dir = target_of(4);
    expected.term_exe = winpath::join(target_of(4), TERM_EXE);
    expected.portable = true;
    ASSERT_EQ(cfg_.accounts.size(), 2u);
    EXPECT_EQ(cfg_.accounts[1], expected);
    EXPECT_EQ(cfg_.accounts[0].term_dir, "C:\\somewhere");
}

TEST_F(CreateTest, FilesKeepTheirTimesAndReadOnlyAttributeAndAHeldFileIsPassedOver) {
    const auto main = install_used();
    const std::string indicator = winpath::join(data_, "MQL5\\Indicators\\Custom\\Trend.ex5");
    const double stamp = 1700000000.0;
    ASSERT_TRUE(os::set_mtime(indicator, stamp));
    ASSERT_TRUE(os::set_readonly(indicator, true));
    ASSERT_TRUE(os::set_mtime(main.exe, stamp + 60));
    // The installed terminal runs and holds a file of its own open.
    auto held = os::hold_file(winpath::join(data_, "MQL5\\Images\\live.bmp"));
    ASSERT_NE(held, nullptr);

    ASSERT_EQ(deploy_terminal(cfg_, 2), (Result{true, DEPLOYED}));
    const std::string copy = winpath::join(target_of(2), "MQL5\\Indicators\\Custom\\Trend.ex5");
    EXPECT_EQ(os::mtime(copy), stamp);
    EXPECT_EQ(os::is_readonly(copy), true);
    EXPECT_EQ(os::mtime(winpath::join(target_of(2), TERM_EXE)), stamp + 60);
    EXPECT_EQ(tree_of(target_of(2)), NEW_TERMINAL) << "live.bmp is left out, everything else is there";
    ASSERT_TRUE(os::set_readonly(copy, false));
    ASSERT_TRUE(os::set_readonly(indicator, false));
}

TEST_F(CreateTest, WithoutAnInstalledTerminalNothingIsCreated) {
    EXPECT_EQ(deploy_terminal(cfg_, 2), (Result{false, NO_INSTALLED}));
    EXPECT_FALSE(os::exists(target_of(2)));
    EXPECT_TRUE(cfg_.accounts.empty());

    // A program folder whose program went between discovery and creation.
    const auto main = install_main();
    ASSERT_TRUE(os::remove_file(main.exe));
    const std::string inst_dir = "c:\\program files\\metatrader 5";
    EXPECT_EQ(deploy_terminal_from(cfg_, 2, inst_dir, main.data_dir, nullptr),
              (Result{false, "安装版主程序缺 terminal64.exe: " + inst_dir}));
    EXPECT_FALSE(os::exists(target_of(2))) << "nothing is made before the program is known to be there";
    EXPECT_TRUE(cfg_.accounts.empty());
}

TEST_F(CreateTest, AFinishedTerminalInTheWayIsRefused) {
    install_main();
    machine().write(winpath::join(target_of(2), TERM_EXE), "another terminal");
    machine().write(winpath::join(target_of(2), "Config\\common.ini"), "its settings");
    EXPECT_EQ(deploy_terminal(cfg_, 2), (Result{false, "目录已存在: " + target_of(2)}));
    EXPECT_EQ(tree_of(target_of(2)), (Paths{"Config\\", "Config\\common.ini", "terminal64.exe"}));
    EXPECT_EQ(machine().read(winpath::join(target_of(2), TERM_EXE)), "another terminal");
    EXPECT_TRUE(cfg_.accounts.empty());
}

TEST_F(CreateTest, ALeftoverGoesToTheRecycleBinAndAFreshTerminalTakesItsPlace) {
    install_used();
    machine().write(winpath::join(target_of(2), "MQL5\\Images\\half.bmp"), "half copied");
    const auto before = os::recycle_bin_count("D:\\");
    ASSERT_TRUE(before) << before.status().message;

    EXPECT_EQ(deploy_terminal(cfg_, 2), (Result{true, DEPLOYED}));
    EXPECT_EQ(tree_of(target_of(2)), NEW_TERMINAL);
    EXPECT_EQ(os::recycle_bin_count("D:\\").value_or(-1), *before + 1);
}

TEST_F(CreateTest, ALeftoverTheBinRefusesStopsTheCreation) {
#ifdef _WIN32
    GTEST_SKIP() << "Wine's shell moves a folder with a held file inside to the trash all the same";
#endif
    install_main();
    const std::string held_path = winpath::join(target_of(2), "MQL5\\logs\\20240101.log");
    machine().mkdir(winpath::parent(held_path));
    auto held = os::hold_file(held_path);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(deploy_terminal(cfg_, 2),
              (Result{false, "残留目录没能送进回收站，请先手动删除再新建: " + target_of(2)}));
    EXPECT_TRUE(os::is_file(held_path));
    EXPECT_FALSE(os::exists(winpath::join(target_of(2), TERM_EXE)));
    EXPECT_TRUE(cfg_.accounts.empty());
}

TEST_F(CreateTest, ALeftoverDeletedByABinThatIsSwitchedOffIsOutOfTheWay) {
#ifdef _WIN32
    GTEST_SKIP() << "the Windows leg's bin cannot be switched off from a test";
#endif
    install_used();
    machine().write("D:\\$Recycle.Bin\\.disabled", "");
    machine().write(winpath::join(target_of(2), "MQL5\\Images\\half.bmp"), "half copied");
    EXPECT_EQ(deploy_terminal(cfg_, 2), (Result{true, DEPLOYED}));
    EXPECT_EQ(tree_of(target_of(2)), NEW_TERMINAL);
}

TEST_F(CreateTest, AStopBetweenFilesLeavesAFolderThatTheNextAttemptReplaces) {
    install_used();
    test::StepRecorder stopping(2);
    EXPECT_EQ(deploy_terminal(cfg_, 2, &stopping), (Result{false, "复制失败: 已按要求停止"}));
    EXPECT_TRUE(os::is_dir(target_of(2)));
    EXPECT_FALSE(os::exists(winpath::join(target_of(2), TERM_EXE)));
    EXPECT_TRUE(cfg_.accounts.empty());
    EXPECT_EQ(stopping.count_of("复制数据目录").entries, 2u);

    EXPECT_EQ(deploy_terminal(cfg_, 2), (Result{true, DEPLOYED}));
    EXPECT_EQ(tree_of(target_of(2)), NEW_TERMINAL);
}

// A sink that does something to the new folder when a step begins, as another program
// might while the creation runs.
class MeddlingSink : public test::StepRecorder {
public:
    MeddlingSink(std::string at_step, std::function<void()> meddle)
        : at_step_(std::move(at_step)), meddle_(std::move(meddle)) {}
    void step(std::string_view text) override {
        StepRecorder::step(text);
        if (text == at_step_)
            meddle_();
    }

private:
    std::string at_step_;
    std::function<void()> meddle_;
};

TEST_F(CreateTest, AnAllowListThatCannotBeWrittenOrNoShippedExpertIsAWarningOfASuccess) {
    install_used();
    // A folder where common.ini goes: the file cannot be read, so it is not written.
    MeddlingSink sink("写入网页白名单", [&] { machine().mkdir(winpath::join(target_of(2), COMMON_INI)); });
    const Result made = deploy_terminal(cfg_, 2, &sink);
    EXPECT_TRUE(made.ok);
    EXPECT_TRUE(made.message.starts_with("部署完成\n⚠ 网页白名单没能写入")) << made.message;
    EXPECT_NE(made.message.find("读 common.ini 失败"), std::string::npos)
        << "with the reason: " << made.message;
    EXPECT_TRUE(os::is_file(winpath::join(target_of(2), TERM_EXE)));
    ASSERT_EQ(cfg_.accounts.size(), 1u);

    // Nothing to ship: the next synchronisation places the expert once there is one.
    ASSERT_TRUE(os::remove_file(winpath::join(machine().app_dir(), RESOURCE_DIR, EX5_NAME)));
    EXPECT_EQ(deploy_terminal(cfg_, 3),
              (Result{true, "部署完成\n⚠ 未找到内嵌的Korvel ex5，新终端里暂时没有放入 EA"}));
    EXPECT_FALSE(os::exists(winpath::join(target_of(3), EXPERTS_DIR)));
    EXPECT_TRUE(os::is_file(winpath::join(target_of(3), TERM_EXE)));
}

TEST_F(CreateTest, AnExpertThatCannotBePlacedFailsTheCreation) {
    install_used();
    const std::string placed = winpath::join(target_of(2), EXPERTS_DIR, EX5_NAME);
    MeddlingSink sink("放入Korvel EA", [&] { machine().mkdir(placed); });
    const Result made = deploy_terminal(cfg_, 2, &sink);
    EXPECT_FALSE(made.ok);
    EXPECT_TRUE(made.message.starts_with("复制失败: ")) << made.message;
    EXPECT_NE(made.message.find(placed), std::string::npos) << made.message;
    EXPECT_FALSE(os::exists(winpath::join(target_of(2), TERM_EXE)));
    EXPECT_TRUE(cfg_.accounts.empty());
}

// The message of a failure to build: "复制失败: ", what could not be done in the
// interface's own words (no English action inside the Chinese message), the folder that
// could not be made and the system's reason.
void expect_copy_failure(const Result& made, const std::string& folder) {
    EXPECT_FALSE(made.ok);
    EXPECT_TRUE(made.message.starts_with("复制失败: 无法创建 " + folder + ": ")) << made.message;
    EXPECT_GT(made.message.size(), std::string("复制失败: ").size() + folder.size() + 2) << "the reason";
}

TEST_F(CreateTest, ATerminalRootThatCannotTakeTheFolderFailsWithTheReason) {
    install_main();
    // A drive that is not there.
    cfg_.term_root = "Q:\\";
    expect_copy_failure(deploy_terminal(cfg_, 2), "Q:\\MT5-2");
    EXPECT_TRUE(cfg_.accounts.empty());
}

TEST_F(CreateTest, AReadOnlyTerminalRootFailsWithTheReason) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows ignores a folder's read-only attribute when files are created in it, and "
                    "the Windows leg runs as an administrator whom folder permissions do not stop";
#endif
    install_main();
    machine().mkdir("D:\\Terminals");
    ASSERT_TRUE(os::set_readonly("D:\\Terminals", true));
    cfg_.term_root = "D:\\Terminals";
    expect_copy_failure(deploy_terminal(cfg_, 2), "D:\\Terminals\\MT5-2");
    EXPECT_FALSE(os::exists("D:\\Terminals\\MT5-2"));
    EXPECT_TRUE(cfg_.accounts.empty());
    ASSERT_TRUE(os::set_readonly("D:\\Terminals", false));
}

// The terminal root on E:, a drive on a small file system of its own that the copy
// fills. Mounting one needs root on a Linux host; a test that cannot have it skips with
// the reason. Windows gives a test no way to make a small drive.
class CreateOnFullDiskTest : public CreateTest {
protected:
    void SetUp() override {
        CreateTest::SetUp();
        drive_ = std::make_unique<test::SmallDrive>(machine(), 'E', "256k");
        if (!drive_->skip_reason().empty())
            GTEST_SKIP() << drive_->skip_reason();
        cfg_.term_root = "E:\\";
    }

    void TearDown() override {
        drive_.reset();
        CreateTest::TearDown();
    }

private:
    std::unique_ptr<test::SmallDrive> drive_;
};

TEST_F(CreateOnFullDiskTest, AFullDriveFailsTheCreationAndLeavesNoCutFile) {
    install_used();
    const std::string big = "MQL5\\Images\\chart-background.bmp";
    put(big, std::string(1024 * 1024, 'x'));

    const Result made = deploy_terminal(cfg_, 2);
    EXPECT_FALSE(made.ok);
    EXPECT_TRUE(made.message.starts_with("复制失败: ")) << made.message;
    EXPECT_NE(made.message.find(winpath::join(data_, big)), std::string::npos) << made.message;
    EXPECT_FALSE(os::exists(winpath::join(target_of(2), big))) << "no cut copy under the file's name";
    EXPECT_FALSE(os::exists(winpath::join(target_of(2), TERM_EXE)));
    EXPECT_TRUE(cfg_.accounts.empty());
}

}  // namespace
}  // namespace krv
