#pragma once
// Where the arrangements put the terminals' windows: the grid, the staggered grid and
// the cascade as plain arithmetic over the screen's size, so that every cell can be
// checked without a window in sight. All divisions drop the remainder, as the windows
// must land on whole pixels and the same screen must always give the same cells.

#include <cstddef>
#include <optional>

#include "krv_core/os/windows.h"

namespace krv {

// Kept free at the bottom of the screen for the task bar.
inline constexpr int GRID_BOTTOM_MARGIN = 48;
// Up to this many terminals go in 2 columns, more in 3, unless the caller says.
inline constexpr std::size_t AUTO_TWO_COLUMNS_MAX = 4;
// Cascaded windows take this percentage of the screen's width and height, each one
// stepped this many pixels right and down from the one before.
inline constexpr int CASCADE_PERCENT = 72;
inline constexpr int CASCADE_STEP = 30;

// The cells of a grid for n terminals. Rows are counted from every number given, with
// or without a window, so that the cells keep their size whoever is running.
struct Grid {
    int cols = 1;
    int rows = 1;
    int cell_width = 0;   // screen width div cols
    int cell_height = 0;  // (screen height - GRID_BOTTOM_MARGIN) div rows

    bool operator==(const Grid&) const = default;
};

// The column count: the one given when present and not 0, else 2 for up to four
// terminals and 3 beyond. A negative count is the caller's fault and stays negative:
// grid_of refuses it.
[[nodiscard]] int grid_columns(std::size_t n, std::optional<int> cols);

// The grid for n terminals on the screen; absent when the column count is negative.
[[nodiscard]] std::optional<Grid> grid_of(const os::ScreenSize& screen, std::size_t n,
                                          std::optional<int> cols);

// The k-th window placed (from 0): row k div cols, column k mod cols, a whole cell.
[[nodiscard]] os::WindowRect grid_cell(const Grid& grid, int k);

// The k-th window of the staggered grid: the grid's cell, its height cut by column to
// 100 %, 75 %, 50 % and 25 % of the row. The console never asks for more than three
// columns; from the fifth on, where the four-step fall would reach nothing, the fall
// starts over (column 4 is full height again, column 5 three quarters, ...), so that
// every column keeps a positive height and neighbours still differ.
[[nodiscard]] os::WindowRect stagger_cell(const Grid& grid, int k);

// The size of cascaded windows on the screen and the room they step through.
struct Cascade {
    int width = 0;   // screen width x CASCADE_PERCENT div 100
    int height = 0;  // screen height x CASCADE_PERCENT div 100
    int room_x = 1;  // the larger of 1 and screen width - width
    int room_y = 1;  // the larger of 1 and screen height - height

    bool operator==(const Cascade&) const = default;
};

[[nodiscard]] Cascade cascade_of(const os::ScreenSize& screen);

// The k-th window of the cascade (from 0): stepped CASCADE_STEP pixels a window, each
// coordinate wrapping round within its room, so that no window leaves the screen.
[[nodiscard]] os::WindowRect cascade_cell(const Cascade& cascade, int k);

}  // namespace krv
