#include "krv_core/provisioning/launch.h"

#include <string>
#include <string_view>
#include <vector>

#include "krv_core/base/terminal_files.h"
#include "krv_core/discovery/installed.h"
#include "krv_core/os/files.h"
#include "krv_core/os/process.h"
#include "krv_core/provisioning/conversion.h"
#include "krv_core/records/ledger.h"

namespace krv {

namespace {

constexpr std::string_view STARTED = "已启动";
constexpr std::string_view INSTALLED_RUNNING = "该终端正在运行，暂不转换（下次关闭后再自动转便携）";
constexpr std::string_view CONVERSION_FAILED = "转便携失败: ";
constexpr std::string_view NO_PROGRAM = "终端程序不存在";

// The main terminal (number 1) stays installed; it is the master copy of new terminals.
constexpr int MAIN_TERMINAL = 1;

// The warning lines a successful conversion put after its first line (a number that did
// not reach terminals.ini); they go on with whatever launch says next.
std::string warnings_of(const Result& converted) {
    const std::size_t line_end = converted.message.find('\n');
    return line_end == std::string::npos ? std::string() : converted.message.substr(line_end);
}

}  // namespace

Result launch_terminal(Config& cfg, int n, bool minimized, ProgressSink* sink) {
    std::string warnings;
    if (const Account* row = acct_by_index(cfg, n); row != nullptr && !row->portable && n != MAIN_TERMINAL) {
        // An installed terminal in use keeps its data folder until it has been closed;
        // copying it now would take half-written files.
        if (!row->term_dir.empty() && data_dir_running(row->term_dir))
            return {false, std::string(INSTALLED_RUNNING)};
        const Result converted = convert_installed_to_portable(cfg, n, sink);
        if (!converted.ok)
            return {false, std::string(CONVERSION_FAILED) + converted.message};
        warnings = warnings_of(converted);
    }

    const std::string exe = term_exe(cfg, n);
    if (exe.empty() || !os::is_file(exe))
        return {false, std::string(NO_PROGRAM) + warnings};

    // A number without a row stands for the portable folder <term_root>\MT5-<n>.
    const Account* row = acct_by_index(cfg, n);
    const bool portable = row == nullptr || row->portable;
    std::vector<std::string> args;
    if (portable)
        args.emplace_back(PORTABLE_SWITCH);
    const auto started = os::start_process(exe, args, minimized ? os::SHOW_MINIMIZED : os::SHOW_NORMAL);
    if (!started)
        return {false, started.status().message + warnings};
    return {true, std::string(STARTED) + warnings};
}

}  // namespace krv
