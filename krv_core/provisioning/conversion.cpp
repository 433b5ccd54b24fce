#include "krv_core/provisioning/conversion.h"

#include <string>
#include <string_view>

#include "krv_core/base/terminal_files.h"
#include "krv_core/base/winpath.h"
#include "krv_core/discovery/scan.h"
#include "krv_core/os/files.h"
#include "krv_core/os/io_error.h"
#include "krv_core/provisioning/copy_tree.h"
#include "krv_core/provisioning/other_terminals.h"
#include "krv_core/provisioning/terminal_finishing.h"
#include "krv_core/records/ledger.h"
#include "krv_core/records/registry.h"

namespace krv {

namespace {

constexpr std::string_view NO_ROW = "找不到该终端台账";
constexpr std::string_view NO_DATA_DIR = "找不到该安装版的数据目录";
constexpr std::string_view NO_PROGRAM = "找不到该安装版的主程序";
constexpr std::string_view ALREADY_PORTABLE = "已是便携";
constexpr std::string_view CONVERTED = "已转便携";

// What the user reads while the work goes on.
constexpr std::string_view STEP_COPY_DATA = "复制数据目录";
constexpr std::string_view STEP_MARK = "标记旧目录";
constexpr std::string_view STEP_NUMBER = "登记终端编号";

// The old program file is kept under this name, so that a user who wants the installed
// terminal back only has to rename it.
constexpr std::string_view MOVED_SUFFIX = ".krv_moved";

// The number moves with the terminal: every entry that holds n goes and the target
// folder's key takes n, so that the next synchronisation finds the terminal in its new
// folder under its old number. Empty on success, else why terminals.ini kept the old
// folder.
std::string move_number(int n, const std::string& target) {
    os::Outcome<HeldTermIndexes> read = hold_term_indexes();
    if (!read)
        return read.status().message;
    TermIndexMap& map = read->map;
    map.erase_number(n);
    map.set(norm_key(target), n);
    const os::Status saved = save_term_indexes(map);
    return saved ? std::string() : saved.message;
}

// Points the row at the target and moves the number there. The terminal is converted
// either way, so a number that did not reach terminals.ini does not undo the success;
// but it would change at the next reload, which the user must hear of.
Result switch_to_target(Account& row, int n, const std::string& target, std::string_view done) {
    point_at_portable(row, target);
    const std::string not_saved = move_number(n, target);
    std::string message(done);
    if (!not_saved.empty())
        message += "\n⚠ 终端编号没能写入 terminals.ini（" + not_saved + "），重新加载终端后编号可能改变";
    return {true, message};
}

// Fills the target with the terminal's data, then the finishing steps with the program
// file last: a target that holds terminal64.exe is taken as a finished conversion by the
// next attempt. What the finishing reports stops nothing: the copy kept the old
// common.ini, whose allow-list stays when it has one, and a terminal without a shipped
// expert gets it at the next synchronisation.
void fill_target(const std::string& data_dir, const std::string& program_file, const std::string& target,
                 Progress& progress) {
    if (!os::is_dir(target)) {
        if (auto made = os::make_dirs(target); !made)
            throw IoError(IoAction::create, target, made);
    }
    progress.step(STEP_COPY_DATA);
    copytree_full(data_dir, target, progress);
    static_cast<void>(finish_terminal_folder(target, data_dir, program_file, progress));
}

// Takes the old folders out of discovery. A folder that another terminal still starts
// from (a second data folder bound to the same program folder, say) keeps its program
// and stays unmarked, since the mark would hide that terminal as well. Marks and the
// move that cannot be done (a program folder the user may not write to) are passed
// over: the old data folder is what keeps the terminal from being listed twice.
void retire_old_folders(const Config& cfg, int n, const std::string& data_dir,
                        const std::string& program_file, Progress& progress) {
    progress.step(STEP_MARK);
    const OtherTerminals others = other_terminals(cfg, n);
    const std::string program_dir = winpath::parent(winpath::normalize(program_file));
    if (!others.uses_program_dir(data_dir))
        static_cast<void>(mark_disabled(data_dir));
    if (others.uses_program_dir(program_dir))
        return;
    static_cast<void>(mark_disabled(program_dir));
    const std::string moved = winpath::join(program_dir, std::string(TERM_EXE) + std::string(MOVED_SUFFIX));
    static_cast<void>(os::rename_path(program_file, moved, true));
}

}  // namespace

Result convert_installed_to_portable(Config& cfg, int n, ProgressSink* sink) {
    Account* row = acct_by_index(cfg, n);
    if (row == nullptr)
        return {false, std::string(NO_ROW)};
    const std::string data_dir = row->term_dir;
    if (data_dir.empty() || !os::is_dir(data_dir))
        return {false, std::string(NO_DATA_DIR)};
    const std::string program_file = row->term_exe;
    if (program_file.empty() || !os::is_file(program_file))
        return {false, std::string(NO_PROGRAM)};

    const std::string target = portable_dir(cfg, n);
    if (os::is_dir(target) && os::is_file(winpath::join(target, TERM_EXE)))
        return switch_to_target(*row, n, target, ALREADY_PORTABLE);

    Progress progress(sink);
    try {
        fill_target(data_dir, program_file, target, progress);
    } catch (const IoError& e) {
        return {false, e.what()};
    } catch (const StopRequested&) {
        return {false, std::string(STOPPED_TEXT)};
    }

    retire_old_folders(cfg, n, data_dir, program_file, progress);
    progress.step(STEP_NUMBER);
    // The scan of the other terminals leaves the ledger as it is, so the row still stands.
    return switch_to_target(*acct_by_index(cfg, n), n, target, CONVERTED);
}

}  // namespace krv
