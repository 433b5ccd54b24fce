#include "krv_core/windows/arrange.h"

#include <set>
#include <string>

#include "krv_core/discovery/process_state.h"
#include "krv_core/os/windows.h"
#include "krv_core/records/ledger.h"
#include "krv_core/windows/arrange_testing.h"
#include "krv_core/windows/find_windows.h"
#include "krv_core/windows/layout.h"
#include "krv_core/windows/window_ini.h"

namespace krv {

namespace {

constexpr int MAIN_TERMINAL = 1;

std::string windows_text(int n) {
    return std::to_string(n) + " 个窗口";
}

Result no_windows() {
    return {false, "无窗口"};
}

Result bad_columns(int cols) {
    return {false, "列数无效: " + std::to_string(cols)};
}

Result no_screen(const os::Status& why) {
    return {false, "无法读取屏幕尺寸: " + why.message};
}

// Restores the window and moves it to the cell; false, and the rest left undone, at the
// first step that fails.
bool restore_and_move(os::WindowHandle window, const os::WindowRect& cell) {
    return os::restore_and_move_window(window, cell).ok();
}

enum class GridKind { plain, stagger };

// The grid arrangements over windows listed beforehand. Each placed window takes the
// next cell, also when restoring or moving it failed: the cells stay where the user
// expects them whatever one window did.
Result arrange_grid(WindowSearch& search, const Config& cfg, const std::vector<int>& idxs,
                    std::optional<int> cols, GridKind kind) {
    if (idxs.empty())
        return no_windows();
    if (cols && *cols < 0)
        return bad_columns(*cols);
    const auto screen = os::screen_size();
    if (!screen)
        return no_screen(screen.status());
    // The column count is not negative here, so the grid is there.
    const Grid grid = grid_of(*screen, idxs.size(), cols).value();

    int placed = 0;
    for (const int idx : idxs) {
        const std::vector<os::WindowHandle> windows = search.windows_of(cfg, idx);
        if (windows.empty())
            continue;
        const os::WindowRect cell =
            kind == GridKind::plain ? grid_cell(grid, placed) : stagger_cell(grid, placed);
        ++placed;
        if (!restore_and_move(windows.front(), cell))
            continue;
        // The window stands in its cell whether or not the file takes the rectangle: a
        // terminal.ini that is read-only or unreadable only means that the terminal
        // comes back where it was at its next start.
        static_cast<void>(save_window_rect_to_ini(
            cfg, idx, {cell.left, cell.top, cell.left + cell.width, cell.top + cell.height}));
    }
    if (kind == GridKind::plain)
        return {true, "已按 " + std::to_string(grid.cols) + " 列排列 " + windows_text(placed)};
    return {true, "已错落排列 " + windows_text(placed)};
}

Result arrange_grid(const Config& cfg, const std::vector<int>& idxs, std::optional<int> cols,
                    ProcessSnapshots& snapshots, GridKind kind) {
    if (idxs.empty())
        return no_windows();
    WindowSearch search(snapshots);
    return arrange_grid(search, cfg, idxs, cols, kind);
}

}  // namespace

Result arrange_windows(const Config& cfg, const std::vector<int>& idxs, std::optional<int> cols,
                       ProcessSnapshots& snapshots) {
    return arrange_grid(cfg, idxs, cols, snapshots, GridKind::plain);
}

Result arrange_windows_in(WindowSearch& search, const Config& cfg, const std::vector<int>& idxs,
                          std::optional<int> cols) {
    return arrange_grid(search, cfg, idxs, cols, GridKind::plain);
}

Result arrange_stagger(const Config& cfg, const std::vector<int>& idxs, std::optional<int> cols,
                       ProcessSnapshots& snapshots) {
    return arrange_grid(cfg, idxs, cols, snapshots, GridKind::stagger);
}

Result cascade_windows(const Config& cfg, const std::optional<std::vector<int>>& idxs,
                       ProcessSnapshots& snapshots) {
    std::vector<int> numbers;
    if (idxs) {
        numbers = *idxs;
    } else {
        for (const Account& row : cfg.accounts)
            numbers.push_back(row.term_index);
    }
    int placed = 0;
    if (!numbers.empty()) {
        const auto screen = os::screen_size();
        if (!screen)
            return no_screen(screen.status());
        const Cascade cascade = cascade_of(*screen);
        WindowSearch search(snapshots);
        for (const int idx : numbers) {
            const std::vector<os::WindowHandle> windows = search.windows_of(cfg, idx);
            if (windows.empty())
                continue;
            // A window that cannot be placed still takes its step, as in the grid.
            static_cast<void>(restore_and_move(windows.front(), cascade_cell(cascade, placed)));
            ++placed;
        }
    }
    return {true, "已层叠 " + windows_text(placed)};
}

Result set_window_size(const Config& cfg, int idx, int width, int height, ProcessSnapshots& snapshots) {
    if (width <= 0 || height <= 0)
        return {false, "窗口尺寸无效: " + std::to_string(width) + " × " + std::to_string(height)};
    const std::vector<os::WindowHandle> windows = find_windows(cfg, idx, snapshots);
    if (windows.empty())
        return {false, "未找到窗口"};
    for (const os::WindowHandle window : windows) {
        // A window that closed meanwhile is passed over; the count is of those found.
        static_cast<void>(restore_and_move(window, {0, 0, width, height}));
    }
    return {true, "已调整 " + windows_text(static_cast<int>(windows.size()))};
}

int minimize_all(const Config& cfg, ProcessSnapshots& snapshots) {
    WindowSearch search(snapshots);
    std::set<os::WindowHandle> minimized;
    for (const Account& row : cfg.accounts) {
        for (const os::WindowHandle window : search.windows_of(cfg, row.term_index)) {
            if (os::show_window(window, os::ShowCommand::minimize).ok())
                minimized.insert(window);
        }
    }
    return static_cast<int>(minimized.size());
}

void restore_only_main(const Config& cfg, ProcessSnapshots& snapshots) {
    WindowSearch search(snapshots);
    for (const Account& row : cfg.accounts) {
        const auto command =
            row.term_index == MAIN_TERMINAL ? os::ShowCommand::restore : os::ShowCommand::minimize;
        for (const os::WindowHandle window : search.windows_of(cfg, row.term_index)) {
            // A window that closed meanwhile is passed over.
            static_cast<void>(os::show_window(window, command));
        }
    }
}

}  // namespace krv
