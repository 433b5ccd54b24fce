#pragma once
// The floating-loss alarm without its button: the threshold the trader sets (a
// percentage of the balance, kept in risk_pct.txt beside the program), the worst loss
// over the ledger's accounts, and the alarm's states. The console checks every few
// seconds and shows what this decides; the caller hands in the time and where the
// statuses come from, so that a test drives it with a clock of its own.
//
// States: quiet; alarming (raised by a check, ended only by the user's acknowledgement);
// cooling down (after an acknowledgement, for RISK_COOLDOWN seconds no check runs).
// Nothing is saved: a new console starts quiet.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "krv_core/base/account_status.h"
#include "krv_core/console/status_cache.h"
#include "krv_core/os/status.h"
#include "krv_core/records/ledger.h"

namespace krv {

inline constexpr std::string_view RISK_PCT_FILE = "risk_pct.txt";
// The threshold text when the file is missing, empty or cannot be read.
inline constexpr std::string_view DEFAULT_RISK_PCT = "60";
// A loss below this amount (account currency) never alarms, however large its share.
inline constexpr double RISK_MIN_LOSS = 10000.0;
// Seconds after an acknowledgement during which no check runs.
inline constexpr double RISK_COOLDOWN = 1200.0;

// <app dir>\risk_pct.txt
std::string risk_pct_path();

// The threshold text: the whole file with white space removed at both ends; "60" when
// that leaves nothing or the file is missing or cannot be read.
std::string load_risk_pct();

// Writes the text exactly as typed (UTF-8, no line break), also when empty or not a
// number; the reason when the file could not be written.
[[nodiscard]] os::Status save_risk_pct(std::string_view text);

// The threshold in percent: the absolute value of the text as a decimal number, white
// space around it ignored, full-width digits, sign and point read like ASCII ones
// ("－６０" is 60). A text that is not a number gives 0, which keeps the alarm silent.
double risk_threshold(std::string_view text);

// A fresh status of one terminal (absent when it cannot be read), for accounts whose
// last refresh is too old to trust.
using StatusReader = std::function<std::optional<AccountStatus>(int idx)>;

// Where a check takes its figures: the ledger's rows, the statuses of the last refresh,
// and a fresh reading for a terminal whose cached one is older than STATUS_CACHE_MAX_AGE.
struct LossSources {
    const std::vector<Account>& rows;
    const StatusCache& cache;
    StatusReader read_status;
};

struct LossFigures {
    // The smallest (day_pnl + pnl) / balance * 100 over the accounts with a positive
    // balance; 0 or negative.
    double worst_pct = 0.0;
    // The largest -(day_pnl + pnl) over the same accounts; 0 or positive. The two may
    // come from different accounts.
    double worst_loss = 0.0;

    bool operator==(const LossFigures&) const = default;
};

// One account's loss as a check reads it.
struct AccountLoss {
    int idx = 0;
    std::string login;
    double pct = 0.0;   // (day_pnl + pnl) / balance * 100; negative for a loss
    double loss = 0.0;  // -(day_pnl + pnl)

    bool operator==(const AccountLoss&) const = default;
};

// The accounts whose loss reaches the threshold (pct at or below its negative), worst
// percentage first; by the same reading as worst_losses.
std::vector<AccountLoss> crossing_accounts(const LossSources& src, double now, double threshold);

// The worst figures over the ledger's rows at time now. A missing or empty balance,
// pnl or day_pnl counts 0; an account where one of them is present but not a number is
// left out, since any number put in its place could hide a real loss or invent one.
LossFigures worst_losses(const LossSources& src, double now);

// The alarm's condition: a positive threshold, the worst percentage at or below its
// negative, a loss of at least RISK_MIN_LOSS, and a worst percentage below the one
// acknowledged last.
bool loss_condition(double threshold, const LossFigures& figures, double acked_worst);

class LossAlarm {
public:
    enum class State { quiet, alarming, cooling_down };

    // The check every few seconds at the wall-clock time now. Inside the weekend window
    // and while cooling down it reads nothing. It reads the threshold file and the
    // figures, and raises the alarm when the condition holds and the alarm is off. True
    // exactly when this check raised it: the caller shows it and sounds once. An alarm
    // that is on stays on, whatever the figures do.
    [[nodiscard]] bool check(double now, const LossSources& src);

    // The user's acknowledgement of an alarm that is on: the alarm goes off, the worst
    // percentage read now becomes the acknowledged one unless an earlier
    // acknowledgement saw a worse one (it is never relaxed), and the cool-down starts.
    // False, and nothing changes, when the alarm is off.
    bool acknowledge(double now, const LossSources& src);

    State state(double now) const;
    bool alarming() const { return alarming_; }
    // The accounts that crossed the threshold when this alarm was raised, and the
    // threshold then; empty while quiet.
    const std::vector<AccountLoss>& crossing() const { return crossing_; }
    double raised_threshold() const { return raised_threshold_; }
    double acked_worst() const { return acked_worst_; }
    double cooldown_until() const { return cooldown_until_; }

private:
    bool alarming_ = false;
    std::vector<AccountLoss> crossing_;
    double raised_threshold_ = 0.0;
    double acked_worst_ = 0.0;
    double cooldown_until_ = 0.0;
};

}  // namespace krv
