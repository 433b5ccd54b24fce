#pragma once
// The whole-machine risk guard: the console's controller over the core's global risk
// check (expert/global_risk.h). Every few seconds it sums the live reporters and judges
// a floating-loss floor and a drawdown limit; while it is armed and a limit is crossed
// it switches automated trading off on every live reporter (and closes one magic number
// when one is set), writes one line to the guard log, and disarms itself, so that one
// crossing acts once. While disarmed it only shows the figures.
//
// Its settings live in risk_guard.json beside the program. A file that cannot be read as
// settings gives the defaults (disarmed) and is never overwritten: the next save first
// keeps it aside as risk_guard.json.bad (kept_aside.h), and when that is not possible
// the save is refused, so that a trader's hand-edited file is not lost.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "krv_core/console/event_recorder.h"
#include "krv_core/expert/global_risk.h"
#include "krv_core/os/status.h"

namespace krv {

struct Config;

inline constexpr std::string_view RISK_GUARD_FILE = "risk_guard.json";
// Seconds after a firing at which the guard looks which reporters took their command: a
// live reporter rewrites its status every few seconds and takes a command as it does.
inline constexpr double RISK_RECEIPT_WAIT = 15.0;

struct RiskGuardSettings {
    // The floor as a positive amount of money: the guard fires when the machine's total
    // floating P&L is at or below minus this. 0 switches the floor off.
    double max_float_loss = 0;
    // The drawdown limit in percent of the peak total equity (0 to 100): the guard fires
    // when the drawdown is greater. 0 switches it off.
    double max_drawdown_pct = 0;
    // The magic number whose positions every live reporter closes when the guard fires;
    // absent: nothing is closed, automated trading is only switched off.
    std::optional<std::int64_t> close_magic;
    // Kept across restarts: a guard the trader armed keeps protecting after the console
    // starts again, rather than switching itself off unseen.
    bool armed = false;

    bool operator==(const RiskGuardSettings&) const = default;
};

// <app dir>\risk_guard.json
std::string risk_guard_path();

struct RiskGuardLoad {
    RiskGuardSettings settings;
    // Empty when the file was fine or missing; otherwise why it was not taken whole,
    // for the user. A damaged file never arms the guard.
    std::string problem;
};

// The settings file: missing gives the defaults; a file that is not a JSON object of
// settings gives the defaults with the problem; a member of the wrong kind or out of
// range falls back to its default alone, with the problem, and leaves the guard
// disarmed. Unknown members are ignored.
RiskGuardLoad load_risk_guard();

// Saves the settings in one step. A file there that is not readable as settings is
// first kept aside (risk_guard.json.bad, or a numbered name beside an older one); when
// that fails, nothing is written and the status says why.
[[nodiscard]] os::Status save_risk_guard(const RiskGuardSettings& settings);

// The panel's input fields. Each gives the value, or absent for a text that is not
// valid; an empty text is "off" (0, or no magic number).
// Loss floor: a number of money; a typed minus sign is dropped (-500 means a loss of 500).
std::optional<double> parse_loss_field(std::string_view text);
// Drawdown: a percentage 0 to 100, a trailing "%" allowed; a typed minus sign is dropped.
std::optional<double> parse_drawdown_field(std::string_view text);
struct MagicField {
    bool valid = false;
    std::optional<std::int64_t> magic;
};
// Magic number: empty for none, else a whole number 0 or greater.
MagicField parse_magic_field(std::string_view text);

// What one check found and did.
struct [[nodiscard]] RiskGuardCheck {
    GlobalRiskSummary summary;  // always filled: the panel shows it
    bool crossed = false;       // a limit is crossed now, armed or not
    std::string reason;         // which limit, empty when none is crossed
    // Crossed while armed, but no reporter is alive: nothing could be commanded, so the
    // guard stays armed and acts once one is.
    bool held = false;
    // Terminals whose reporter has written before but has gone silent. Their equity is
    // missing from the total, which would read as a drawdown: while any is silent the
    // drawdown limit is not judged (the floating-loss floor still is, since a missing
    // terminal can only make the loss look smaller).
    std::vector<int> silent;
    bool fired = false;
    std::map<int, bool> written;  // terminal number -> its command was written
    std::string report;           // the text of the log line when fired
    // Once, the first check at least RISK_RECEIPT_WAIT seconds after a firing: the log
    // line that says which reporters took their command and which left it lying.
    std::string receipt;
    std::string problem;  // the log or the disarmed settings could not be saved
};

// What the panel says while silent reporters keep the drawdown from being judged:
// "回撤暂不判定：MT5-2、MT5-5 的报告已停止更新…"; empty when none is silent.
std::string silent_text(const std::vector<int>& silent);

class RiskGuard {
public:
    // Reads the settings file (see load_risk_guard). The firings and receipts go to the
    // console's event recorder; without one, to a recorder of the guard's own (the guard
    // log alone).
    RiskGuard();
    explicit RiskGuard(EventRecorder& events);
    // A moved guard keeps its recorder (its own one lives on the heap).
    RiskGuard(RiskGuard&&) = default;
    RiskGuard& operator=(RiskGuard&&) = default;

    const RiskGuardSettings& settings() const { return settings_; }
    // Why the settings file was not taken whole at start; empty when it was.
    const std::string& load_problem() const { return load_problem_; }

    // Takes the settings for this session at once and saves them; the status says why
    // the save failed.
    [[nodiscard]] os::Status update(const RiskGuardSettings& settings);

    // Judges the machine at the UNIX time now (the drawdown only over a whole picture,
    // see RiskGuardCheck::silent). Armed and crossed with a live reporter:
    // commands every live reporter once, disarms and saves, and logs one line; a later
    // check logs the receipt.
    RiskGuardCheck check(const Config& cfg, double now);

private:
    // A firing whose receipt is still to come: when, and the terminals whose command
    // was written.
    struct Pending {
        double fired_at = 0;
        std::vector<int> sent;
    };
    void load_settings();
    // The receipt line of the pending firing once it is due, else empty.
    std::string receipt_if_due(const Config& cfg, double now);

    std::unique_ptr<EventRecorder> own_events_;
    EventRecorder* events_ = nullptr;
    RiskGuardSettings settings_;
    std::string load_problem_;
    std::optional<Pending> pending_;
};

}  // namespace krv
