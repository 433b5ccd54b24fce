#include "krv_core/windows/layout.h"

#include <algorithm>

namespace krv {

namespace {

// Stagger heights in quarters of the row, by column.
constexpr int STAGGER_STEPS = 4;

}  // namespace

int grid_columns(std::size_t n, std::optional<int> cols) {
    if (cols && *cols != 0)
        return *cols;
    return n <= AUTO_TWO_COLUMNS_MAX ? 2 : 3;
}

std::optional<Grid> grid_of(const os::ScreenSize& screen, std::size_t n, std::optional<int> cols) {
    Grid grid;
    grid.cols = grid_columns(n, cols);
    if (grid.cols < 0)
        return std::nullopt;
    const auto c = static_cast<std::size_t>(grid.cols);
    grid.rows = static_cast<int>(std::max<std::size_t>(1, (n + c - 1) / c));
    grid.cell_width = screen.width / grid.cols;
    grid.cell_height = (screen.height - GRID_BOTTOM_MARGIN) / grid.rows;
    return grid;
}

os::WindowRect grid_cell(const Grid& grid, int k) {
    const int row = k / grid.cols;
    const int col = k % grid.cols;
    return {col * grid.cell_width, row * grid.cell_height, grid.cell_width, grid.cell_height};
}

os::WindowRect stagger_cell(const Grid& grid, int k) {
    os::WindowRect cell = grid_cell(grid, k);
    const int col = k % grid.cols;
    cell.height = grid.cell_height * (STAGGER_STEPS - col % STAGGER_STEPS) / STAGGER_STEPS;
    return cell;
}

Cascade cascade_of(const os::ScreenSize& screen) {
    Cascade cascade;
    cascade.width = screen.width * CASCADE_PERCENT / 100;
    cascade.height = screen.height * CASCADE_PERCENT / 100;
    cascade.room_x = std::max(1, screen.width - cascade.width);
    cascade.room_y = std::max(1, screen.height - cascade.height);
    return cascade;
}

os::WindowRect cascade_cell(const Cascade& cascade, int k) {
    const int step = CASCADE_STEP * k;
    return {step % cascade.room_x, step % cascade.room_y, cascade.width, cascade.height};
}

}  // namespace krv
