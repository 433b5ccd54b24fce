#include "krv_core/provisioning/removal.h"

#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "krv_core/base/winpath.h"
#include "krv_core/discovery/process_state.h"
#include "krv_core/os/files.h"
#include "krv_core/provisioning/other_terminals.h"
#include "krv_core/provisioning/recycle.h"
#include "krv_core/provisioning/removal_testing.h"
#include "krv_core/provisioning/shortcut.h"
#include "krv_core/records/ledger.h"
#include "krv_core/records/registry.h"

namespace krv {

namespace {

constexpr std::string_view NO_ROW = "找不到该终端";
constexpr std::string_view REMOVED = "已删除终端 ";

// What became of the folder, the first that holds.
constexpr std::string_view TAIL_BINNED = "（含数据文件夹，已送进回收站，可从回收站恢复）";
constexpr std::string_view TAIL_KEPT = "（仅移除台账，文件保留）";
constexpr std::string_view TAIL_LEDGER_ONLY = "（仅移除台账）";

// Warning lines, each on a line of its own after the tail. The console sorts a removal
// whose message holds "⚠" among those the user must look at.
constexpr std::string_view WARN_STILL_THERE =
    "⚠ 数据文件夹没能进回收站（已原样保留，请在资源管理器里手动删）: ";
constexpr std::string_view WARN_GONE_UNCONFIRMED =
    "⚠ 文件夹已消失，但【没能确认进入回收站】（回收站可能被关闭/容量超限），请留意: ";
constexpr std::string_view WARN_INDEX_UNREAD =
    "⚠ 编号映射 terminals.ini 读不出来，没有改动（该编号在文件里仍被占用）: ";
constexpr std::string_view WARN_INDEX_UNSAVED =
    "⚠ 编号映射 terminals.ini 没能保存（该编号在文件里仍被占用）: ";

// Why the folder is still on disk.
constexpr std::string_view REASON_REFUSED = "回收站拒收（目录被占用或权限不足）";
constexpr std::string_view REASON_DRIVE_ROOT = "这是整个磁盘的根目录，不能送进回收站";
constexpr std::string_view REASON_HOLDS_OTHERS = "文件夹里还有别的终端的数据或程序，不能整个送进回收站";
constexpr std::string_view REASON_UNKNOWN = "原因不明";

constexpr std::string_view STEP_STOP = "结束终端进程";
constexpr std::string_view STEP_RECYCLE = "送进回收站";

// A terminal that was told to end can take a moment to let go of its files.
constexpr int STOP_ROUNDS = 6;
constexpr double STOP_WAIT = 0.5;
// The bin refuses a folder while anything inside is held; a virus scanner or an
// indexer lets go within a second or two, read-only files never on their own.
constexpr int RECYCLE_ATTEMPTS = 4;
constexpr int MAKE_WRITABLE_AFTER_ATTEMPT = 2;
constexpr double RECYCLE_WAIT = 0.6;

RemovalWait& wait_override() {
    static RemovalWait wait;
    return wait;
}

void wait_for(double seconds) {
    if (const RemovalWait& wait = wait_override()) {
        wait(seconds);
        return;
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

std::string reason_of(const os::Status& status) {
    return status.message.empty() ? std::string(REASON_UNKNOWN) : status.message;
}

// What became of a portable terminal's folder.
struct FolderFate {
    bool binned = false;  // in the Recycle Bin, confirmed
    bool gone = false;    // no longer on disk
    std::string warning;  // empty, or a line that begins with "⚠"
};

FolderFate left_in_place(const std::string& folder, std::string_view reason) {
    FolderFate fate;
    fate.warning = std::string(WARN_STILL_THERE) + folder + " " + std::string(reason);
    return fate;
}

// Stops the terminal until no process of it is left (or the rounds run out), then
// offers the folder to the bin. Nothing but the bin ever takes the folder away.
FolderFate recycle_folder(const Config& cfg, int n, const std::string& folder, bool may_stop,
                          ProcessSnapshots& snapshots, Progress& progress) {
    if (may_stop) {
        progress.set_total(STOP_ROUNDS, 0, ATTEMPTS_UNIT);
        for (int round = 0; round < STOP_ROUNDS; ++round) {
            const int ended = kill_terminal(cfg, n, snapshots);
            progress.add();
            if (ended == 0 || progress.stop_requested())
                break;
            wait_for(STOP_WAIT);
        }
    }

    progress.step(STEP_RECYCLE);
    progress.set_total(RECYCLE_ATTEMPTS, 0, ATTEMPTS_UNIT);
    FolderFate fate;
    std::string_view last_err;
    for (int attempt = 1; attempt <= RECYCLE_ATTEMPTS; ++attempt) {
        if (progress.stop_requested()) {
            last_err = STOPPED_TEXT;
            break;
        }
        progress.add();
        fate.binned = recycle_path(folder);
        fate.gone = fate.binned || !os::exists(folder);
        if (fate.gone)
            break;
        last_err = REASON_REFUSED;
        // Read-only entries can make the bin refuse the folder, and unlike a held file
        // they never change on their own. Clearing them walks the whole folder, so it
        // waits until a held file has had two chances to let go.
        if (attempt == MAKE_WRITABLE_AFTER_ATTEMPT)
            static_cast<void>(make_writable(folder));
        wait_for(RECYCLE_WAIT);
    }
    if (!fate.gone)
        return left_in_place(folder, last_err);
    if (!fate.binned)
        fate.warning = std::string(WARN_GONE_UNCONFIRMED) + folder;
    return fate;
}

// Drops every terminals.ini entry that holds the number, so that it is free for a new
// terminal; a warning line when that did not reach the file. A file that exists but
// cannot be read is left alone: the empty map it would load as, saved, would wipe the
// numbers of every other terminal.
std::string drop_number(int n) {
    os::Outcome<HeldTermIndexes> read = hold_term_indexes();
    if (!read)
        return std::string(WARN_INDEX_UNREAD) + reason_of(read.status());
    TermIndexMap& map = read->map;
    if (map.erase_number(n) == 0)
        return {};
    if (const os::Status saved = save_term_indexes(map); !saved)
        return std::string(WARN_INDEX_UNSAVED) + reason_of(saved);
    return {};
}

// "7（MT5-7）": the number and the last name of the folder; the number alone when the
// folder has no name of its own (none, or a drive).
std::string label_of(int n, const std::string& folder) {
    const std::string name = winpath::file_name(folder);
    return name.empty() ? std::to_string(n) : std::to_string(n) + "（" + name + "）";
}

}  // namespace

ScopedRemovalWait::ScopedRemovalWait(RemovalWait wait) : previous_(std::move(wait_override())) {
    wait_override() = std::move(wait);
}

ScopedRemovalWait::~ScopedRemovalWait() {
    wait_override() = std::move(previous_);
}

Result remove_terminal(Config& cfg, int n, ProcessSnapshots& snapshots, bool keep_files, ProgressSink* sink) {
    const Account* row = acct_by_index(cfg, n);
    if (row == nullptr)
        return {false, std::string(NO_ROW)};
    if (n == 1)
        return {false, std::string(MAIN_NOT_REMOVABLE)};
    const bool portable = row->portable;
    const std::string folder = term_dir_path(cfg, n);
    const std::string exe = term_exe(cfg, n);
    Progress progress(sink);

    // A stop ends every process whose command line holds the program file or names the
    // folder. Installed terminals share one program file, and a folder can hold another
    // terminal's folder; stopping would end those too, so then nothing is stopped.
    const OtherTerminals others = other_terminals(cfg, n);
    const bool may_stop = !others.uses_program_file(exe) && !others.inside(folder);
    if (may_stop) {
        progress.step(STEP_STOP);
        static_cast<void>(kill_terminal(cfg, n, snapshots));
    }

    FolderFate fate;
    if (!keep_files && !folder.empty() && os::exists(folder) && portable) {
        // Only the terminal's own folder goes: not a whole drive, and not a folder whose
        // bin entry would carry another terminal away with it.
        if (is_drive_root(folder))
            fate = left_in_place(folder, REASON_DRIVE_ROOT);
        else if (others.inside(folder))
            fate = left_in_place(folder, REASON_HOLDS_OTHERS);
        else
            fate = recycle_folder(cfg, n, folder, may_stop, snapshots, progress);
    }

    // The shortcut goes if it can; one left behind only starts a terminal that is gone.
    const std::string shortcut = shortcut_path(n);
    if (os::exists(shortcut))
        static_cast<void>(os::remove_file(shortcut));

    std::vector<std::string> warnings;
    if (!fate.warning.empty())
        warnings.push_back(std::move(fate.warning));
    if (std::string index_warning = drop_number(n); !index_warning.empty())
        warnings.push_back(std::move(index_warning));

    std::erase_if(cfg.accounts, [n](const Account& a) { return a.term_index == n; });

    std::string_view tail = TAIL_LEDGER_ONLY;
    if (fate.binned)
        tail = TAIL_BINNED;
    else if (fate.gone)
        tail = TAIL_GONE;
    else if (keep_files)
        tail = TAIL_KEPT;

    std::string message = std::string(REMOVED) + label_of(n, folder) + std::string(tail);
    for (const std::string& warning : warnings)
        message += "\n" + warning;
    return {true, std::move(message)};
}

}  // namespace krv
