#pragma once
// How the bridge starts its helper: the Python interpreter and the shipped script
// resource\krv_bridge.py beside the program.
//
// The interpreter is, in this order:
//   1. the path in python_path.txt beside the program, when that file names one (a
//      path that does not exist then means no Python: another interpreter is never
//      taken behind the user's back);
//   2. Windows: the py launcher on the PATH, asked for Python 3;
//   3. Windows: pythonw.exe on the PATH (no console of its own);
//      stand-in: python3 on the PATH.

#include <string>
#include <string_view>
#include <vector>

namespace krv {

inline constexpr std::string_view PYTHON_SETTING_FILE = "python_path.txt";
inline constexpr std::string_view HELPER_SCRIPT = "resource\\krv_bridge.py";

// Why the bridge cannot work on this machine, in the user's words.
inline constexpr std::string_view NO_PYTHON = "找不到 Python";
inline constexpr std::string_view NO_MODULE = "MetaTrader5 模块未安装";
inline constexpr std::string_view NO_SCRIPT = "缺少 resource\\krv_bridge.py";

struct HelperCommand {
    std::string program;            // a Windows path
    std::vector<std::string> args;  // the script's path among them
};

// The command, or why there is none.
struct HelperChoice {
    HelperCommand command;
    std::string unavailable;  // empty when the command can be tried

    [[nodiscard]] bool ok() const { return unavailable.empty(); }
};

// The command for the program folder; looks at the disk and the PATH each time, so an
// interpreter installed while the console runs is found.
[[nodiscard]] HelperChoice choose_helper_command(const std::string& app_dir);

}  // namespace krv
