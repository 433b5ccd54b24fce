// Windows path text: the same answers on every host, since folder keys, prefix tests
// and the number registry all work on this text.

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <utility>

#include "krv_core/base/winpath.h"

namespace krv::winpath {
namespace {

using Case = std::pair<const char*, const char*>;

TEST(WinPath, NormalizeMakesOneFolderOneText) {
    const Case cases[] = {
        {"D:/MT5-3/", "D:\\MT5-3"},
        {"D:\\MT5-3\\.", "D:\\MT5-3"},
        {"d:\\mt5-3", "d:\\mt5-3"},
        {"C:\\", "C:\\"},
        {"C:/", "C:\\"},
        {"C:\\\\//", "C:\\"},
        {"C:", "C:"},
        {"C:\\a\\\\\\b//c\\", "C:\\a\\b\\c"},
        {"C:\\a\\.\\b\\..\\c", "C:\\a\\c"},
        {"C:\\a\\b\\..\\..", "C:\\"},
        {"C:\\Program Files (x86)\\..\\客户\\MT5-1", "C:\\客户\\MT5-1"},
        {"C:a\\..\\b", "C:b"},  // relative to the drive's current folder
        {"\\a\\\\b\\", "\\a\\b"},
        {"\\\\\\a", "\\a"},  // three separators are a plain root
        {"a\\..\\..\\b", "..\\b"},
        {"a\\..", "."},
        {"...\\x", "...\\x"},
        {"", ""},
        // Network shares keep their leading double separator.
        {"\\\\server\\share\\x\\..\\y\\", "\\\\server\\share\\y"},
        {"//server/share/x", "\\\\server\\share\\x"},
        {"\\\\server\\share", "\\\\server\\share"},
        // ".." at a root stays at the root, as Windows resolves it.
        {"C:\\..", "C:\\"},
        {"C:\\..\\x", "C:\\x"},
        {"C:/a/../../x/", "C:\\x"},
        {"\\\\server\\share\\..\\..\\y", "\\\\server\\share\\y"},
        {"\\..\\x", "\\x"},
        // A relative first component that looks like a drive keeps the "." before it.
        {".\\s:.\\s:x", ".\\s:.\\s:x"},
        {"a\\..\\s:x", ".\\s:x"},
        {"C:s:x", "C:s:x"},
        {"\\s:x", "\\s:x"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(normalize(input), expected) << input;
        EXPECT_EQ(normalize(expected), expected) << "normalising again: " << expected;
    }
}

// Paths built from the pieces that steer normalisation (drives, separators, dots,
// names that look like drives or shares), so that the corner cases meet each other.
TEST(WinPath, NormalizingTwiceChangesNothing) {
    const std::string_view pieces[] = {"\\", "/", ".", "..", "s:", "C:", "a", "Ä", ":", " ", "\\\\", "x.y"};
    std::mt19937 random(20240305);
    std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(1, 10);
    for (int i = 0; i < 50000; ++i) {
        std::string path;
        for (int n = length(random); n > 0; --n)
            path += pieces[piece(random)];
        const std::string once = normalize(path);
        ASSERT_EQ(normalize(once), once) << "from: " << path;
    }
}

TEST(WinPath, JoinFollowsWindowsRules) {
    struct JoinCase {
        const char* base;
        const char* name;
        const char* expected;
    };
    const JoinCase cases[] = {
        {"D:\\", "MT5-1", "D:\\MT5-1"},
        {"D:\\a", "b", "D:\\a\\b"},
        {"D:\\a\\", "b", "D:\\a\\b"},
        {"D:", "x", "D:x"},  // relative to the drive's current folder
        {"D:\\a", "C:\\b", "C:\\b"},
        {"D:\\a", "C:b", "C:b"},       // another drive replaces the base
        {"D:\\a", "d:b", "d:\\a\\b"},  // the same drive in another case does not
        {"D:\\a", "\\b", "D:\\b"},     // a rooted name keeps the base's drive
        {"D:\\a", "/b", "D:/b"},
        {"\\\\srv\\sh\\x", "\\y", "\\\\srv\\sh\\y"},
        {"\\\\server\\share", "x", "\\\\server\\share\\x"},
        {"", "x", "x"},
        {"a", "b", "a\\b"},
        {"D:\\a", "", "D:\\a\\"},
        {"C:\\Users\\客户", "AppData", "C:\\Users\\客户\\AppData"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(join(c.base, c.name), c.expected) << c.base << " + " << c.name;
    }
    EXPECT_EQ(join("D:\\", "MT5-1", "MQL5", "Files", "krv_cmd.txt"), "D:\\MT5-1\\MQL5\\Files\\krv_cmd.txt");
}

TEST(WinPath, ParentStopsAtTheRoot) {
    const Case cases[] = {
        {"D:\\MT5-1\\terminal64.exe", "D:\\MT5-1"},
        {"D:\\MT5-1", "D:\\"},
        {"D:\\MT5-1\\", "D:\\"},
        {"D:\\a\\\\b", "D:\\a"},
        {"D:\\", "D:\\"},
        {"D:", "D:"},
        {"D:a", "D:"},
        {"\\a", "\\"},
        {"a\\b", "a"},
        {"a", ""},
        {"", ""},
        {"C:/Users/x", "C:/Users"},
        {"\\\\server\\share\\x", "\\\\server\\share\\"},
        {"\\\\server\\share", "\\\\server\\share"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(parent(input), expected) << input;
    }
}

TEST(WinPath, FileNameIsTheLastComponent) {
    const Case cases[] = {
        {"D:\\MT5-1\\terminal64.exe", "terminal64.exe"},
        {"D:\\MT5-1\\", "MT5-1"},
        {"D:\\MT5-1\\\\", "MT5-1"},
        {"D:/MT5-1", "MT5-1"},
        {"C:foo", "foo"},
        {"KorvelPro9客户.ex5", "KorvelPro9客户.ex5"},
        {"D:\\", ""},
        {"D:", ""},
        {"", ""},
        {"\\\\server\\share", ""},
        {"\\\\server\\share\\x", "x"},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(file_name(input), expected) << input;
    }
}

TEST(WinPath, DriveIsALetterAndAColon) {
    for (const char* path : {"C:", "c:\\x", "Z:/"}) {
        EXPECT_TRUE(has_drive(path)) << path;
    }
    for (const char* path : {"", "C", "1:", ":\\", "\\\\server\\share", "客:", "CC:"}) {
        EXPECT_FALSE(has_drive(path)) << path;
    }
}

}  // namespace
}  // namespace krv::winpath
