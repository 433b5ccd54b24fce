// The floating-loss alarm: its threshold file, the worst figures over the ledger, and
// the states quiet, alarming and cooling down on a clock the test moves.

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "krv_core/base/winpath.h"
#include "krv_core/console/loss_alarm.h"

#include "krv_core/console/alarm_report.h"
#include "krv_core/os/files.h"
#include "tests/core/console_fixture.h"

namespace krv::test {
namespace {

// The ledger's rows, the statuses the last refresh left, and what a fresh reading of a
// terminal would give, with a count of the fresh readings.
class LossFixture {
public:
    // A row for the terminal whose last refresh (at the time given) read the status.
    void refreshed(int idx, std::optional<AccountStatus> st, double at) {
        add_row(idx);
        cache_.put(idx, at, std::move(st));
    }
    // A row for the terminal with no refresh yet; a fresh reading gives the status.
    void unrefreshed(int idx, std::optional<AccountStatus> st) {
        add_row(idx);
        fresh_[idx] = std::move(st);
    }
    void set_fresh(int idx, std::optional<AccountStatus> st) { fresh_[idx] = std::move(st); }

    LossSources sources() {
        return {rows_, cache_, [this](int idx) -> std::optional<AccountStatus> {
                    ++reads_[idx];
                    const auto it = fresh_.find(idx);
                    return it == fresh_.end() ? std::nullopt : it->second;
                }};
    }
    int reads(int idx) const {
        const auto it = reads_.find(idx);
        return it == reads_.end() ? 0 : it->second;
    }

private:
    void add_row(int idx) {
        for (const Account& a : rows_)
            if (a.term_index == idx)
                return;
        Account a;
        a.term_index = idx;
        rows_.push_back(a);
    }

    std::vector<Account> rows_;
    StatusCache cache_;
    std::map<int, std::optional<AccountStatus>> fresh_;
    std::map<int, int> reads_;
};

// A status with a balance and a loss of `loss` (today's and the floating part split).
AccountStatus losing(const std::string& balance, double loss) {
    return {{"balance", balance}, {"day_pnl", std::to_string(-loss / 2)}, {"pnl", std::to_string(-loss / 2)}};
}

// ---- The threshold text ----

TEST(LossAlarmThreshold, ReadsTheAbsoluteDecimalValue) {
    struct Case {
        const char* text;
        double value;
        const char* what;
    };
    const Case cases[] = {
        {"60", 60.0, "plain"},
        {"  60\t", 60.0, "white space around"},
        {"-60", 60.0, "a minus: the absolute value"},
        {"+12.5", 12.5, "sign and fraction"},
        {"６０", 60.0, "full-width digits"},
        {"－６０", 60.0, "full-width minus"},
        {"＋４５．５", 45.5, "full-width plus and point"},
        {"\u300050\u3000", 50.0, "ideographic spaces around"},
        {"1e2", 100.0, "an exponent"},
        {"0", 0.0, "zero"},
        {"", 0.0, "empty"},
        {"abc", 0.0, "letters"},
        {"60%", 0.0, "a percent sign"},
        {"6 0", 0.0, "a space inside"},
        {"--60", 0.0, "two signs"},
        {"inf", 0.0, "infinity by name"},
        {"nan", 0.0, "not a number by name"},
        {"60\xFF", 0.0, "not UTF-8"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(risk_threshold(c.text), c.value) << c.what;
}

// ---- The threshold file beside the program ----

using LossAlarmFile = MachineTest;

TEST_F(LossAlarmFile, LivesBesideTheProgram) {
    EXPECT_EQ(risk_pct_path(), winpath::join(machine().app_dir(), "risk_pct.txt"));
}

TEST_F(LossAlarmFile, MissingEmptyOrBlankReadsAsSixty) {
    EXPECT_EQ(load_risk_pct(), "60") << "no file";
    for (const std::string blank : {"", "  \r\n\t "}) {
        machine().write(risk_pct_path(), blank);
        EXPECT_EQ(load_risk_pct(), "60") << "file holding '" << blank << "'";
    }
}

TEST_F(LossAlarmFile, ReadsTheTextTrimmedAndUninterpreted) {
    machine().write(risk_pct_path(), " －45abc \r\n");
    EXPECT_EQ(load_risk_pct(), "－45abc");
}

TEST_F(LossAlarmFile, UnreadableFileReadsAsSixty) {
    machine().mkdir(risk_pct_path());
    EXPECT_EQ(load_risk_pct(), "60");
}

TEST_F(LossAlarmFile, SavesExactlyAsTypedAlsoEmptyOrNotANumber) {
    for (const std::string typed : {" 55 ", "abc", "６０", ""}) {
        ASSERT_TRUE(save_risk_pct(typed).ok());
        EXPECT_EQ(machine().read(risk_pct_path()), typed) << "no line break, nothing added";
    }
    // The empty field just saved reads back as the default the next time.
    EXPECT_EQ(load_risk_pct(), "60");
}

TEST_F(LossAlarmFile, FailedSaveCarriesTheReason) {
    machine().mkdir(risk_pct_path());
    const os::Status saved = save_risk_pct("45");
    EXPECT_FALSE(saved.ok());
    EXPECT_FALSE(saved.message.empty());
}

// ---- The worst figures ----

constexpr double T0 = WEDNESDAY_NOON;

TEST(LossAlarmFigures, PercentageAndLossMayComeFromDifferentAccounts) {
    LossFixture f;
    f.refreshed(1, AccountStatus{{"balance", "1000"}, {"pnl", "-700"}}, T0);  // -70 %, 700
    f.refreshed(2, AccountStatus{{"balance", "1000000"}, {"day_pnl", "-5000"}, {"pnl", "-6000"}},
                T0);                                                                         // -1.1 %, 11000
    f.refreshed(3, AccountStatus{{"balance", "500"}, {"day_pnl", "20"}, {"pnl", "5"}}, T0);  // a gain
    const LossFigures w = worst_losses(f.sources(), T0);
    EXPECT_DOUBLE_EQ(w.worst_pct, -70.0);
    EXPECT_DOUBLE_EQ(w.worst_loss, 11000.0);
}

// The alarm names the accounts that crossed the threshold, worst first, and by how much;
// the acknowledgement names them too, and both are lines of the guard log.
TEST_F(LossAlarmFile, TheAlarmNamesTheAccountsThatCrossedAndByHowMuch) {
    LossFixture f;
    f.refreshed(1, AccountStatus{{"balance", "1000"}, {"pnl", "-700"}}, T0);        // -70 %
    f.refreshed(2, AccountStatus{{"balance", "100000"}, {"pnl", "-62500"}}, T0);    // -62.5 %
    f.refreshed(3, AccountStatus{{"balance", "100000"}, {"day_pnl", "-100"}}, T0);  // -0.1 %
    const std::vector<AccountLoss> crossing = crossing_accounts(f.sources(), T0, 60);
    ASSERT_EQ(crossing.size(), 2u);
    EXPECT_EQ(crossing[0].idx, 1);
    EXPECT_EQ(crossing[1].idx, 2);
    EXPECT_DOUBLE_EQ(crossing[1].loss, 62500.0);

    LossAlarm alarm;  // the threshold file is missing: 60
    ASSERT_TRUE(alarm.check(T0, f.sources()));
    EXPECT_EQ(alarm.crossing(), crossing);
    std::vector<AccountLoss> named = crossing;
    named[1].login = "51000002";
    EXPECT_EQ(alarm_text(named, alarm.raised_threshold()),
              "浮亏超限（阈值 60%）：MT5-1 亏损 700.00，占余额 70.00%；MT5-2（51000002）亏损 "
              "62,500.00，占余额 62.50%");
    const MachineEvent raised = alarm_raised_event(T0, named, 60);
    EXPECT_EQ(raised.kind, MachineEventKind::AlarmRaised);
    EXPECT_EQ(raised.terminal, 1);
    EXPECT_EQ(raised.text, "报警：" + alarm_text(named, 60));
    const MachineEvent acked = alarm_acknowledged_event(T0, named, 60);
    EXPECT_EQ(acked.kind, MachineEventKind::AlarmAcknowledged);
    EXPECT_EQ(acked.text, "报警已确认（20 分钟内不再检查）：" + alarm_text(named, 60));
    EXPECT_EQ(alarm_text(named, 62.5).substr(0, std::string("浮亏超限（阈值 62.5%）").size()),
              "浮亏超限（阈值 62.5%）");

    EXPECT_TRUE(alarm.acknowledge(T0 + 1, f.sources()));
    EXPECT_TRUE(alarm.crossing().empty());
}

TEST(LossAlarmFigures, OnlyAccountsWithAPositiveBalanceCount) {
    LossFixture f;
    f.refreshed(1, AccountStatus{{"balance", "0"}, {"pnl", "-50000"}}, T0);
    f.refreshed(2, AccountStatus{{"balance", "-10"}, {"day_pnl", "-90000"}}, T0);
    f.refreshed(3, AccountStatus{{"pnl", "-30000"}}, T0);  // no balance at all
    f.refreshed(4, std::nullopt, T0);                      // the refresh read nothing
    EXPECT_EQ(worst_losses(f.sources(), T0), LossFigures{});
}

TEST(LossAlarmFigures, MissingOrEmptyFiguresCountZero) {
    LossFixture f;
    f.refreshed(1, AccountStatus{{"balance", "20000"}, {"day_pnl", "-12000"}, {"pnl", ""}}, T0);
    const LossFigures w = worst_losses(f.sources(), T0);
    EXPECT_DOUBLE_EQ(w.worst_pct, -60.0);
    EXPECT_DOUBLE_EQ(w.worst_loss, 12000.0);
}

// A figure that is there but no number makes the account unreadable for the check; a
// zero in its place would hide the loss of the others' account or invent one.
TEST(LossAlarmFigures, AccountWithAFigureThatIsNoNumberIsLeftOut) {
    for (const char* key : {"balance", "pnl", "day_pnl"}) {
        LossFixture f;
        AccountStatus odd{{"balance", "1000"}, {"day_pnl", "-400"}, {"pnl", "-500"}};
        odd[key] = "n/a";
        f.refreshed(1, odd, T0);
        f.refreshed(2, AccountStatus{{"balance", "100000"}, {"pnl", "-20000"}}, T0);
        const LossFigures w = worst_losses(f.sources(), T0);
        EXPECT_DOUBLE_EQ(w.worst_pct, -20.0) << key;
        EXPECT_DOUBLE_EQ(w.worst_loss, 20000.0) << key;
    }
    LossFixture f;
    f.refreshed(1, AccountStatus{{"balance", "1e999"}, {"pnl", "-20000"}}, T0);
    EXPECT_EQ(worst_losses(f.sources(), T0), LossFigures{}) << "a balance beyond any number";
}

TEST(LossAlarmFigures, RefreshReadingTrustedFor35SecondsThenReadAfresh) {
    LossFixture f;
    f.refreshed(1, AccountStatus{{"balance", "1000"}, {"pnl", "-100"}}, T0);
    f.set_fresh(1, AccountStatus{{"balance", "1000"}, {"pnl", "-300"}});

    EXPECT_DOUBLE_EQ(worst_losses(f.sources(), T0 + 35.0).worst_pct, -10.0);
    EXPECT_EQ(f.reads(1), 0) << "35 s after the refresh its reading still counts";

    EXPECT_DOUBLE_EQ(worst_losses(f.sources(), T0 + 35.5).worst_pct, -30.0);
    EXPECT_EQ(f.reads(1), 1);
}

TEST(LossAlarmFigures, RecentAbsentReadingCountsEmptyWithoutReadingAgain) {
    LossFixture f;
    f.refreshed(1, std::nullopt, T0);
    f.set_fresh(1, AccountStatus{{"balance", "1000"}, {"pnl", "-300"}});
    EXPECT_EQ(worst_losses(f.sources(), T0 + 5.0), LossFigures{});
    EXPECT_EQ(f.reads(1), 0);
}

TEST(LossAlarmFigures, TerminalWithoutRefreshIsReadAfresh) {
    LossFixture f;
    f.unrefreshed(1, AccountStatus{{"balance", "1000"}, {"pnl", "-300"}});
    f.unrefreshed(2, std::nullopt);  // cannot be read: counts as no data
    const LossFigures w = worst_losses(f.sources(), T0);
    EXPECT_DOUBLE_EQ(w.worst_pct, -30.0);
    EXPECT_EQ(f.reads(1), 1);
    EXPECT_EQ(f.reads(2), 1);
}

// ---- The condition ----

TEST(LossAlarmCondition, AllFourPartsMustHold) {
    struct Case {
        double threshold;
        double pct;
        double loss;
        double acked;
        bool alarm;
        const char* what;
    };
    const Case cases[] = {
        {60, -60.0, 10000.0, 0.0, true, "exactly at the threshold and at 10000"},
        {60, -59.9999, 10000.0, 0.0, false, "just above the threshold"},
        {60, -60.0, 9999.99, 0.0, false, "a loss just under 10000"},
        {60, -99.0, 1e6, 0.0, true, "far beyond"},
        {0, -99.0, 1e6, 0.0, false, "threshold 0 (a text that is no number) is silent"},
        {60, -65.0, 1e6, -65.0, false, "no worse than acknowledged"},
        {60, -65.01, 1e6, -65.0, true, "worse than acknowledged"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(loss_condition(c.threshold, {c.pct, c.loss}, c.acked), c.alarm) << c.what;
}

// ---- The alarm over time ----

class LossAlarmStates : public MachineTest {
protected:
    // One account whose refresh at `at` read a loss of the given percentage of a
    // 100000 balance (so any percentage from 10 up is a loss of 10000 or more).
    void account_at(double pct, double at) { f.refreshed(1, losing("100000", pct * 1000.0), at); }
    bool check(double at) { return alarm.check(at, f.sources()); }
    bool acknowledge(double at) { return alarm.acknowledge(at, f.sources()); }
    void threshold(const std::string& text) { machine().write(risk_pct_path(), text); }

    LossFixture f;
    LossAlarm alarm;
};

TEST_F(LossAlarmStates, ExactlyMinusSixtyPercentWithExactly10000Alarms) {
    // 10000 / 16666.666666666668 is 60 % exactly in binary too.
    f.refreshed(1, AccountStatus{{"balance", "16666.666666666668"}, {"day_pnl", "-4000"}, {"pnl", "-6000"}},
                T0);
    EXPECT_TRUE(check(T0)) << "no file: the threshold is 60";
    EXPECT_EQ(alarm.state(T0), LossAlarm::State::alarming);
}

TEST_F(LossAlarmStates, JustAboveOrJustUnderDoesNotAlarm) {
    f.refreshed(
        1, AccountStatus{{"balance", "16666.666666666668"}, {"day_pnl", "-4000"}, {"pnl", "-5999.99"}}, T0);
    EXPECT_FALSE(check(T0)) << "-59.99994 %";
    f.refreshed(1, AccountStatus{{"balance", "16666.67"}, {"pnl", "-10000"}}, T0);
    EXPECT_FALSE(check(T0)) << "a hair above -60 %";
    f.refreshed(1, AccountStatus{{"balance", "16666"}, {"pnl", "-9999.99"}}, T0);
    EXPECT_FALSE(check(T0)) << "beyond -60 % but a loss under 10000";
    EXPECT_EQ(alarm.state(T0), LossAlarm::State::quiet);
}

TEST_F(LossAlarmStates, SmallAccountsPercentageWithAnotherAccountsLossAlarms) {
    f.refreshed(1, AccountStatus{{"balance", "1000"}, {"pnl", "-700"}}, T0);
    f.refreshed(2, AccountStatus{{"balance", "2000000"}, {"pnl", "-10000"}}, T0);
    EXPECT_TRUE(check(T0));
}

TEST_F(LossAlarmStates, ThresholdFileDecides) {
    account_at(50, T0);
    EXPECT_FALSE(check(T0)) << "no file: 60";
    threshold("－45");  // －45 acts as 45
    EXPECT_TRUE(check(T0));
}

TEST_F(LossAlarmStates, EmptyFileActsAsSixtyAndGarbageSilences) {
    account_at(61, T0);
    threshold("abc");
    EXPECT_FALSE(check(T0)) << "not a number: silent";
    EXPECT_EQ(f.reads(1), 0);
    threshold("");
    EXPECT_TRUE(check(T0)) << "empty: 60";
}

TEST_F(LossAlarmStates, RaisedOnceAndStaysOnUntilAcknowledged) {
    account_at(70, T0);
    EXPECT_TRUE(check(T0));
    EXPECT_FALSE(check(T0 + 5)) << "raised only once";
    account_at(0, T0 + 10);
    EXPECT_FALSE(check(T0 + 10));
    EXPECT_TRUE(alarm.alarming()) << "the accounts recovered, the alarm stays on";

    EXPECT_TRUE(acknowledge(T0 + 12));
    EXPECT_FALSE(alarm.alarming());
    EXPECT_EQ(alarm.cooldown_until(), T0 + 12 + 1200);
    EXPECT_EQ(alarm.state(T0 + 12), LossAlarm::State::cooling_down);
}

TEST_F(LossAlarmStates, AcknowledgingAQuietAlarmChangesNothing) {
    account_at(70, T0);
    EXPECT_FALSE(acknowledge(T0));
    EXPECT_EQ(alarm.acked_worst(), 0.0);
    EXPECT_EQ(alarm.cooldown_until(), 0.0);
    EXPECT_EQ(alarm.state(T0), LossAlarm::State::quiet);
}

TEST_F(LossAlarmStates, NothingAlarmsWithinTwentyMinutesOfAnAcknowledgement) {
    account_at(61, T0);
    ASSERT_TRUE(check(T0));
    ASSERT_TRUE(acknowledge(T0));
    EXPECT_EQ(alarm.acked_worst(), -61.0);

    const double end = T0 + 1200;
    account_at(100, end - 1);
    EXPECT_FALSE(check(end - 1)) << "a total loss, still cooling down";
    EXPECT_EQ(f.reads(1), 0) << "a check that is skipped reads nothing";
    account_at(100, end);
    EXPECT_TRUE(check(end)) << "the cool-down is over";
}

TEST_F(LossAlarmStates, OnlyAWorsePercentageThanAcknowledgedAlarmsAgain) {
    account_at(65, T0);
    ASSERT_TRUE(check(T0));
    ASSERT_TRUE(acknowledge(T0));

    const double later = T0 + 1200;
    account_at(65, later);
    EXPECT_FALSE(check(later)) << "no worse than -65 %";
    account_at(65.5, later);
    EXPECT_TRUE(check(later));
}

TEST_F(LossAlarmStates, AcknowledgedWorstIsNeverRelaxed) {
    account_at(70, T0);
    ASSERT_TRUE(check(T0));
    ASSERT_TRUE(acknowledge(T0));

    const double t1 = T0 + 1200;
    account_at(75, t1);
    ASSERT_TRUE(check(t1));
    account_at(62, t1 + 5);  // improved before the user clicked
    ASSERT_TRUE(acknowledge(t1 + 5));
    EXPECT_EQ(alarm.acked_worst(), -70.0) << "the earlier -70 % stands, not -62 %";

    const double t2 = t1 + 5 + 1200;
    account_at(69, t2);
    EXPECT_FALSE(check(t2));
    account_at(71, t2);
    EXPECT_TRUE(check(t2));
}

TEST_F(LossAlarmStates, SilentInTheWeekendWindowButAnAlarmOnStaysOn) {
    account_at(90, SATURDAY_0800 - 3600);  // too old: a check would read afresh
    f.set_fresh(1, losing("100000", 90000));
    EXPECT_FALSE(check(SATURDAY_0800)) << "Saturday 08:00 at UTC+8";
    EXPECT_FALSE(check(SATURDAY_0800 + 40 * 3600 - 1)) << "Sunday 23:59:59";
    EXPECT_EQ(f.reads(1), 0) << "nothing is read in the window";
    const double monday = SATURDAY_0800 + 40 * 3600;
    account_at(90, monday);
    EXPECT_TRUE(check(monday)) << "Monday 00:00";

    // Raised on Saturday 07:59:59, still on through the weekend.
    LossAlarm before;
    account_at(90, SATURDAY_0800 - 1);
    ASSERT_TRUE(before.check(SATURDAY_0800 - 1, f.sources()));
    EXPECT_FALSE(before.check(SATURDAY_0800 + 3600, f.sources()));
    EXPECT_EQ(before.state(SATURDAY_0800 + 3600), LossAlarm::State::alarming);
}

TEST_F(LossAlarmStates, StaleRefreshIsReadAfreshByTheCheck) {
    account_at(10, T0 - 60);
    f.set_fresh(1, losing("100000", 80000));
    EXPECT_TRUE(check(T0));
    EXPECT_EQ(f.reads(1), 1);
}

}  // namespace
}  // namespace krv::test
