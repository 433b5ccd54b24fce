#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <string>
#include <string_view>

#include "krv_core/os/files.h"
#include "krv_core/os/process.h"
#include "krv_core/records/ledger.h"
#include "krv_core/records/registry.h"
#include "krv_core/records/registry_testing.h"
#include "krv_core/text/lines.h"
#include "krv_core/text/numbers.h"
#include "tests/support/sleeper_path.h"
#include "tests/support/test_machine.h"
#include "tests/support/wait.h"

namespace krv {
namespace {

TermIndexMap map_of(std::initializer_list<std::pair<const char*, int>> entries) {
    TermIndexMap map;
    for (const auto& [key, n] : entries)
        map.set(key, n);
    return map;
}

TEST(NormKey, OneFolderGivesOneKey) {
    struct Case {
        const char* path;
        const char* key;
    };
    const Case cases[] = {
        {"D:/MT5-3/", "d:\\mt5-3"},
        {"d:\\mt5-3", "d:\\mt5-3"},
        {"D:\\MT5-3\\.", "d:\\mt5-3"},
        {"D:\\\\Traders//MT5-3", "d:\\traders\\mt5-3"},
        {"D:\\Traders\\..\\MT5-3", "d:\\mt5-3"},
        {"C:\\", "c:\\"},
        {"C:/", "c:\\"},
        {"C:\\Users\\ÄÖÜ\\Терминал", "c:\\users\\äöü\\терминал"},
        {"E:\\交易\\MT5-1", "e:\\交易\\mt5-1"},
        // ".." above a root stays at the root, as Windows resolves it.
        {"C:\\..\\x", "c:\\x"},
        {"C:\\..", "c:\\"},
        {"D:/MT5-3/../../../MT5-3", "d:\\mt5-3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(norm_key(c.path), c.key) << c.path;
        EXPECT_EQ(norm_key(c.key), c.key) << "a key is its own key: " << c.key;
    }
}

TEST(IndexForDir, FolderNameGivesItsNumberWhenFree) {
    const TermIndexMap held_1_2_4 = map_of({{"a", 1}, {"b", 2}, {"c", 4}});
    const TermIndexMap held_9 = map_of({{"x", 9}});
    struct Case {
        const char* dir;
        const TermIndexMap* map;
        int expected;
    };
    const TermIndexMap empty;
    const Case cases[] = {
        {"D:\\MT5-9", &empty, 9},    // the name's number, though smaller ones are free
        {"D:\\MT5-9\\", &empty, 9},  // trailing separator
        {"D:/MT5-9/", &empty, 9},
        {"D:\\MT5-9", &held_9, 1},   // taken: smallest free
        {"D:\\MT5-007", &empty, 7},  // leading zeros
        {"D:\\mt5-4", &empty, 1},    // lower case does not count
        {"D:\\MT5-4 copy", &empty, 1},
        {"D:\\MT5-0", &empty, 1},
        {"D:\\MT5-", &empty, 1},
        {"D:\\MT5-99999999999999999999", &empty, 1},  // not a number we can hold
        {"D:\\Terminal", &held_1_2_4, 3},
        {"D:\\MT5-3", &held_1_2_4, 3},
        {"D:\\MT5-2", &held_1_2_4, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(index_for_dir(c.dir, *c.map), c.expected) << c.dir;

    TermIndexMap growing = held_1_2_4;
    growing.set(norm_key("D:\\Terminal"), index_for_dir("D:\\Terminal", growing));
    EXPECT_EQ(index_for_dir("D:\\Other", growing), 5);
}

TEST(TermIndexMapTest, KeepsInsertionOrderAndReplacesInPlace) {
    TermIndexMap map = map_of({{"d:\\b", 2}, {"d:\\a", 1}});
    map.set("d:\\b", 7);
    ASSERT_EQ(map.size(), 2u);
    EXPECT_EQ(map.entries()[0], (TermIndexMap::Entry{"d:\\b", 7}));
    EXPECT_EQ(*map.find("d:\\a"), 1);
    EXPECT_EQ(map.find("d:\\c"), nullptr);
    EXPECT_FALSE(map.holds_number(2)) << "the replaced number is free again";
    EXPECT_TRUE(map.holds_number(7));
    map.set("d:\\c", 1);
    EXPECT_EQ(map.erase_number(1), 2);
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(next_free_index_from(map), 1);
    EXPECT_EQ(map.find("d:\\a"), nullptr);
    ASSERT_NE(map.find("d:\\b"), nullptr) << "what stays is still found after an erase";
    EXPECT_EQ(*map.find("d:\\b"), 7);
    map.set("d:\\a", 3);
    EXPECT_EQ(map.entries().back(), (TermIndexMap::Entry{"d:\\a", 3}));
}

TEST(TermIndexFile, ReadingRulesForHandEditedFiles) {
    const std::string text =
        "# comment = 1\r\n"
        "\r\n"
        "d:\\mt5-2 = two\r\n"
        "d:\\mt5-2=2\r\n"
        "  D:/MT5-5/  =  +5  \n"
        "no equals sign\r\n"
        " = 8\r\n"
        "d:\\mt5-6 = 6.0\r\n"
        "d:\\mt5-7 = 7\r"
        "E:\\X = -3\r\n"
        "d:\\mt5-2 = 12\r\n"
        "d:\\weird = 1 = 2\r\n";
    const TermIndexMap map = parse_term_indexes(text);
    const TermIndexMap expected =
        map_of({{"d:\\mt5-2", 12}, {"d:\\mt5-5", 5}, {"d:\\mt5-7", 7}, {"e:\\x", -3}});
    EXPECT_EQ(map, expected);
}

TEST(TermIndexFile, SavedTextListsEntriesByAscendingNumber) {
    const TermIndexMap map = map_of({{"d:\\mt5-3", 3}, {"c:\\a", 1}, {"d:\\z", 2}, {"d:\\y", 2}});
    EXPECT_EQ(term_indexes_text(map),
              "# 终端固定编号映射：文件夹路径 = 编号 (1=主)\r\n"
              "# 编号只增/补空，永不重排\r\n"
              "c:\\a = 1\r\n"
              "d:\\z = 2\r\n"
              "d:\\y = 2\r\n"
              "d:\\mt5-3 = 3\r\n");
}

// Keys that a plain line would not give back stand quoted; ordinary keys keep the plain
// line that older files have.
TEST(TermIndexFile, KeysThatAPlainLineWouldLoseAreQuoted) {
    struct Case {
        std::string key;
        const char* line;
    };
    const Case cases[] = {
        {"d:\\mt5-1", "d:\\mt5-1 = 1"},
        {"d:\\100%\\#1;x", "d:\\100%\\#1;x = 1"},
        {"#mt5", "\"#mt5\" = 1"},
        {";mt5", "\";mt5\" = 1"},
        {"\"q\"", "\"%22q%22\" = 1"},
        {"d:\\a=b", "\"d:\\a%3Db\" = 1"},
        {"d:\\x\t", "\"d:\\x%09\" = 1"},
        {" d:\\x", "\" d:\\x\" = 1"},
        {"d:\\x\u3000", "\"d:\\x\u3000\" = 1"},
        {"d:\\a\r\nb", "\"d:\\a%0D%0Ab\" = 1"},
        {"d:\\\xff%", "\"d:\\%FF%25\" = 1"},
        {"", "\"\" = 1"},
    };
    for (const auto& c : cases) {
        TermIndexMap map;
        map.set(c.key, 1);
        const std::string text = term_indexes_text(map);
        const std::size_t body = text.find("\r\n", text.find("\r\n") + 2) + 2;
        EXPECT_EQ(text.substr(body), std::string(c.line) + "\r\n") << c.key;
        EXPECT_EQ(parse_term_indexes(text), map) << c.key;
    }
}

TEST(TermIndexFile, QuotedKeysWrittenByHandAreRead) {
    const std::string text =
        "\"D:/Traders/MT5-2/\" = 2\r\n"  // quoted, then made canonical
        "  \"d:\\%zz%4\"  =  4  \r\n"    // a '%' without two hex digits stands for itself
        "\"d:\\open = 5\r\n"             // no closing quote: a plain line
        "\"d:\\a\" b = 6\r\n"            // no "=" after the quote: a plain line
        "\"#x\" = seven\r\n";            // the value still has to be a number
    const TermIndexMap expected =
        map_of({{"d:\\traders\\mt5-2", 2}, {"d:\\%zz%4", 4}, {"\"d:\\open", 5}, {"\"d:\\a\" b", 6}});
    EXPECT_EQ(parse_term_indexes(text), expected);
}

class RegistryTest : public test::MachineTest {};

// Folder texts made of the pieces that the file format and the key rules care about,
// so that they meet each other in every order.
TEST_F(RegistryTest, SaveThenLoadKeepsEveryKeyThatNormKeyGives) {
    const std::string_view pieces[] = {
        "C:",     "\\",     "/",  ".",  "..", "#",    ";",    "\"",    "=",        "%",
        "%4",     " ",      "\t", "\r", "\n", "\x01", "\x7f", "\xff",  "\xe4\xb8", "\xc2\x85",
        "\u3000", "\u00a0", "a",  "Ä",  "Σ",  "İ",    "交易", "MT5-1", "s:",       std::string_view("\0", 1)};
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(1, 8);
    for (int batch = 0; batch < 10; ++batch) {
        TermIndexMap map;
        for (int i = 1; i <= 300; ++i) {
            std::string path;
            for (int n = length(random); n > 0; --n)
                path += pieces[piece(random)];
            map.set(norm_key(path), batch * 1000 + i);
        }
        ASSERT_TRUE(save_term_indexes(map));
        const TermIndexMap back = load_term_indexes();
        for (const auto& [key, number] : map.entries()) {
            const int* found = back.find(key);
            ASSERT_NE(found, nullptr) << "lost: \"" << key << "\"\n" << machine().read(index_file());
            EXPECT_EQ(*found, number) << key;
        }
        EXPECT_EQ(back.size(), map.size());
    }
}

TEST_F(RegistryTest, MissingOrUnreadableFileGivesAnEmptyMap) {
    EXPECT_TRUE(load_term_indexes().empty());
    machine().mkdir(index_file());  // a folder where the file should be
    EXPECT_TRUE(load_term_indexes().empty());
}

TEST_F(RegistryTest, ReadingForASaveTellsAMissingFileFromAnUnreadableOne) {
    const os::Outcome<TermIndexMap> missing = read_term_indexes();
    ASSERT_TRUE(missing.has_value()) << missing.status().message;
    EXPECT_TRUE(missing->empty());
    machine().mkdir(index_file());
    const os::Outcome<TermIndexMap> unreadable = read_term_indexes();
    EXPECT_FALSE(unreadable.has_value());
    EXPECT_FALSE(unreadable.status().message.empty());
}

TEST_F(RegistryTest, AllocationNeverOverwritesAFileItCannotRead) {
    Config cfg(Config::NoLoad{});
    cfg.term_root = "D:\\";
    machine().mkdir(index_file());  // a folder where the file should be
    const NewIndex next = alloc_new_index(cfg);
    EXPECT_EQ(next.index, 1);
    EXPECT_FALSE(next.saved);
    EXPECT_FALSE(next.saved.message.empty());
    EXPECT_TRUE(os::is_dir(index_file())) << "left as it was";
}

TEST_F(RegistryTest, SaveThenLoadGivesTheSameMap) {
    const TermIndexMap map = map_of({{"c:\\users\\u\\appdata\\roaming\\metaquotes\\terminal\\abc", 1},
                                     {"d:\\mt5-1", 2},
                                     {"d:\\交易\\mt5", 3}});
    ASSERT_TRUE(save_term_indexes(map));
    EXPECT_EQ(load_term_indexes(), map);
    EXPECT_EQ(machine().read(index_file()), term_indexes_text(map));
}

TEST_F(RegistryTest, RefusedSaveSaysWhyAndKeepsTheFile) {
    ASSERT_TRUE(save_term_indexes(map_of({{"d:\\mt5-1", 1}})));
    const std::string before = machine().read(index_file());
    ASSERT_TRUE(os::set_readonly(index_file(), true));
    const os::Status refused = save_term_indexes(map_of({{"d:\\mt5-9", 9}}));
    EXPECT_EQ(refused.err, os::Err::access_denied) << refused.message;
    ASSERT_TRUE(os::set_readonly(index_file(), false));
    EXPECT_EQ(machine().read(index_file()), before);
}

TEST_F(RegistryTest, AllocationPassesOverNumbersInUseAndReservesAtOnce) {
    Config cfg(Config::NoLoad{});
    cfg.term_root = "D:\\";
    ASSERT_TRUE(save_term_indexes(map_of({{"c:\\installed", 1}, {"d:\\mt5-3", 3}})));
    machine().mkdir("D:\\MT5-2");                   // on disk, not in the file
    machine().write("D:\\MT5-4", "a file counts");  // files count as well
    machine().mkdir("D:\\mt5-5");                   // lower case does not
    Account row;
    row.term_index = 5;
    cfg.accounts.push_back(row);
    Account unnumbered;  // number 0 is no number
    cfg.accounts.push_back(unnumbered);

    const NewIndex first = alloc_new_index(cfg);
    EXPECT_EQ(first.index, 6);
    EXPECT_EQ(first.folder, "D:\\MT5-6");
    EXPECT_TRUE(first.saved);
    const TermIndexMap saved = load_term_indexes();
    ASSERT_NE(saved.find("d:\\mt5-6"), nullptr);
    EXPECT_EQ(*saved.find("d:\\mt5-6"), 6);

    // The reservation stands even though the folder was never made.
    EXPECT_EQ(alloc_new_index(cfg).index, 7);
}

TEST_F(RegistryTest, AllocationUnderAMissingRootUsesTheFileAndLedgerOnly) {
    Config cfg(Config::NoLoad{});
    cfg.term_root = "D:\\NotThere";
    const NewIndex next = alloc_new_index(cfg);
    EXPECT_EQ(next.index, 1);
    EXPECT_EQ(next.folder, "D:\\NotThere\\MT5-1");
}

TEST_F(RegistryTest, AllocationThatCannotBeSavedSaysWhyAndReservesNothing) {
    Config cfg(Config::NoLoad{});
    cfg.term_root = "D:\\";
    ASSERT_TRUE(save_term_indexes(map_of({{"d:\\mt5-1", 1}})));
    const std::string before = machine().read(index_file());
    ASSERT_TRUE(os::set_readonly(index_file(), true));

    const NewIndex refused = alloc_new_index(cfg);
    EXPECT_EQ(refused.index, 2);
    EXPECT_EQ(refused.folder, "D:\\MT5-2");
    EXPECT_EQ(refused.saved.err, os::Err::access_denied);
    EXPECT_FALSE(refused.saved.message.empty());

    ASSERT_TRUE(os::set_readonly(index_file(), false));
    EXPECT_EQ(machine().read(index_file()), before);
    EXPECT_EQ(alloc_new_index(cfg).index, 2) << "the refused reservation left the number free";
}

// Two processes reserving numbers at the same time, as the watchdog and the console or
// two program folders on a shared drive may: without one lock around each load and
// save, both load the same file and each saves over the other's reservation.
TEST_F(RegistryTest, TwoProcessesReservingAtOnceNeverShareANumber) {
    constexpr int EACH = 150;
    Config cfg(Config::NoLoad{});
    cfg.term_root = "D:\\";
    const std::string report = "D:\\allocated.txt";
    const std::string order = "D:\\allocate.txt";
    machine().write(order,
                    machine().app_dir() + "\n" + cfg.term_root + "\n" + std::to_string(EACH) + "\n" + report);
    const auto other =
        os::start_process(test::helper_path("krv_test_allocator"), {order}, os::SHOW_MINIMIZED);
    ASSERT_TRUE(other) << other.status().message;
    KRV_ASSERT_EVENTUALLY(os::exists(report + ".ready"));

    std::vector<long long> numbers;
    for (int i = 0; i < EACH; ++i) {
        const NewIndex next = alloc_new_index(cfg);
        ASSERT_TRUE(next.saved) << next.saved.message;
        numbers.push_back(next.index);
    }
    KRV_ASSERT_EVENTUALLY(os::exists(report));
    for (const std::string& line : text::line_texts(machine().read(report))) {
        const auto n = text::parse_int(line);
        ASSERT_TRUE(n) << "the other process: " << line;
        numbers.push_back(*n);
    }

    ASSERT_EQ(numbers.size(), 2u * EACH);
    std::sort(numbers.begin(), numbers.end());
    const auto twice = std::adjacent_find(numbers.begin(), numbers.end());
    EXPECT_TRUE(twice == numbers.end()) << "went out twice: " << *twice;
    const TermIndexMap saved = load_term_indexes();
    EXPECT_EQ(saved.size(), 2u * EACH) << "a reservation was saved over";
    for (const long long n : numbers)
        EXPECT_TRUE(saved.holds_number(static_cast<int>(n))) << n;
}

// The lock keeps a second holder out, in this process as in any other, for as long as
// it is held and no longer.
TEST_F(RegistryTest, AHeldRegistryKeepsTheNextChangeOutUntilItIsLetGo) {
    Config cfg(Config::NoLoad{});
    cfg.term_root = "D:\\";
    auto held = hold_term_indexes();
    ASSERT_TRUE(held) << held.status().message;

    auto second = os::lock_file(index_file() + std::string(INDEX_LOCK_SUFFIX), std::chrono::milliseconds(50));
    EXPECT_FALSE(second);
    EXPECT_EQ(second.status().err, os::Err::sharing_violation) << second.status().message;

    held->lock.reset();
    const NewIndex next = alloc_new_index(cfg);
    EXPECT_TRUE(next.saved) << next.saved.message;
    EXPECT_EQ(next.index, 1);
}

}  // namespace
}  // namespace krv
