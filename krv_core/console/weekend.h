#pragma once
// The weekend window: from Saturday 08:00 to Monday 00:00 at UTC+8, while the broker's
// week is closed. Inside it the console hides the P&L figures and the alarm stays quiet.

namespace krv {

// True inside the window at the UNIX time now (seconds since the epoch).
bool in_weekend_window(double now);

// Whether the P&L figures are hidden at the UNIX time now: exactly inside the window.
bool hide_pnl(double now);

}  // namespace krv
