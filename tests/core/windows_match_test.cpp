// The title and program rules that tell a terminal's main windows among all top-level
// windows, over a made-up list of windows and processes.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "krv_core/os/windows.h"
#include "krv_core/windows/find_windows_testing.h"

namespace krv {
namespace {

const std::vector<os::TopWindow> WINDOWS = {
    {11, "5001 - Korvel-Demo: Demo Account - MetaTrader 5", 100},  // D:\MT5-1, logged in
    {12, "", 100},                                                 // a window without a title
    {13, "MetaTrader 5", 200},                                     // D:\MT5-2 before login
    {14, "5001 - Korvel-Demo: Demo Account - MetaTrader 5", 300},  // D:\MT5-3, the same account
    {15, "  5001  - Korvel-Demo", 400},                            // a process that cannot be asked
    {11, "5001 - Korvel-Demo: Demo Account - MetaTrader 5", 100},  // listed twice
    {16, "50011 - Korvel-Demo: Demo Account - MetaTrader 5", 500},
    {17, "Navigator - metatrader", 200},  // any letter case
    {18, "MetaTrader 5", 600},            // a terminal of a program not asked for
    {19, "Editor", 200},                  // no product word in the title
};

const std::map<std::uint32_t, std::string> IMAGES = {
    {100, "D:\\MT5-1\\terminal64.exe"},
    {200, "D:\\MT5-2\\terminal64.exe"},
    {300, "D:\\MT5-3\\terminal64.exe"},
    {500, "D:\\MT5-5\\terminal64.exe"},
    {600, "C:\\Program Files\\MetaTrader 5\\terminal64.exe"},
};

// The snapshot holds two entries for id 200: their command lines are joined.
const std::multimap<std::uint32_t, std::string> COMMAND_LINES = {
    {100, "\"d:\\mt5-1\\terminal64.exe\" /portable"},
    {200, "d:\\mt5-2\\terminal64.exe"},
    {200, "/portable"},
    {300, "d:\\mt5-3\\terminal64.exe /portable"},
    {600, "\"c:\\program files\\metatrader 5\\terminal64.exe\""},
};

WindowOwners owners() {
    WindowOwners o;
    o.image_path = [](std::uint32_t pid) -> std::optional<std::string> {
        const auto it = IMAGES.find(pid);
        if (it == IMAGES.end())
            return std::nullopt;
        return it->second;
    };
    o.command_lines = [](std::uint32_t pid) {
        std::string joined;
        auto [from, to] = COMMAND_LINES.equal_range(pid);
        for (auto it = from; it != to; ++it)
            joined += (joined.empty() ? "" : " ") + it->second;
        return joined;
    };
    return o;
}

TEST(WindowsMatch, LoginAndProgramRules) {
    struct Case {
        const char* label;
        const char* login;
        const char* exe;
        std::vector<os::WindowHandle> found;
    };
    const Case cases[] = {
        {"logged in: the login, guarded by the program file", "5001", "D:\\MT5-1\\terminal64.exe", {11, 15}},
        {"the program file in another letter case and with blanks",
         " 5001 ",
         "  d:\\mt5-1\\TERMINAL64.EXE ",
         {11, 15}},
        {"the same account in another folder", "5001", "D:\\MT5-3\\terminal64.exe", {14, 15}},
        {"without a program file the login alone decides", "5001", "", {11, 14, 15}},
        {"before login: the program match", "", "D:\\MT5-2\\terminal64.exe", {13, 17}},
        {"a login that only begins the title's login is another", "500", "", {}},
        {"an installed terminal's program", "", "C:\\Program Files\\MetaTrader 5\\terminal64.exe", {18}},
        {"nothing to match by", "", "", {}},
        {"a login no window has, and no terminal of the program", "7777", "D:\\MT5-9\\terminal64.exe", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(match_windows(WINDOWS, c.login, c.exe, owners()), c.found);
    }
}

TEST(WindowsMatch, ALoginMatchedWindowIsNeverTakenByItsProgram) {
    // Terminal 3's window carries terminal 1's account; terminal 1's program file shows on
    // its process's command line too, yet the window is not terminal 1's.
    const std::vector<os::TopWindow> windows = {{21, "5001 - Korvel-Demo: Demo Account - MetaTrader 5", 300}};
    WindowOwners o = owners();
    o.command_lines = [](std::uint32_t) {
        return std::string("d:\\mt5-3\\terminal64.exe d:\\mt5-1\\terminal64.exe");
    };
    EXPECT_TRUE(match_windows(windows, "5001", "D:\\MT5-1\\terminal64.exe", o).empty());
    EXPECT_EQ(match_windows(windows, "6001", "D:\\MT5-1\\terminal64.exe", o),
              std::vector<os::WindowHandle>{21});
}

}  // namespace
}  // namespace krv
