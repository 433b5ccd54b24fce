// Times the grid arrangement of 50 running stand-in terminals against what it must do
// for each window in any case, measured alone in the same run: the restore, the move
// and size, and the save of the window's rectangle into its terminal.ini (through a
// temporary file, with the file and its folder flushed). The goal: the arrangement costs
// at most 1.5 times the sum of those parts, which leaves room for finding the windows
// once (one listing matched against every terminal, one process snapshot) and nothing
// else; and it makes no more round trips to the window system than the parts and that
// one listing. Round trips are counted for each. The arrangement that searches anew for
// each terminal is timed too, for comparison.
//
// Native only, on the display DISPLAY names, which needs a window manager, e.g.
//   xvfb-run -a -s "-screen 0 1920x1080x24" sh -c 'openbox --sm-disable & sleep 1;
//   build/native/bench/window_bench'
// The machine is a temporary POSIX stand-in root, removed at the end.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "krv_core/base/winpath.h"
#include "krv_core/discovery/process_state.h"
#include "krv_core/os/clock.h"
#include "krv_core/os/system.h"
#include "krv_core/os/system_testing.h"
#include "krv_core/os/windows.h"
#include "krv_core/os/windows_testing.h"
#include "krv_core/records/ledger.h"
#include "krv_core/windows/arrange.h"
#include "krv_core/windows/find_windows.h"
#include "krv_core/windows/layout.h"
#include "krv_core/windows/window_ini.h"
#include "standin/machine_builder.h"
#include "standin/wait_until.h"

namespace {

namespace fs = std::filesystem;
namespace os = krv::os;

constexpr int TERMINALS = 50;
constexpr int RUNS = 5;
constexpr double GOAL = 1.5;
// Every timed call moves the windows from one of these layouts to the other, so that
// each really moves every window.
constexpr int COLS_A = 5;
constexpr int COLS_B = 10;

struct Cost {
    double seconds = 0;
    std::uint64_t round_trips = 0;
};

Cost measured(const std::function<void()>& op) {
    const std::uint64_t trips = os::window_round_trips();
    const double start = os::monotonic();
    op();
    return {os::monotonic() - start, os::window_round_trips() - trips};
}

// The median time over the runs, and the largest round-trip count.
Cost median(std::vector<Cost> runs) {
    std::sort(runs.begin(), runs.end(), [](const Cost& a, const Cost& b) { return a.seconds < b.seconds; });
    Cost m = runs[runs.size() / 2];
    for (const Cost& c : runs)
        m.round_trips = std::max(m.round_trips, c.round_trips);
    return m;
}

void report(const char* what, const Cost& cost, const Cost& base) {
    std::printf("%-44s %8.1f ms %6llu round trips   x%.2f time  x%.2f round trips\n", what,
                cost.seconds * 1000, static_cast<unsigned long long>(cost.round_trips),
                cost.seconds / base.seconds,
                static_cast<double>(cost.round_trips) / static_cast<double>(base.round_trips));
}

// The grid arrangement as it reads when each terminal's windows are searched for
// anew: one listing of every window per terminal.
void arrange_searching_each(const krv::Config& cfg, const std::vector<int>& idxs, int cols,
                            krv::ProcessSnapshots& snapshots) {
    const krv::Grid grid = krv::grid_of(os::screen_size().value(), idxs.size(), cols).value();
    int k = 0;
    for (const int idx : idxs) {
        const auto windows = krv::find_windows(cfg, idx, snapshots);
        if (windows.empty())
            continue;
        const os::WindowRect cell = krv::grid_cell(grid, k++);
        if (!os::show_window(windows.front(), os::ShowCommand::restore).ok() ||
            !os::move_window(windows.front(), cell).ok())
            continue;
        static_cast<void>(krv::save_window_rect_to_ini(
            cfg, idx, {cell.left, cell.top, cell.left + cell.width, cell.top + cell.height}));
    }
}

bool bench(krv::Config& cfg) {
    std::vector<int> idxs;
    std::vector<std::unique_ptr<krv::standin::RunningTerminal>> running;
    const double start = os::monotonic();
    for (int n = 1; n <= TERMINALS; ++n) {
        const std::string dir = krv::winpath::join("D:\\", "MT5-" + std::to_string(n));
        krv::standin::TerminalSpec wanted;
        wanted.login = 7000 + n;
        krv::Account row;
        row.term_index = n;
        row.term_dir = dir;
        row.term_exe = krv::standin::make_portable_terminal(dir, wanted);
        row.login = std::to_string(*wanted.login);
        cfg.accounts.push_back(row);
        idxs.push_back(n);
        running.push_back(std::make_unique<krv::standin::RunningTerminal>(row.term_exe, true));
    }
    std::printf("%d stand-in terminals started in %.1f s\n", TERMINALS, os::monotonic() - start);

    // The plain moves go to windows known beforehand, once the window manager lists
    // every terminal's window.
    std::vector<os::WindowHandle> windows;
    const bool listed = krv::test::wait_until([&] {
        windows.clear();
        krv::ProcessSnapshots snapshots(os::system_clock());
        krv::WindowSearch search(snapshots);
        for (const int idx : idxs) {
            const auto found = search.windows_of(cfg, idx);
            if (found.size() != 1)
                return false;
            windows.push_back(found.front());
        }
        return true;
    });
    if (!listed) {
        std::printf("not every terminal shows one window\n");
        return false;
    }
    const os::ScreenSize screen = os::screen_size().value();
    std::printf("screen %d x %d\n", screen.width, screen.height);

    int cols = COLS_A;
    auto next_cols = [&] { return cols = cols == COLS_A ? COLS_B : COLS_A; };
    std::vector<Cost> plain, arranged, each, search_one, restores, states, inis, listing, snapshot, parts;
    bool placed = true;
    for (int run = 0; run < RUNS; ++run) {
        const int plain_cols = next_cols();
        plain.push_back(measured([&] {
            const krv::Grid grid =
                krv::grid_of(os::screen_size().value(), windows.size(), plain_cols).value();
            for (std::size_t k = 0; k < windows.size(); ++k)
                static_cast<void>(os::move_window(windows[k], krv::grid_cell(grid, static_cast<int>(k))));
        }));

        // A fresh snapshot each time: the console's is older than 2 s when the user
        // arranges, so the arrangement lists the processes too.
        const int arranged_cols = next_cols();
        arranged.push_back(measured([&] {
            krv::ProcessSnapshots snapshots(os::system_clock());
            const krv::Result r = krv::arrange_windows(cfg, idxs, arranged_cols, snapshots);
            placed =
                placed && r.ok && r.message.find(std::to_string(TERMINALS) + " 个窗口") != std::string::npos;
        }));
        const krv::Grid grid = krv::grid_of(screen, idxs.size(), arranged_cols).value();
        placed = placed && os::window_rect(windows.back()) == krv::grid_cell(grid, TERMINALS - 1);

        const int each_cols = next_cols();
        each.push_back(measured([&] {
            krv::ProcessSnapshots snapshots(os::system_clock());
            arrange_searching_each(cfg, idxs, each_cols, snapshots);
        }));

        restores.push_back(measured([&] {
            for (const os::WindowHandle w : windows)
                static_cast<void>(os::show_window(w, os::ShowCommand::restore));
        }));
        states.push_back(measured([&] {
            for (const os::WindowHandle w : windows)
                static_cast<void>(os::is_minimized(w));
        }));
        inis.push_back(measured([&] {
            for (const int idx : idxs)
                static_cast<void>(krv::save_window_rect_to_ini(cfg, idx, {run, run, 100 + run, 100 + run}));
        }));
        // The three parts of each window one after the other, as the arrangement does
        // them, on windows known beforehand.
        const int parts_cols = next_cols();
        parts.push_back(measured([&] {
            const krv::Grid g = krv::grid_of(os::screen_size().value(), windows.size(), parts_cols).value();
            for (std::size_t k = 0; k < windows.size(); ++k) {
                const os::WindowRect cell = krv::grid_cell(g, static_cast<int>(k));
                static_cast<void>(os::show_window(windows[k], os::ShowCommand::restore));
                static_cast<void>(os::move_window(windows[k], cell));
                static_cast<void>(krv::save_window_rect_to_ini(
                    cfg, idxs[k], {cell.left, cell.top, cell.left + cell.width, cell.top + cell.height}));
            }
        }));
        listing.push_back(measured([&] {
            krv::ProcessSnapshots snapshots(os::system_clock());
            krv::WindowSearch search(snapshots);
            for (const int idx : idxs)
                static_cast<void>(search.windows_of(cfg, idx));
        }));
        snapshot.push_back(measured([&] {
            krv::ProcessSnapshots snapshots(os::system_clock());
            static_cast<void>(snapshots.proc_snapshot());
        }));
        search_one.push_back(measured([&] {
            krv::ProcessSnapshots snapshots(os::system_clock());
            placed = placed && krv::find_windows(cfg, TERMINALS, snapshots).size() == 1;
        }));
    }
    if (!placed) {
        std::printf("an arrangement did not place every window where it belongs\n");
        return false;
    }

    const Cost base = median(plain);
    const Cost arrange = median(arranged);
    const Cost restore = median(restores);
    const Cost ini = median(inis);
    const Cost list = median(listing);
    const Cost snap = median(snapshot);
    const Cost required{base.seconds + restore.seconds + ini.seconds,
                        base.round_trips + restore.round_trips + ini.round_trips};
    std::printf("median of %d runs; the parts every window needs, each measured alone over the 50 windows:\n",
                RUNS);
    report("50 restores", restore, required);
    report("50 plain move-and-size calls", base, required);
    report("50 terminal.ini saves (two flushes each)", ini, required);
    report("the sum of these required parts", required, required);
    report("  the same parts window by window, in one loop", median(parts), required);
    std::printf("the arrangement against the sum of the required parts:\n");
    report("arrange_windows over 50 terminals", arrange, required);
    report("  the same, searching anew for each terminal", median(each), required);
    std::printf("goal: arrange_windows at most %.1f x the required parts: %s (x%.2f)\n", GOAL,
                arrange.seconds <= GOAL * required.seconds ? "met" : "NOT met",
                arrange.seconds / required.seconds);
    const std::uint64_t trips_allowed = required.round_trips + list.round_trips;
    std::printf("round trips of arrange_windows: %llu; of the required parts and one listing: %llu: %s\n",
                static_cast<unsigned long long>(arrange.round_trips),
                static_cast<unsigned long long>(trips_allowed),
                arrange.round_trips <= trips_allowed ? "no more" : "MORE");
    std::printf("finding the windows, against the required parts:\n");
    report("one listing matched against 50 terminals", list, required);
    report("one process snapshot", snap, required);
    report("one find_windows call", median(search_one), required);
    report("50 is_minimized questions", median(states), required);
    std::printf("against the 50 plain moves: arrange_windows x%.2f\n", arrange.seconds / base.seconds);
    return true;
}

}  // namespace

int main() {
    krv::bench::print_build("window_bench");
    if (os::get_env("DISPLAY").value_or("").empty()) {
        std::printf("window_bench needs a display with a window manager (DISPLAY is not set)\n");
        return 2;
    }
    char root_template[] = "/tmp/krv-window-bench-XXXXXX";
    const char* root = mkdtemp(root_template);
    if (!root) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string machine(root);
    os::set_env("KRV_MACHINE_ROOT", machine);
    os::set_env("USERPROFILE", "C:\\Users\\bench");
    os::set_env("APPDATA", "C:\\Users\\bench\\AppData\\Roaming");
    os::set_app_dir_override("C:\\bench");

    bool ok = false;
    try {
        fs::create_directories(machine + "/c/bench");
        fs::create_directories(machine + "/d");
        krv::Config cfg{krv::Config::NoLoad{}};
        cfg.term_root = "D:\\";
        ok = bench(cfg);
    } catch (const std::exception& e) {
        std::printf("window_bench: %s\n", e.what());
    }
    std::error_code ec;
    fs::remove_all(machine, ec);
    return ok ? 0 : 1;
}
