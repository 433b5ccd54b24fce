#pragma once
// One terminal's windows brought forward or set to a working size, and every ledger
// terminal's windows restored or minimised one by one, as the console's buttons ask.
// Window calls that fail are passed over: the user sees the outcome on the screen.

namespace krv {

struct Config;
class ProcessSnapshots;

// Every main window of the terminal shown, restored when minimised and brought to the
// front (force_foreground); none stays topmost.
void bring_terminal_forward(const Config& cfg, int idx, ProcessSnapshots& snapshots);

// The terminal's windows restored and activated one by one (the first refusal ends that
// loop), then every one sized to width x height at the screen's top left corner.
void restore_and_size(const Config& cfg, int idx, int width, int height, ProcessSnapshots& snapshots);

// For each ledger row in ledger order, every window found for its terminal restored
// (or minimised); the number of windows found over all rows, a window that matches two
// rows counted for each.
[[nodiscard]] int restore_each_terminal(const Config& cfg, ProcessSnapshots& snapshots);
[[nodiscard]] int minimize_each_terminal(const Config& cfg, ProcessSnapshots& snapshots);

}  // namespace krv
