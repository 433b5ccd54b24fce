#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "krv_core/os/files.h"
#include "krv_core/os/system.h"
#include "krv_core/records/ledger.h"
#include "tests/support/test_machine.h"

namespace krv {
namespace {

// Works on the file that config_path names on the test machine. write_config puts the bytes there
// without going through Config, which lets a test load text that save would not produce.
class LedgerTest : public test::MachineTest {
protected:
    std::string path() const { return config_path(); }
    void write_config(std::string_view text) { machine().write(path(), text); }
};

TEST_F(LedgerTest, MissingFileGivesDefaults) {
    Config cfg;
    EXPECT_EQ(cfg.term_root, "D:\\");
    EXPECT_TRUE(cfg.accounts.empty());
    EXPECT_EQ(cfg.term_width, 512);
    EXPECT_EQ(cfg.term_height, 456);
    EXPECT_EQ(cfg.layout, "grid");
    EXPECT_EQ(cfg.header_ver, 0);
    EXPECT_FALSE(os::exists(path())) << "loading alone must not create the file";
}

TEST_F(LedgerTest, WithoutDriveDTheRootFallsBackToCAndIsSavedSo) {
    KRV_REQUIRE_DRIVE_CONTROL();
    machine().remove_drive('D');
    Config cfg;
    EXPECT_EQ(cfg.term_root, "C:\\");
    ASSERT_TRUE(cfg.save());
    EXPECT_NE(machine().read(path()).find(R"("term_root": "C:\\")"), std::string::npos);
}

TEST_F(LedgerTest, TermRootIsCheckedAgainstExistingDrives) {
    struct Case {
        const char* stored;
        const char* loaded;
    };
    const Case cases[] = {
        {R"(Y:\\MT5)", "C:\\"},                     // no such drive
        {R"(  D:\\Terminals  )", "D:\\Terminals"},  // trimmed, drive exists
        {R"(d:\\lower)", "d:\\lower"},              // kept as written
        {R"(MT5)", "C:\\"},                         // relative
        {R"(\\\\server\\share)", "C:\\"},           // network share
        {"   ", "C:\\"},
        {"", "C:\\"},
    };
    for (const auto& c : cases) {
        write_config(std::string(R"({"term_root": ")") + c.stored + "\"}");
        Config cfg;
        EXPECT_EQ(cfg.term_root, c.loaded) << "stored: " << c.stored;
    }
    EXPECT_EQ(valid_term_root("D:\\MT5"), "D:\\MT5");
}

TEST_F(LedgerTest, SavedFileHasTheExactFormat) {
    Config cfg(Config::NoLoad{});
    cfg.tree_header = "00ff";
    Account a;
    a.name = "黄金一号";
    a.login = "5001234";
    a.term_dir = "D:\\MT5-2";
    a.term_exe = "D:\\MT5-2\\terminal64.exe";
    a.term_index = 2;
    cfg.accounts.push_back(a);
    ASSERT_TRUE(cfg.save());

    const std::string expected =
        "{\r\n"
        "  \"term_root\": \"D:\\\\\",\r\n"
        "  \"term_width\": 512,\r\n"
        "  \"term_height\": 456,\r\n"
        "  \"layout\": \"grid\",\r\n"
        "  \"tree_header\": \"00ff\",\r\n"
        "  \"mgmt_header\": \"\",\r\n"
        "  \"header_ver\": 0,\r\n"
        "  \"accounts\": [\r\n"
        "    {\r\n"
        "      \"name\": \"黄金一号\",\r\n"
        "      \"login\": \"5001234\",\r\n"
        "      \"password\": \"\",\r\n"
        "      \"server\": \"DooTechnology-Demo\",\r\n"
        "      \"symbol\": \"XAUUSD.c\",\r\n"
        "      \"term_dir\": \"D:\\\\MT5-2\",\r\n"
        "      \"term_exe\": \"D:\\\\MT5-2\\\\terminal64.exe\",\r\n"
        "      \"portable\": true,\r\n"
        "      \"term_index\": 2,\r\n"
        "      \"enabled\": true\r\n"
        "    }\r\n"
        "  ]\r\n"
        "}";
    EXPECT_EQ(machine().read(path()), expected);
}

TEST_F(LedgerTest, EmptyAccountListIsWrittenOnItsNameLine) {
    Config cfg(Config::NoLoad{});
    ASSERT_TRUE(cfg.save());
    const std::string text = machine().read(path());
    // The text searched for runs from the list to the closing brace, so it also holds accounts to
    // being the last member.
    EXPECT_NE(text.find("  \"accounts\": []\r\n}"), std::string::npos) << text;
    EXPECT_EQ(text.back(), '}');
}

TEST_F(LedgerTest, SaveAndLoadRoundTrip) {
    Config cfg(Config::NoLoad{});
    cfg.term_root = "D:\\Traders";
    cfg.term_width = 640;
    cfg.layout = "cascade";
    cfg.mgmt_header = "abcdef";
    cfg.header_ver = 13;
    // Each row differs from the defaults in another place: row 1 is not portable, row 2 has a
    // password and row 3 is disabled. A value read into the wrong row or member therefore breaks
    // the comparison of the lists below. The names carry quotes and a line break, which have to
    // survive JSON escaping.
    for (int i = 1; i <= 3; ++i) {
        Account a;
        a.name = "账户 \"" + std::to_string(i) + "\"\n第二行";
        a.login = std::to_string(1000 + i);
        a.password = i == 2 ? "p@ss 密码" : "";
        a.portable = i != 1;
        a.enabled = i != 3;
        a.term_index = i;
        cfg.accounts.push_back(a);
    }
    machine().mkdir("D:\\Traders");
    ASSERT_TRUE(cfg.save());

    Config back;
    EXPECT_EQ(back.term_root, cfg.term_root);
    EXPECT_EQ(back.term_width, 640);
    EXPECT_EQ(back.layout, "cascade");
    EXPECT_EQ(back.mgmt_header, "abcdef");
    EXPECT_EQ(back.header_ver, 13);
    EXPECT_EQ(back.accounts, cfg.accounts);
}

TEST_F(LedgerTest, LoginAlwaysBecomesText) {
    // The first login is a JSON number and the second a text; both must load as text, and the save
    // then writes the number back in quotes.
    write_config(R"({"accounts": [{"login": 5001234, "term_index": 3}, {"login": "77"}]})");
    Config cfg;
    ASSERT_EQ(cfg.accounts.size(), 2u);
    EXPECT_EQ(cfg.accounts[0].login, "5001234");
    EXPECT_EQ(cfg.accounts[1].login, "77");
    ASSERT_TRUE(cfg.save());
    EXPECT_NE(machine().read(path()).find(R"("login": "5001234")"), std::string::npos);
}

TEST_F(LedgerTest, MissingAccountMembersTakeDefaults) {
    // The member "extra" is not one of an account's fields; it must be passed over without costing
    // the row or its term_index.
    write_config(R"({"accounts": [{"name": "x", "term_index": 4, "extra": [1, 2]}]})");
    Config cfg;
    ASSERT_EQ(cfg.accounts.size(), 1u);
    const Account& a = cfg.accounts[0];
    EXPECT_EQ(a.server, "DooTechnology-Demo");
    EXPECT_EQ(a.symbol, "XAUUSD.c");
    EXPECT_TRUE(a.portable);
    EXPECT_TRUE(a.enabled);
    EXPECT_EQ(a.term_index, 4);
}

// A hand-edited number must not wrap onto another terminal or size: a number that int
// cannot hold is a wrong member like any other.
TEST_F(LedgerTest, NumbersOutsideTheirRangeKeepTheDefault) {
    struct Case {
        const char* stored;
        int width;  // term_width and the row's term_index after loading; default 512 and 0
        int index;
    };
    // The first rows are chosen by what a cast to a 32-bit int would make of them: 4294967808 is
    // 2^32 + 512 and would become 512, 4294967297 and -4294967295 would both become 1, and
    // 18446744073709551615 would become -1. In the first row the width cannot show the wrap, as
    // 512 is its default, but the index can. 1e3 is refused because JSON reads it as a float,
    // although 1000 would fit. The two limits of int themselves are accepted.
    const Case cases[] = {
        {"4294967808", 512, 0},
        {"4294967297", 512, 0},
        {"-4294967295", 512, 0},
        {"2147483648", 512, 0},
        {"-2147483649", 512, 0},
        {"18446744073709551615", 512, 0},
        {"99999999999999999999999", 512, 0},  // beyond every integer: read as a float
        {"1e3", 512, 0},
        {"2147483647", 2147483647, 2147483647},
        {"-2147483648", -2147483648, -2147483648},
        {"640", 640, 640},
    };
    for (const auto& c : cases) {
        // The same text goes into both members, so one load checks the top level and the account
        // row.
        write_config(std::string(R"({"term_width": )") + c.stored + R"(, "accounts": [{"term_index": )" +
                     c.stored + "}]}");
        Config cfg;
        EXPECT_EQ(cfg.term_width, c.width) << c.stored;
        ASSERT_EQ(cfg.accounts.size(), 1u) << c.stored;
        EXPECT_EQ(cfg.accounts[0].term_index, c.index) << c.stored;
    }
}

TEST_F(LedgerTest, DamagedFileKeepsWhatWasReadBeforeTheFailure) {
    struct Case {
        const char* what;
        const char* text;
        int width;  // term_width after loading
    };
    // The width tells how far loading came. Text that does not parse yields nothing, so 800 is
    // lost even where it stands before the damage. When only accounts is wrong, the members taken
    // earlier keep their values. The list is all or nothing: the good row with login 1 is dropped
    // together with the 5 after it.
    const Case cases[] = {
        {"not JSON", R"({"term_width": 800, "accounts": [)", 512},
        {"top level is a list", R"([{"term_width": 800}])", 512},
        {"an account is not an object", R"({"term_width": 800, "accounts": [{"login": "1"}, 5]})", 800},
        {"accounts is not a list", R"({"term_width": 800, "accounts": {"login": "1"}})", 800},
        {"bytes that are not UTF-8", "{\"term_width\": 800, \"layout\": \"\xff\xfe\"}", 512},
    };
    for (const auto& c : cases) {
        write_config(c.text);
        // The capture must start before the Config is constructed, since the message is printed
        // during loading.
        testing::internal::CaptureStdout();
        Config cfg;
        const std::string out = testing::internal::GetCapturedStdout();
        // rfind with position 0 can match only at the start, so the result 0 means that the output
        // begins with this text.
        EXPECT_EQ(out.rfind("配置读取失败: ", 0), 0u) << c.what << ": " << out;
        EXPECT_EQ(out.back(), '\n') << c.what;
        EXPECT_EQ(cfg.term_width, c.width) << c.what;
        EXPECT_TRUE(cfg.accounts.empty()) << c.what;
        EXPECT_EQ(cfg.term_root, "D:\\") << c.what;
        EXPECT_EQ(machine().read(path()), c.text) << c.what << ": the file stays untouched";
    }
}

TEST_F(LedgerTest, PasswordIsStoredProtected) {
    Config cfg(Config::NoLoad{});
    Account a;
    a.password = "s3cret-密码";
    a.term_index = 1;
    cfg.accounts.push_back(a);
    ASSERT_TRUE(cfg.save());

    const std::string text = machine().read(path());
    EXPECT_EQ(text.find("s3cret"), std::string::npos) << "the password must not be stored in the clear";
    // The prefix marks a protected value in the file. Loading takes a password without it as plain
    // text, as the test with "plain-old" shows.
    EXPECT_NE(text.find(std::string("\"password\": \"") + std::string(os::SECRET_PREFIX)), std::string::npos);

    Config back;
    ASSERT_EQ(back.accounts.size(), 1u);
    EXPECT_EQ(back.accounts[0].password, "s3cret-密码");
}

TEST_F(LedgerTest, UnreadableFileSaysWhyAndKeepsTheDefaults) {
    machine().mkdir(path());  // a folder where the file should be
    testing::internal::CaptureStdout();
    Config cfg;
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string head = "配置读取失败: 无法读取 " + path() + ": ";
    EXPECT_EQ(out.rfind(head, 0), 0u) << out;
    EXPECT_GT(out.size(), head.size() + 1) << "the system's description follows";
    EXPECT_EQ(cfg.term_width, 512);
    EXPECT_TRUE(cfg.accounts.empty());
}

TEST_F(LedgerTest, PlainPasswordIsReadAndProtectedAtTheNextSave) {
    write_config(R"({"accounts": [{"password": "plain-old", "term_index": 1}, {"password": ""}]})");
    Config cfg;
    ASSERT_EQ(cfg.accounts.size(), 2u);
    EXPECT_EQ(cfg.accounts[0].password, "plain-old");
    EXPECT_EQ(cfg.accounts[1].password, "");
    // Nothing was changed between loading and saving, so a save by itself is enough to turn the
    // plain password into a protected one.
    ASSERT_TRUE(cfg.save());
    const std::string text = machine().read(path());
    EXPECT_EQ(text.find("plain-old"), std::string::npos);
    EXPECT_NE(text.find(R"("password": "")"), std::string::npos) << "an empty password stays empty";
}

TEST_F(LedgerTest, RefusedSaveChangesNothing) {
    write_config(R"({"term_width": 700})");
    ASSERT_TRUE(os::set_readonly(path(), true));
    Config cfg;
    cfg.term_width = 999;
    // Loading works on a read-only file, so the refusal comes first at the save. The caller learns
    // the cause from the status; afterwards memory holds 999 and the disk still 700, and the
    // object is not rolled back.
    const os::Status refused = cfg.save();
    EXPECT_EQ(refused.err, os::Err::access_denied) << refused.message;
    EXPECT_EQ(cfg.term_width, 999);
    ASSERT_TRUE(os::set_readonly(path(), false));
    EXPECT_EQ(machine().read(path()), R"({"term_width": 700})");
}

TEST_F(LedgerTest, SaveLeavesNoTemporaryFileBehind) {
    write_config("{}");
    Config cfg;
    ASSERT_TRUE(cfg.save());
    // The second save replaces a file that save itself wrote. Anything left over from either would
    // appear as a second entry in the listing.
    ASSERT_TRUE(cfg.save());
    auto listing = os::list_dir(machine().app_dir());
    ASSERT_TRUE(listing);
    ASSERT_EQ(listing->size(), 1u);
    EXPECT_EQ((*listing)[0].name, "config.json");
}

TEST_F(LedgerTest, TerminalFolderAndProgramOfARow) {
    Config cfg(Config::NoLoad{});
    cfg.term_root = "D:\\";
    Account with_dir;
    with_dir.term_index = 2;
    with_dir.term_dir = "C:\\Users\\u\\AppData\\Roaming\\MetaQuotes\\Terminal\\ABC";
    with_dir.term_exe = "C:\\Program Files\\MT5\\terminal64.exe";
    Account empty_dir;
    empty_dir.term_index = 5;
    Account shadowed;  // a second row with number 2 is never found
    shadowed.term_index = 2;
    shadowed.term_dir = "E:\\other";
    // The three rows cover a stored folder, a row without one and a repeated number. The search
    // stops at the first match, so the order in this list decides that number 2 means with_dir.
    cfg.accounts = {with_dir, empty_dir, shadowed};

    struct Case {
        int idx;
        const char* dir;
        const char* exe;
    };
    const Case cases[] = {
        {2, "C:\\Users\\u\\AppData\\Roaming\\MetaQuotes\\Terminal\\ABC",
         "C:\\Program Files\\MT5\\terminal64.exe"},
        {5, "D:\\MT5-5", "D:\\MT5-5\\terminal64.exe"},
        {7, "D:\\MT5-7", "D:\\MT5-7\\terminal64.exe"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(term_dir_path(cfg, c.idx), c.dir) << c.idx;
        EXPECT_EQ(term_exe(cfg, c.idx), c.exe) << c.idx;
    }
    cfg.term_root = "D:\\Terminals";
    // The path is built at the call, so a changed root takes effect at once for numbers without a
    // stored folder.
    EXPECT_EQ(term_dir_path(cfg, 9), "D:\\Terminals\\MT5-9");
    EXPECT_EQ(acct_by_index(cfg, 2)->term_dir, with_dir.term_dir);
    // A number without a row gives a null pointer, so callers must check before they use the
    // account.
    EXPECT_EQ(acct_by_index(cfg, 3), nullptr);
}

TEST_F(LedgerTest, AccountMapFormListsTheTenFieldsInOrder) {
    Account a = Account::from_dict(nlohmann::ordered_json{{"login", 42}, {"portable", false}});
    EXPECT_EQ(a.login, "42");
    EXPECT_FALSE(a.portable);
    // ordered_json keeps the order of insertion, where the library's default json type would sort
    // the keys by name. The order checked here is the one in which the saved file lists the
    // fields.
    const auto dict = a.to_dict();
    std::vector<std::string> keys;
    for (const auto& [k, v] : dict.items())
        keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"name", "login", "password", "server", "symbol", "term_dir",
                                              "term_exe", "portable", "term_index", "enabled"}));
    // Called directly, from_dict throws when the value is not an object; during the load of a file
    // such a row ends in the printed message instead.
    EXPECT_THROW(Account::from_dict(nlohmann::ordered_json::array()), std::invalid_argument);
}

}  // namespace
}  // namespace krv
