// The cells of the grid, the staggered grid and the cascade on a screen, without a
// window: the arithmetic alone, on the 1920 x 1080 screen of the test displays.

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "krv_core/os/windows.h"
#include "krv_core/windows/layout.h"

namespace krv {

namespace os {
inline void PrintTo(const WindowRect& r, std::ostream* out) {
    *out << "(" << r.left << "," << r.top << " " << r.width << "x" << r.height << ")";
}
}  // namespace os

namespace {

constexpr os::ScreenSize FULL_HD{1920, 1080};

std::vector<os::WindowRect> grid_cells(const os::ScreenSize& screen, std::size_t n, std::optional<int> cols,
                                       bool stagger = false) {
    const std::optional<Grid> grid = grid_of(screen, n, cols);
    std::vector<os::WindowRect> cells;
    if (!grid)
        return cells;
    for (int k = 0; k < static_cast<int>(n); ++k)
        cells.push_back(stagger ? stagger_cell(*grid, k) : grid_cell(*grid, k));
    return cells;
}

TEST(WindowsLayout, GridColumnsRowsAndCells) {
    struct Case {
        const char* label;
        std::size_t n;
        std::optional<int> cols;
        Grid grid;
    };
    const Case cases[] = {
        {"one terminal", 1, std::nullopt, {2, 1, 960, 1032}},
        {"four, automatic", 4, std::nullopt, {2, 2, 960, 516}},
        {"five, automatic", 5, std::nullopt, {3, 2, 640, 516}},
        {"zero means automatic", 5, 0, {3, 2, 640, 516}},
        {"seven in two columns", 7, 2, {2, 4, 960, 258}},
        {"nine, automatic", 9, std::nullopt, {3, 3, 640, 344}},
        {"more columns than terminals", 2, 4, {4, 1, 480, 1032}},
        {"one column", 3, 1, {1, 3, 1920, 344}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(grid_of(FULL_HD, c.n, c.cols), c.grid);
    }
    EXPECT_EQ(grid_of(FULL_HD, 3, -2), std::nullopt) << "a negative column count is refused";
}

TEST(WindowsLayout, GridCellsFillRowByRow) {
    EXPECT_EQ(grid_cells(FULL_HD, 4, std::nullopt),
              (std::vector<os::WindowRect>{
                  {0, 0, 960, 516}, {960, 0, 960, 516}, {0, 516, 960, 516}, {960, 516, 960, 516}}));
    const auto seven = grid_cells(FULL_HD, 7, 2);
    ASSERT_EQ(seven.size(), 7u);
    EXPECT_EQ(seven[6], (os::WindowRect{0, 774, 960, 258}));
    // An odd screen: the remainders are dropped, never spread over the cells.
    const auto odd = grid_cells({1366, 768}, 5, std::nullopt);
    ASSERT_EQ(odd.size(), 5u);
    EXPECT_EQ(odd[4], (os::WindowRect{455, 360, 455, 360}));
}

TEST(WindowsLayout, StaggerCutsTheHeightByColumn) {
    EXPECT_EQ(grid_cells(FULL_HD, 6, std::nullopt, true),
              (std::vector<os::WindowRect>{{0, 0, 640, 516},
                                           {640, 0, 640, 387},
                                           {1280, 0, 640, 258},
                                           {0, 516, 640, 516},
                                           {640, 516, 640, 387},
                                           {1280, 516, 640, 258}}));
}

TEST(WindowsLayout, StaggerBeyondFourColumnsStartsTheFallOver) {
    const auto cells = grid_cells(FULL_HD, 9, 9, true);
    ASSERT_EQ(cells.size(), 9u);
    const int full = 1032;
    const std::vector<int> heights = {full,         full * 3 / 4, full / 2, full / 4, full,
                                      full * 3 / 4, full / 2,     full / 4, full};
    for (std::size_t c = 0; c < cells.size(); ++c) {
        SCOPED_TRACE("column " + std::to_string(c));
        EXPECT_EQ(cells[c].height, heights[c]);
        EXPECT_GT(cells[c].height, 0);
        EXPECT_EQ(cells[c].left, static_cast<int>(c) * (1920 / 9));
    }
}

TEST(WindowsLayout, CascadeStepsAndWrapsWithinTheScreen) {
    const Cascade cascade = cascade_of(FULL_HD);
    EXPECT_EQ(cascade, (Cascade{1382, 777, 538, 303}));
    struct Case {
        int k;
        int x;
        int y;
    };
    const Case cases[] = {{0, 0, 0}, {1, 30, 30}, {10, 300, 300}, {11, 330, 27}, {18, 2, 237}};
    for (const auto& c : cases) {
        SCOPED_TRACE("k = " + std::to_string(c.k));
        EXPECT_EQ(cascade_cell(cascade, c.k), (os::WindowRect{c.x, c.y, 1382, 777}));
    }
    // A screen too small for any room still steps, without dividing by zero.
    const Cascade tiny = cascade_of({1, 1});
    EXPECT_EQ(tiny, (Cascade{0, 0, 1, 1}));
    EXPECT_EQ(cascade_cell(tiny, 3), (os::WindowRect{0, 0, 0, 0}));
}

}  // namespace
}  // namespace krv
