#include "krv_core/windows/terminal_windows.h"

#include "krv_core/os/windows.h"
#include "krv_core/records/ledger.h"
#include "krv_core/windows/arrange.h"
#include "krv_core/windows/find_windows.h"
#include "krv_core/windows/foreground.h"

namespace krv {

namespace {

int show_each_terminal(const Config& cfg, ProcessSnapshots& snapshots, os::ShowCommand command) {
    WindowSearch search(snapshots);
    int found = 0;
    for (const Account& row : cfg.accounts) {
        for (const os::WindowHandle w : search.windows_of(cfg, row.term_index)) {
            ++found;
            // A window that closed meanwhile is simply not there any more.
            static_cast<void>(os::show_window(w, command));
        }
    }
    return found;
}

}  // namespace

void bring_terminal_forward(const Config& cfg, int idx, ProcessSnapshots& snapshots) {
    for (const os::WindowHandle w : find_windows(cfg, idx, snapshots))
        force_foreground(w);
}

void restore_and_size(const Config& cfg, int idx, int width, int height, ProcessSnapshots& snapshots) {
    for (const os::WindowHandle w : find_windows(cfg, idx, snapshots)) {
        if (!os::show_window(w, os::ShowCommand::restore).ok() || !os::bring_to_front(w).ok())
            break;
    }
    // The size's own result ("已调整 …") is not shown: the window on the screen shows it.
    static_cast<void>(set_window_size(cfg, idx, width, height, snapshots));
}

int restore_each_terminal(const Config& cfg, ProcessSnapshots& snapshots) {
    return show_each_terminal(cfg, snapshots, os::ShowCommand::restore);
}

int minimize_each_terminal(const Config& cfg, ProcessSnapshots& snapshots) {
    return show_each_terminal(cfg, snapshots, os::ShowCommand::minimize);
}

}  // namespace krv
