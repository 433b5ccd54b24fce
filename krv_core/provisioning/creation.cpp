#include "krv_core/provisioning/creation.h"

#include <string>
#include <string_view>

#include "krv_core/base/terminal_files.h"
#include "krv_core/base/winpath.h"
#include "krv_core/discovery/installed.h"
#include "krv_core/os/files.h"
#include "krv_core/os/io_error.h"
#include "krv_core/provisioning/copy_tree.h"
#include "krv_core/provisioning/creation_testing.h"
#include "krv_core/provisioning/recycle.h"
#include "krv_core/provisioning/terminal_finishing.h"
#include "krv_core/records/ledger.h"

namespace krv {

namespace {

constexpr std::string_view NO_INSTALLED = "未识别到本机 MT5 安装版（请先安装/启动一次 MT5 再新建终端）";
constexpr std::string_view LEFTOVER_STUCK = "残留目录没能送进回收站，请先手动删除再新建: ";
constexpr std::string_view TARGET_EXISTS = "目录已存在: ";
constexpr std::string_view NO_PROGRAM = "安装版主程序缺 terminal64.exe: ";
constexpr std::string_view COPY_FAILED = "复制失败: ";
constexpr std::string_view DEPLOYED = "部署完成";

// Warnings after a success: the terminal works, but lacks something the user must know of.
constexpr std::string_view NO_ALLOW_LIST = "⚠ 网页白名单没能写入，EA 暂时不能访问网络: ";
constexpr std::string_view NO_EXPERT = "⚠ 未找到内嵌的Korvel ex5，新终端里暂时没有放入 EA";

// What the user reads while the work goes on.
constexpr std::string_view STEP_LEFTOVER = "残留目录送进回收站";
constexpr std::string_view STEP_COPY_DATA = "复制数据目录";

Result failure(std::string_view text, const std::string& detail = {}) {
    return {false, std::string(text) + detail};
}

// Builds the target from the installed folders: the clean copy of the data folder,
// then the finishing steps with the program file last, so that a failed or stopped
// building leaves a folder without it, which the next attempt sends to the Recycle Bin.
// Throws IoError or StopRequested.
Finished build_target(const std::string& program_file, const std::string& data_dir, const std::string& target,
                      Progress& progress) {
    if (auto made = os::make_dirs(target); !made)
        throw IoError(IoAction::create, target, made);
    progress.step(STEP_COPY_DATA);
    copytree_clean(data_dir, target, {}, progress);
    return finish_terminal_folder(target, data_dir, program_file, progress);
}

void point_row_at(Config& cfg, int n, const std::string& target) {
    Account* row = acct_by_index(cfg, n);
    if (row == nullptr) {
        Account added;
        added.term_index = n;
        cfg.accounts.push_back(added);
        row = &cfg.accounts.back();
    }
    point_at_portable(*row, target);
}

std::string deployed_message(const Finished& built) {
    std::string message(DEPLOYED);
    if (!built.allow_list.ok)
        message += "\n" + std::string(NO_ALLOW_LIST) + built.allow_list.message;
    if (!built.expert_placed)
        message += "\n" + std::string(NO_EXPERT);
    return message;
}

}  // namespace

Result deploy_terminal_from(Config& cfg, int n, const std::string& inst_dir, const std::string& data_dir,
                            ProgressSink* sink) {
    if (inst_dir.empty() || data_dir.empty())
        return failure(NO_INSTALLED);
    // Nothing is made or moved before the one source of the program file is known to
    // be there.
    const std::string program_file = winpath::join(inst_dir, TERM_EXE);
    if (!os::is_file(program_file))
        return failure(NO_PROGRAM, inst_dir);

    Progress progress(sink);
    const std::string target = portable_dir(cfg, n);
    if (os::exists(target)) {
        if (os::is_file(winpath::join(target, TERM_EXE)))
            return failure(TARGET_EXISTS, target);
        // A leftover of a creation that failed or was stopped. A bin that is switched
        // off deletes it for good and reports no arrival; the folder is out of the way
        // all the same, and held only a half-built copy of the installed terminal.
        progress.step(STEP_LEFTOVER);
        if (!recycle_path(target) && os::exists(target))
            return failure(LEFTOVER_STUCK, target);
    }

    Finished built;
    try {
        built = build_target(program_file, data_dir, target, progress);
    } catch (const IoError& e) {
        return failure(COPY_FAILED, e.what());
    } catch (const StopRequested&) {
        return failure(COPY_FAILED, std::string(STOPPED_TEXT));
    }
    point_row_at(cfg, n, target);
    return {true, deployed_message(built)};
}

Result deploy_terminal(Config& cfg, int n, ProgressSink* sink) {
    const std::string inst_dir = find_installed_dir();
    const std::string data_dir = inst_dir.empty() ? std::string() : find_installed_data_dir();
    return deploy_terminal_from(cfg, n, inst_dir, data_dir, sink);
}

}  // namespace krv
