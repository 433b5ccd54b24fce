#include "krv_core/provisioning/terminal_finishing.h"

#include <string_view>

#include "krv_core/base/terminal_files.h"
#include "krv_core/base/winpath.h"
#include "krv_core/expert/placement.h"
#include "krv_core/os/files.h"
#include "krv_core/os/io_error.h"
#include "krv_core/provisioning/terminal_cleaning.h"
#include "krv_core/records/ledger.h"

namespace krv {

namespace {

// What the user reads while the work goes on.
constexpr std::string_view STEP_CLEAN = "清理登录信息和残留文件";
constexpr std::string_view STEP_ALLOW_LIST = "写入网页白名单";
constexpr std::string_view STEP_EXPERT = "放入Korvel EA";
constexpr std::string_view STEP_PROGRAM = "复制终端主程序";

}  // namespace

Finished finish_terminal_folder(const std::string& target, const std::string& data_dir,
                                const std::string& program_file, Progress& progress) {
    progress.check_stop();
    progress.step(STEP_CLEAN);
    // A common.ini that is missing (the clean copy leaves it behind) or cannot be
    // rewritten keeps its lines; the outcome stops nothing.
    static_cast<void>(clear_login(target));
    scrub_stale_files(target);

    progress.check_stop();
    progress.step(STEP_ALLOW_LIST);
    Finished finished;
    finished.allow_list = ensure_webrequest(target, winpath::join(data_dir, COMMON_INI));

    progress.check_stop();
    progress.step(STEP_EXPERT);
    finished.expert_placed = deploy_ex5(target);

    progress.check_stop();
    progress.step(STEP_PROGRAM);
    const std::string program_copy = winpath::join(target, TERM_EXE);
    const auto copied = os::copy_file_bytes(program_file, program_copy);
    if (!copied)
        throw IoError(IoAction::copy, program_file, program_copy, copied.status());
    progress.add(*copied);
    return finished;
}

void point_at_portable(Account& row, const std::string& folder) {
    row.term_dir = folder;
    row.term_exe = winpath::join(folder, TERM_EXE);
    row.portable = true;
}

}  // namespace krv
