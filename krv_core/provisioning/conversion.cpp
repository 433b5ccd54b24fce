#include "krv_core/provisioning/conversion.h"

#include <algorithm>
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

// How far the search for a folder of its own goes when MT5-<n> belongs to another terminal.
constexpr int MAX_TARGET_SUFFIX = 99;
constexpr std::string_view NO_FREE_TARGET =
    "终端根目录下找不到可用的新文件夹（MT5-{n} 及其备选都已被其他终端占用）";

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

// True when the key lies strictly below the folder key given.
bool strictly_below(const std::string& key, const std::string& folder_key) {
    const std::string prefix = folder_key + "\\";
    return key.size() > prefix.size() && key.starts_with(prefix);
}

// Whether another terminal holds the folder: another number's entry in terminals.ini or
// another ledger row's folder at it or inside it, or a terminal the scan finds inside
// it. Filling or adopting such a folder would give terminal n another terminal's
// account, files and number. A whole terminal that no number names yet stays what it
// was: an earlier conversion of n whose number did not reach the disk.
bool held_by_another(const Config& cfg, const std::string& folder, int n, const OtherTerminals& others,
                     const TermIndexMap& map) {
    const std::string key = norm_key(folder);
    const auto at_or_below = [&](const std::string& other) {
        return other == key || strictly_below(other, key);
    };
    for (const auto& [entry, number] : map.entries()) {
        if (number != n && at_or_below(entry))
            return true;
    }
    for (const Account& row : cfg.accounts) {
        if (row.term_index != n && at_or_below(norm_key(term_dir_path(cfg, row.term_index))))
            return true;
    }
    const auto below = [&](const std::string& other) { return strictly_below(other, key); };
    return std::any_of(others.data_dirs.begin(), others.data_dirs.end(), below) ||
           std::any_of(others.program_dirs.begin(), others.program_dirs.end(), below);
}

// Where terminal n goes: <term_root>\MT5-<n> unless another terminal holds it, else the
// first <term_root>\MT5-<n>-<k> (k from 2) that nobody holds and that is not a whole
// terminal already; empty when none is found.
std::string choose_target(const Config& cfg, int n, const OtherTerminals& others, const TermIndexMap& map) {
    const std::string base = portable_dir(cfg, n);
    if (!held_by_another(cfg, base, n, others, map))
        return base;
    for (int k = 2; k <= MAX_TARGET_SUFFIX; ++k) {
        const std::string candidate = base + "-" + std::to_string(k);
        if (held_by_another(cfg, candidate, n, others, map) ||
            os::is_file(winpath::join(candidate, TERM_EXE)))
            continue;
        return candidate;
    }
    return {};
}

// Takes the old folders out of discovery. A folder that another terminal still starts
// from (a second data folder bound to the same program folder, say) keeps its program
// and stays unmarked, since the mark would hide that terminal as well. Marks and the
// move that cannot be done (a program folder the user may not write to) are passed
// over: the old data folder is what keeps the terminal from being listed twice.
void retire_old_folders(const OtherTerminals& others, const std::string& data_dir,
                        const std::string& program_file, Progress& progress) {
    progress.step(STEP_MARK);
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

    // The scan walks the drives: once, for the choice of the target and the retiring of
    // the old folders alike.
    const OtherTerminals others = other_terminals(cfg, n);
    const TermIndexMap map = load_term_indexes();
    const std::string base = portable_dir(cfg, n);
    const std::string target = choose_target(cfg, n, others, map);
    if (target.empty()) {
        std::string text(NO_FREE_TARGET);
        text.replace(text.find("{n}"), 3, std::to_string(n));
        return {false, text};
    }
    // Said after the first line of the result, so the start names the folder it took.
    const std::string moved_aside =
        target == base ? std::string() : "\n⚠ " + base + " 已属于其他终端，本终端改用 " + target;
    const auto with_note = [&](Result r) {
        r.message.insert(r.message.find('\n') == std::string::npos ? r.message.size() : r.message.find('\n'),
                         moved_aside);
        return r;
    };
    if (os::is_dir(target) && os::is_file(winpath::join(target, TERM_EXE)))
        return with_note(switch_to_target(*row, n, target, ALREADY_PORTABLE));

    Progress progress(sink);
    try {
        fill_target(data_dir, program_file, target, progress);
    } catch (const IoError& e) {
        return {false, e.what()};
    } catch (const StopRequested&) {
        return {false, std::string(STOPPED_TEXT)};
    }

    retire_old_folders(others, data_dir, program_file, progress);
    progress.step(STEP_NUMBER);
    // The scan of the other terminals leaves the ledger as it is, so the row still stands.
    return with_note(switch_to_target(*acct_by_index(cfg, n), n, target, CONVERTED));
}

}  // namespace krv
