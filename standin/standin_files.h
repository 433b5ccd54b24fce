#pragma once
// Files of the stand-in terminal that the real terminal does not have: how tests and
// the demo set up its account, see it ready and end it in order.

#include <string_view>

namespace krv::standin {

// In the data folder's MQL5\Files: written with the process id once the current log is
// held and the client interface serves; removed when the terminal ends in order.
inline constexpr std::string_view READY_FILE = "standin_ready.txt";

// In MQL5\Files: when it appears, the terminal ends in order (closes the interface,
// logs its exit, releases its log) and removes it. A leftover one is removed at start.
// Both sides of the build end this way; killing the process is the unclean end.
inline constexpr std::string_view QUIT_FILE = "standin_quit.txt";

// In MQL5\Files: "round=<n>" with the number of rounds of the main loop finished, each
// round one step of every expert. Tests wait for it to advance before they tell that
// something did not happen.
inline constexpr std::string_view ROUND_FILE = "standin_round.txt";

// Switches in MQL5\Files that make the terminal misbehave as real ones do on a machine
// left alone, read every round while it runs:
// while HANG_FILE exists the main window stops handling its messages (its program
// hangs: the window system's pings go unanswered; the experts tick on);
inline constexpr std::string_view HANG_FILE = "standin_hang.txt";
// while EXPERTS_STOP_FILE exists no expert runs (as when they are removed from the
// charts): the status files go stale while the terminal stays online;
inline constexpr std::string_view EXPERTS_STOP_FILE = "standin_experts_stop.txt";
// MEMORY_FILE holds a number of megabytes ("300"): the terminal holds that much memory
// in use, as a terminal whose memory builds up over days; gone or 0 gives it back.
inline constexpr std::string_view MEMORY_FILE = "standin_memory.txt";

// The log line, followed by the number, that tells the show-window flag the terminal was
// started with (1 normal, 6 minimised); its window opens with that flag.
inline constexpr std::string_view SHOW_WINDOW_LOG = "show-window flag ";

// In the data folder's Config: the simulated account (see account_setup.h). Without
// it the account is generated from the login.
inline constexpr std::string_view ACCOUNT_FILE = "standin_account.json";

}  // namespace krv::standin
