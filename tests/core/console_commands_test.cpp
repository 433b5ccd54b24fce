// The console's work over many terminals: the targets of a group button, the command
// lines and closes of the group commands, "一键启动", creating and deleting terminals,
// the texts their results show, and how a piece of work done on a copy of the ledger
// comes back into the console's own.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "krv_core/base/terminal_files.h"
#include "krv_core/base/winpath.h"
#include "krv_core/console/close_request.h"
#include "krv_core/console/group_runs.h"
#include "krv_core/console/model.h"
#include "krv_core/console/terminal_jobs.h"
#include "krv_core/console/work_copy.h"
#include "krv_core/expert/command_channel.h"
#include "krv_core/expert/placement.h"
#include "krv_core/os/files.h"
#include "krv_core/provisioning/recycle.h"
#include "krv_core/provisioning/removal_testing.h"
#include "krv_core/provisioning/shortcut.h"
#include "krv_core/records/ledger.h"
#include "krv_core/records/registry.h"
#include "krv_core/text/case.h"
#include "standin/machine_builder.h"
#include "tests/core/console_fixture.h"
#include "tests/core/fake_clock.h"
#include "tests/core/fake_terminal_client.h"
#include "tests/core/provision_fixture.h"
#include "tests/core/shortcut_reading.h"
#include "tests/support/wait.h"

namespace krv {
namespace {

using Lines = std::vector<std::string>;
using Failures = std::vector<TerminalFailure>;

constexpr const char* NO_INSTALLED = "未识别到本机 MT5 安装版（请先安装/启动一次 MT5 再新建终端）";
constexpr const char* STILL_THERE = "⚠ 数据文件夹没能进回收站（已原样保留，请在资源管理器里手动删）: ";

// "已删除终端 n（MT5-n）（含数据文件夹，已送进回收站，可从回收站恢复）"
std::string binned(int n) {
    const std::string num = std::to_string(n);
    return "已删除终端 " + num + "（MT5-" + num + "）（含数据文件夹，已送进回收站，可从回收站恢复）";
}

// The texts of the sink's steps that begin with the prefix, in order.
// The steps of the run itself that begin with the prefix; the steps of each terminal's
// own work, named after it ("创建 MT5-1（1/2）：复制数据目录"), are left out.
Lines steps_starting(const test::StepRecorder& sink, std::string_view prefix) {
    Lines out;
    for (const std::string& s : sink.step_texts())
        if (s.starts_with(prefix) && s.find("：") == std::string::npos)
            out.push_back(s);
    return out;
}

// Whether some step of a terminal's own work is named after its part of the run.
bool has_named_step(const test::StepRecorder& sink, const std::string& part) {
    const Lines steps = sink.step_texts();
    return std::any_of(steps.begin(), steps.end(),
                       [&](const std::string& s) { return s.starts_with(part + "："); });
}

// A sink that records like StepRecorder and asks for a stop once the condition holds:
// the condition names something the first target's work leaves behind, so the stop
// falls between targets wherever the work looks.
class StopWhen : public test::StepRecorder {
public:
    using Condition = std::function<bool(const test::StepRecorder& heard)>;
    explicit StopWhen(Condition condition) : condition_(std::move(condition)) {}
    bool stop_requested() override { return condition_(*this); }

private:
    Condition condition_;
};

// ---------------------------------------------------------------------------------------
// Targets and texts

Config ledger_of(const std::vector<int>& numbers) {
    Config cfg{Config::NoLoad{}};
    for (const int n : numbers) {
        Account row;
        row.term_index = n;
        cfg.accounts.push_back(row);
    }
    return cfg;
}

TEST(ConsoleCommandsTargets, ASelectionIsSortedOnceEachElseEveryRowInLedgerOrder) {
    const struct {
        const char* what;
        std::vector<int> ledger;
        std::vector<int> selected;
        std::vector<int> idxs;
        bool all;
    } cases[] = {
        {"selection", {5, 2, 9}, {7, 3, 7, 1}, {1, 3, 7}, false},
        {"one selected", {5, 2, 9}, {9}, {9}, false},
        {"nothing selected", {5, 2, 9, 2}, {}, {5, 2, 9, 2}, true},
        {"empty ledger", {}, {}, {}, true},
    };
    for (const auto& c : cases) {
        const Targets t = selection_targets(ledger_of(c.ledger), c.selected);
        EXPECT_EQ(t.idxs, c.idxs) << c.what;
        EXPECT_EQ(t.all, c.all) << c.what;
    }
    EXPECT_EQ(all_targets(ledger_of({5, 2, 9})), (std::vector<int>{5, 2, 9}));
}

TEST(ConsoleCommandsTexts, FailuresAndAStopFollowTheDoneText) {
    const std::string done = "已对 3 个账户执行「平多」";
    const struct {
        const char* what;
        Failures failures;
        bool stopped;
        std::string text;
    } cases[] = {
        {"all went well", {}, false, done},
        {"one failure", {{4, "连接终端失败"}}, false, done + "，1 个失败：\nMT5-4: 连接终端失败"},
        {"two failures in order",
         {{12, "终端不存在"}, {3, "cannot append to D:\\MT5-3\\MQL5\\Files\\krv_cmd.txt: denied"}},
         false,
         done + "，2 个失败：\nMT5-12: 终端不存在\nMT5-3: cannot append to "
                "D:\\MT5-3\\MQL5\\Files\\krv_cmd.txt: denied"},
        {"stopped", {}, true, done + "\n（已按要求停止，其余终端未执行）"},
        {"failure and stop",
         {{2, "x"}},
         true,
         done + "，1 个失败：\nMT5-2: x\n（已按要求停止，其余终端未执行）"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(with_failures(done, c.failures, c.stopped), c.text) << c.what;
    EXPECT_EQ(with_failures(start_done_text(1), {{4, "终端程序不存在"}}),
              "已启动 1 个终端，1 个失败：\nMT5-4: 终端程序不存在");
    EXPECT_EQ(failure_lines({}), "");
}

TEST(ConsoleCommandsTexts, TheGroupButtonsSayWhatTheyDid) {
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {all_accounts_question(0, "一键全平"), "未选中账户，将对全部 0 个执行「一键全平」？"},
        {all_accounts_question(12, "平马丁"), "未选中账户，将对全部 12 个执行「平马丁」？"},
        {close_all_warning(3),
         "即将对 3 个账户执行「一键全平」！\n\n此操作会立即平掉所有持仓，且不可撤销。\n\n确定继续吗？"},
        {group_done_text(0, "平空"), "已对 0 个账户执行「平空」"},
        {toggle_done_text(4, false), "已向 4 个终端发送「暂停开仓」"},
        {toggle_done_text(4, true), "已向 4 个终端发送「恢复开仓」"},
        {algo_label(true), "算法交易:开"},
        {algo_label(false), "算法交易:关"},
        {start_done_text(2), "已启动 2 个终端"},
        {exit_done_text(5), "已退出 5 个终端进程"},
        {minimized_text(6), "已最小化 6 个窗口"},
        {restored_text(0), "已还原 0 个窗口"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, c.expected);
}

TEST(ConsoleCommandsTexts, DeletionNamesTheNumbersDescendingOnce) {
    Config cfg = ledger_of({3, 7, 1});
    const struct {
        std::vector<int> selected;
        std::vector<int> order;
    } cases[] = {
        {{3, 7}, {7, 3}},
        {{7, 3, 7}, {7, 3}},
        {{3, 12, 1}, {12, 3, 1}},  // 12 has no row: the number stands for itself
        {{}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(deletion_order(cfg, c.selected), c.order);
    EXPECT_EQ(deletion_question({7, 3}),
              "删除终端 7、3？\n将连同数据文件夹一起【送进回收站】（万一删错可从回收站恢复）。");
    EXPECT_EQ(deletion_question({5}),
              "删除终端 5？\n将连同数据文件夹一起【送进回收站】（万一删错可从回收站恢复）。");
}

TEST(ConsoleCommandsTexts, CreationCountAndItsQuestion) {
    for (const int ok : {1, 2, 50})
        EXPECT_EQ(creation_count_problem(ok), std::nullopt) << ok;
    EXPECT_EQ(creation_count_problem(0), "数量 0 超出范围：请输入 1 到 50 之间的整数");
    EXPECT_EQ(creation_count_problem(100), "数量 100 超出范围：请输入 1 到 50 之间的整数");
    EXPECT_EQ(creation_count_problem(51), "数量 51 超出范围：请输入 1 到 50 之间的整数");

    constexpr std::uint64_t MB = 1024 * 1024;
    EXPECT_EQ(creation_question(10, 205 * MB),
              "将创建 10 个终端，约占用 2.0 GB 磁盘空间（每个约 205 MB），继续？");
    EXPECT_EQ(creation_question(2, 3 * MB), "将创建 2 个终端，约占用 6 MB 磁盘空间（每个约 3 MB），继续？");
    EXPECT_EQ(creation_question(2, 1000), "将创建 2 个终端，约占用 1 MB 磁盘空间（每个约 1 MB），继续？");
    EXPECT_EQ(creation_question(3, std::nullopt), "将创建 3 个终端，继续？");
}

TEST(ConsoleCommandsTexts, TheMainTerminalIsLeftOutBeforeTheQuestion) {
    const struct {
        std::vector<int> numbers;
        std::vector<int> removable;
        bool main_left_out;
    } cases[] = {
        {{7, 3, 1}, {7, 3}, true},
        {{1}, {}, true},
        {{12, 3}, {12, 3}, false},
        {{}, {}, false},
    };
    for (const auto& c : cases) {
        const DeletionTargets t = removable_numbers(c.numbers);
        EXPECT_EQ(t.numbers, c.removable);
        EXPECT_EQ(t.main_left_out, c.main_left_out);
    }
}

TEST(ConsoleCommandsTexts, TheNotDeletedBoxSeparatesItsMessagesByEmptyLines) {
    EXPECT_EQ(not_deleted_text({"甲\n⚠ a", "乙\n⚠ b"}),
              "以下终端【台账已移除，但终端文件夹仍在磁盘上】：\n\n甲\n⚠ a\n\n乙\n⚠ b\n\n"
              "请关闭占用它的程序（MT5/编辑器/资源管理器窗口），再手动删除列出的文件夹。");
}

TEST(ConsoleCommandsTexts, TheCreationResultListsAtMostTenFailures) {
    CreationRun run;
    run.created = {2, 3};
    EXPECT_EQ(creation_result_text(run), "创建完成 2 个终端（编号 MT5-2、MT5-3，干净空白）");

    CreationRun failed;
    for (int n = 1; n <= 12; ++n)
        failed.failure_lines.push_back("MT5-" + std::to_string(n) + ": 复制失败");
    std::string lines;
    for (int n = 1; n <= 10; ++n)
        lines += "\nMT5-" + std::to_string(n) + ": 复制失败";
    EXPECT_EQ(creation_result_text(failed), "创建完成 0 个终端（编号 ，干净空白）\n失败:" + lines);

    failed.warnings = {"MT5-4: 桌面快捷方式未能创建"};
    failed.stopped = true;
    EXPECT_EQ(creation_result_text(failed), "创建完成 0 个终端（编号 ，干净空白）\n失败:" + lines +
                                                "\n⚠ MT5-4: 桌面快捷方式未能创建\n（已按要求停止）");
}

// ---------------------------------------------------------------------------------------
// Work copy

TEST(ConsoleCommandsApply, ChangesReachTheLiveLedgerAndNothingElseDoes) {
    Config live = ledger_of({1, 2, 3, 4});
    live.term_width = 800;
    live.layout = "stagger";
    Config work = live;
    // The work changes row 2, adds 9, drops 3, and touches what it does not report.
    work.accounts[1].login = "5002";
    work.accounts[1].portable = false;
    work.accounts.erase(work.accounts.begin() + 2);
    Account nine;
    nine.term_index = 9;
    nine.term_dir = "D:\\MT5-9";
    work.accounts.push_back(nine);
    work.accounts[0].name = "not reported";
    work.term_width = 1;
    // Meanwhile the console learned row 4's login.
    live.accounts[3].login = "5004";
    Config expected = live;

    apply_changes(live, work, LedgerChanges{{2, 9}, {3}});

    expected.accounts[1] = work.accounts[1];
    expected.accounts.erase(expected.accounts.begin() + 2);
    expected.accounts.push_back(nine);
    EXPECT_EQ(test::numbers(live), (std::vector<int>{1, 2, 4, 9}));
    EXPECT_EQ(live.accounts, expected.accounts);
    EXPECT_EQ(live.term_width, 800);
    EXPECT_EQ(live.layout, "stagger");

    // A changed number the work has no row for changes nothing.
    apply_changes(live, ledger_of({}), LedgerChanges{{4}, {}});
    EXPECT_EQ(live.accounts, expected.accounts);
}

using ConsoleCommandsModelTest = test::ConsoleModelTest;

TEST_F(ConsoleCommandsModelTest, WorkOnACopyComesBackThroughApplyAndRebuildsTheViews) {
    add_terminal("D:\\Farm\\MT5-1");
    add_terminal("D:\\Farm\\MT5-2");
    add_terminal("D:\\Farm\\MT5-3");
    ConsoleModel& m = open_synced();
    ASSERT_EQ(test::numbers(m.config()), (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(m.refresh({}).rebuild);
    EXPECT_FALSE(m.refresh({}).rebuild);

    const std::unique_ptr<WorkCopy> work = m.work_copy();
    EXPECT_EQ(work->config().accounts, m.config().accounts);
    EXPECT_EQ(work->config().term_root, m.config().term_root);
    work->config().accounts[1].login = "7002";
    work->config().accounts.pop_back();
    work->config().term_width = 1;
    EXPECT_EQ(m.acct(2)->login, "") << "the copy is the work's own";
    m.acct(1)->name = "改名";

    m.apply(*work, {});
    EXPECT_EQ(m.acct(2)->login, "");
    EXPECT_FALSE(m.refresh({}).rebuild) << "nothing changed";

    m.apply(*work, LedgerChanges{{2}, {3}});
    EXPECT_EQ(test::numbers(m.config()), (std::vector<int>{1, 2}));
    EXPECT_EQ(m.acct(2)->login, "7002");
    EXPECT_EQ(m.acct(1)->name, "改名");
    EXPECT_NE(m.config().term_width, 1);
    EXPECT_TRUE(m.refresh({}).rebuild);
}

// ---------------------------------------------------------------------------------------
// Group commands

class ConsoleCommandsGroupTest : public test::ProvisionTest {
protected:
    std::unique_ptr<WorkCopy> work() {
        return std::make_unique<WorkCopy>(cfg_, clock.clock(), test::fake_client_factory(terminal));
    }

    // A portable terminal that never runs, in <term_root>\MT5-n, with its ledger row.
    void portable(int n) {
        make_portable(target_of(n));
        add_row(n, target_of(n), winpath::join(target_of(n), TERM_EXE), true);
    }
    // The same with the Korvel expert's status file.
    void korvel(int n) {
        portable(n);
        machine().write(winpath::join(target_of(n), FILES_DIR, STATUS_FILE), "login=" + std::to_string(n));
    }
    std::string cmd_file(int n) const { return winpath::join(target_of(n), FILES_DIR, CMD_FILE); }
    std::string cmd_text(int n) { return os::is_file(cmd_file(n)) ? machine().read(cmd_file(n)) : "<none>"; }

    test::FakeTerminal terminal;
    test::FakeClock clock;
};

TEST_F(ConsoleCommandsGroupTest, WriteEachGoesOnPastATerminalItCannotWriteTo) {
    portable(2);
    portable(3);
    portable(4);
    machine().write(cmd_file(2), "resume\r\n");
    // MQL5\Files of terminal 3 is a file: no command file can go there.
    ASSERT_TRUE(os::remove_tree(winpath::join(target_of(3), FILES_DIR)));
    machine().write(winpath::join(target_of(3), FILES_DIR), "");
    ASSERT_TRUE(os::remove_tree(winpath::join(target_of(4), FILES_DIR)));

    const GroupRun run = write_each(cfg_, {2, 3, 4}, CMD_PAUSE);

    EXPECT_EQ(run.targets, 3u);
    EXPECT_FALSE(run.stopped);
    ASSERT_EQ(run.failures.size(), 1u);
    EXPECT_EQ(run.failures[0].idx, 3);
    EXPECT_NE(run.failures[0].reason.find(winpath::join(target_of(3), FILES_DIR)), std::string::npos)
        << run.failures[0].reason;
    EXPECT_EQ(cmd_text(2), "resume\r\npause\r\n");
    EXPECT_EQ(cmd_text(4), "pause\r\n")
        << "the folder is made, and the terminal after the failure has its line";
    EXPECT_TRUE(os::is_file(winpath::join(target_of(3), FILES_DIR)));
}

TEST_F(ConsoleCommandsGroupTest, CloseEachReachesEveryTargetAndNamesThoseItDidNot) {
    korvel(2);
    korvel(3);
    machine().mkdir(cmd_file(3));  // a folder where the command file goes
    portable(4);                   // no expert: closed through the client interface
    portable(5);
    ASSERT_TRUE(os::remove_file(winpath::join(target_of(5), TERM_EXE)));
    korvel(6);
    terminal.positions =
        std::vector<Position>{{1, "EURUSD", 1, POSITION_TYPE_BUY}, {2, "EURUSD", 1, POSITION_TYPE_SELL}};
    terminal.ticks = {{"EURUSD", {1, 1.1, 1.2}}};
    const auto w = work();
    test::StepRecorder sink;

    const GroupRun run = close_each(*w, {2, 3, 4, 5, 6}, CMD_CLOSE_LONG, &sink);

    EXPECT_EQ(run.targets, 5u);
    EXPECT_FALSE(run.stopped);
    ASSERT_EQ(run.failures.size(), 2u);
    EXPECT_EQ(run.failures[0].idx, 3);
    EXPECT_NE(run.failures[0].reason.find(cmd_file(3)), std::string::npos) << run.failures[0].reason;
    EXPECT_EQ(failure_lines({run.failures[1]}), "MT5-5: 终端不存在");
    EXPECT_EQ(cmd_text(2), "close_long\r\n");
    EXPECT_EQ(cmd_text(6), "close_long\r\n");
    EXPECT_EQ(cmd_text(4), "<none>");
    ASSERT_EQ(terminal.attaches.size(), 1u);
    EXPECT_TRUE(text::iequals(terminal.attaches[0].first, winpath::join(target_of(4), TERM_EXE)));
    ASSERT_EQ(terminal.sent.size(), 1u);
    EXPECT_EQ(terminal.sent[0].position, 1) << "only the buy of terminal 4";
    EXPECT_EQ(sink.step_texts(),
              (Lines{"MT5-2（1/5）", "MT5-3（2/5）", "MT5-4（3/5）", "MT5-5（4/5）", "MT5-6（5/5）"}));
    EXPECT_EQ(
        with_failures(group_done_text(run.targets, "平多"), run.failures, run.stopped),
        "已对 5 个账户执行「平多」，2 个失败：\nMT5-3: " + run.failures[0].reason + "\nMT5-5: 终端不存在");
}

TEST_F(ConsoleCommandsGroupTest, AClientInterfaceThatFailsOrBreaksOffIsAFailureOfItsTerminalOnly) {
    portable(4);
    korvel(6);
    const struct {
        const char* what;
        std::function<void(test::FakeTerminal&)> spoil;
        const char* reason;
    } cases[] = {
        {"attach refused", [](test::FakeTerminal& t) { t.attach_ok = false; }, "连接终端失败"},
        {"connection lost while sending", [](test::FakeTerminal& t) { t.throw_in = "send"; },
         "connection lost in send"},
        {"connection lost while listing", [](test::FakeTerminal& t) { t.throw_in = "positions"; },
         "connection lost in positions"},
    };
    std::string expected_six;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        terminal = test::FakeTerminal{};
        terminal.positions = std::vector<Position>{{1, "EURUSD", 1, POSITION_TYPE_BUY}};
        terminal.ticks = {{"EURUSD", {1, 1.1, 1.2}}};
        c.spoil(terminal);
        const auto w = work();

        const GroupRun run = close_each(*w, {4, 6}, CMD_CLOSE_ALL);

        EXPECT_EQ(run.failures, (Failures{{4, c.reason}})) << failure_lines(run.failures);
        expected_six += "close_all\r\n";
        EXPECT_EQ(cmd_text(6), expected_six) << "the terminal after the failure got its line";
        EXPECT_EQ(terminal.live, 0) << "detached";
    }
}

TEST_F(ConsoleCommandsGroupTest, AStopBetweenTargetsEndsTheLoop) {
    korvel(2);
    korvel(3);
    korvel(4);
    const auto w = work();
    StopWhen sink([this](const auto&) { return os::is_file(cmd_file(2)); });

    const GroupRun run = close_each(*w, {2, 3, 4}, CMD_CLOSE_MART, &sink);

    EXPECT_TRUE(run.stopped);
    EXPECT_EQ(run.targets, 3u);
    EXPECT_TRUE(run.failures.empty());
    EXPECT_EQ(cmd_text(2), "close_mart\r\n");
    EXPECT_EQ(cmd_text(3), "<none>");
    EXPECT_EQ(cmd_text(4), "<none>");
    EXPECT_EQ(sink.step_texts(), (Lines{"MT5-2（1/3）"}));
}

// ---------------------------------------------------------------------------------------
// "一键启动"

class ConsoleCommandsStartTest : public ConsoleCommandsGroupTest {
protected:
    // Takes charge of the terminal that a start brought up in the folder, once it is
    // ready; it ends with the test.
    std::unique_ptr<standin::RunningTerminal> started_in(const std::string& data_dir) {
        if (!test::wait_until([&] { return standin::ready_pid(data_dir).has_value(); }))
            return nullptr;
        return std::make_unique<standin::RunningTerminal>(*standin::ready_pid(data_dir), data_dir);
    }

    // A portable stand-in terminal that can start, with its ledger row.
    void startable(int n) {
        const std::string exe = standin::make_portable_terminal(target_of(n), standin::TerminalSpec{});
        add_row(n, target_of(n), exe, true);
    }
};

TEST_F(ConsoleCommandsStartTest, TerminalsTheMapMarksOnlineAreSkippedAndFailuresListed) {
    startable(2);  // marked online by the last refresh, though it has stopped since
    startable(3);
    // A portable terminal whose folder was deleted.
    add_row(4, target_of(4), winpath::join(target_of(4), TERM_EXE), true);
    // An installed terminal whose data folder is unknown: its conversion fails.
    const auto five = standin::install_terminal("C:\\Program Files\\MetaTrader 5 Five", placeholder_spec());
    add_row(5, "", five.exe, false);
    const Config before = cfg_;
    const auto w = work();
    test::StepRecorder sink;

    const StartRun run = start_each(*w, {2, 3, 4, 5}, RunningMap{{2, true}, {3, false}}, &sink);

    EXPECT_EQ(run.started, 1u);
    EXPECT_EQ(run.failures, (Failures{{4, "终端程序不存在"}, {5, "转便携失败: 找不到该安装版的数据目录"}}))
        << failure_lines(run.failures);
    EXPECT_TRUE(run.changes.empty()) << "no row changed";
    EXPECT_FALSE(run.stopped);
    EXPECT_EQ(steps_starting(sink, "启动 "),
              (Lines{"启动 MT5-3（1/3）", "启动 MT5-4（2/3）", "启动 MT5-5（3/3）"}));
    const auto three = started_in(target_of(3));
    EXPECT_NE(three, nullptr) << "terminal 3 was started";
    EXPECT_FALSE(standin::ready_pid(target_of(2)).has_value()) << "terminal 2 was left alone";
    EXPECT_EQ(w->config().accounts, before.accounts);
    EXPECT_EQ(
        with_failures(start_done_text(run.started), run.failures),
        "已启动 1 个终端，2 个失败：\nMT5-4: 终端程序不存在\nMT5-5: 转便携失败: 找不到该安装版的数据目录");
}

TEST_F(ConsoleCommandsStartTest, AConvertedInstalledTerminalIsAChangedRow) {
    const auto four =
        standin::install_terminal("C:\\Program Files\\MetaTrader 5 Four", standin::TerminalSpec{});
    add_row(4, four.data_dir, four.exe, false);
    const Account live_before = cfg_.accounts[0];
    const auto w = work();

    const StartRun run = start_each(*w, {4}, RunningMap{});

    EXPECT_EQ(run.started, 1u);
    EXPECT_TRUE(run.failures.empty()) << failure_lines(run.failures);
    EXPECT_EQ(run.changes.changed, (std::vector<int>{4}));
    EXPECT_TRUE(run.changes.removed.empty());
    const Account* converted = acct_by_index(w->config(), 4);
    ASSERT_NE(converted, nullptr);
    EXPECT_EQ(converted->term_dir, target_of(4));
    EXPECT_TRUE(converted->portable);
    EXPECT_EQ(cfg_.accounts[0], live_before) << "the console's ledger waits for the changes";
    EXPECT_NE(started_in(target_of(4)), nullptr);

    apply_changes(cfg_, w->config(), run.changes);
    EXPECT_EQ(cfg_.accounts[0], *converted);
}

TEST_F(ConsoleCommandsStartTest, AStopBetweenTerminalsEndsTheStarts) {
    add_row(2, target_of(2), winpath::join(target_of(2), TERM_EXE), true);
    add_row(3, target_of(3), winpath::join(target_of(3), TERM_EXE), true);
    const auto w = work();
    StopWhen sink([](const test::StepRecorder& heard) { return !heard.step_texts().empty(); });

    const StartRun run = start_each(*w, {2, 3}, RunningMap{}, &sink);

    EXPECT_TRUE(run.stopped);
    EXPECT_EQ(run.failures, (Failures{{2, "终端程序不存在"}})) << failure_lines(run.failures);
    EXPECT_EQ(steps_starting(sink, "启动 "), (Lines{"启动 MT5-2（1/2）"}));
}

// ---------------------------------------------------------------------------------------
// "创建 N 个终端"

class ConsoleCommandsCreateTest : public ConsoleCommandsGroupTest {
protected:
    void SetUp() override {
        ConsoleCommandsGroupTest::SetUp();
        machine().write(shipped(), "EX5 shipped with the manager");
    }
    std::string shipped() { return winpath::join(machine().app_dir(), RESOURCE_DIR, EX5_NAME); }
};

TEST_F(ConsoleCommandsCreateTest, TerminalsAreCreatedInTurnWithRowsAndShortcuts) {
    install_main();
    const auto w = work();
    test::StepRecorder sink;

    const CreationRun run = create_terminals(*w, 2, &sink);

    EXPECT_EQ(run.created, (std::vector<int>{1, 2}));
    EXPECT_TRUE(run.failure_lines.empty());
    EXPECT_TRUE(run.warnings.empty()) << testing::PrintToString(run.warnings);
    EXPECT_FALSE(run.stopped);
    EXPECT_EQ(run.changes.changed, (std::vector<int>{1, 2}));
    EXPECT_EQ(creation_result_text(run), "创建完成 2 个终端（编号 MT5-1、MT5-2，干净空白）");
    EXPECT_EQ(steps_starting(sink, "创建 "), (Lines{"创建 MT5-1（1/2）", "创建 MT5-2（2/2）"}));
    EXPECT_TRUE(has_named_step(sink, "创建 MT5-2（2/2）")) << "the copy says which terminal it is for";

    EXPECT_EQ(test::numbers(w->config()), (std::vector<int>{1, 2}));
    for (const int n : {1, 2}) {
        SCOPED_TRACE(n);
        const Account* row = acct_by_index(w->config(), n);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->term_dir, target_of(n));
        EXPECT_TRUE(row->portable);
        EXPECT_TRUE(os::is_file(winpath::join(target_of(n), TERM_EXE)));
        EXPECT_TRUE(load_term_indexes().holds_number(n));
    }
    // Terminal 1 opens in a normal window, every other one minimised.
    EXPECT_EQ(test::header_show_command(shortcut_path(1)), 1u);
    EXPECT_EQ(test::header_show_command(shortcut_path(2)), 7u);
    EXPECT_TRUE(cfg_.accounts.empty()) << "the console's ledger waits for the changes";
}

TEST_F(ConsoleCommandsCreateTest, AFailedNumberStaysReservedAndTheNextRunTakesTheNext) {
    const auto w = work();
    const CreationRun failed = create_terminals(*w, 2);

    EXPECT_TRUE(failed.created.empty());
    EXPECT_TRUE(failed.changes.empty());
    EXPECT_EQ(failed.failure_lines,
              (Lines{"MT5-1: " + std::string(NO_INSTALLED), "MT5-2: " + std::string(NO_INSTALLED)}));
    EXPECT_EQ(creation_result_text(failed), "创建完成 0 个终端（编号 ，干净空白）\n失败:\nMT5-1: " +
                                                std::string(NO_INSTALLED) + "\nMT5-2: " + NO_INSTALLED);
    EXPECT_TRUE(w->config().accounts.empty());
    EXPECT_FALSE(os::exists(shortcut_path(1)));

    install_main();
    const CreationRun next = create_terminals(*w, 1);
    EXPECT_EQ(next.created, (std::vector<int>{3}));
    EXPECT_EQ(creation_result_text(next), "创建完成 1 个终端（编号 MT5-3，干净空白）");
    EXPECT_EQ(test::numbers(w->config()), (std::vector<int>{3}));
}

TEST_F(ConsoleCommandsCreateTest, WhatACreatedTerminalLacksIsAWarning) {
    install_main();
    // terminals.ini cannot take the reservation, the shortcuts' folder is a file, and
    // there is no expert to ship.
    TermIndexMap map;
    map.set(norm_key("C:\\Elsewhere"), 5);
    ASSERT_TRUE(save_term_indexes(map));
    ASSERT_TRUE(os::set_readonly(index_file(), true));
    machine().write(desktop_folder(), "not a folder");
    ASSERT_TRUE(os::remove_file(shipped()));
    const auto w = work();

    const CreationRun run = create_terminals(*w, 1);

    EXPECT_EQ(run.created, (std::vector<int>{1}));
    EXPECT_EQ(run.changes.changed, (std::vector<int>{1}));
    ASSERT_EQ(run.warnings.size(), 3u) << testing::PrintToString(run.warnings);
    EXPECT_TRUE(run.warnings[0].starts_with("MT5-1: 终端编号保存失败: ")) << run.warnings[0];
    EXPECT_GT(run.warnings[0].size(), std::string("MT5-1: 终端编号保存失败: ").size()) << "with the reason";
    EXPECT_EQ(run.warnings[1], "MT5-1: 未找到内嵌的Korvel ex5，新终端里暂时没有放入 EA");
    EXPECT_EQ(run.warnings[2], "MT5-1: 桌面快捷方式未能创建");
    EXPECT_EQ(creation_result_text(run), "创建完成 1 个终端（编号 MT5-1，干净空白）\n⚠ " + run.warnings[0] +
                                             "\n⚠ " + run.warnings[1] + "\n⚠ " + run.warnings[2]);
    EXPECT_TRUE(os::is_file(winpath::join(target_of(1), TERM_EXE)));
    ASSERT_TRUE(os::set_readonly(index_file(), false));
}

TEST_F(ConsoleCommandsCreateTest, AStopBetweenTerminalsEndsTheRun) {
    install_main();
    const auto w = work();
    // The shortcut is the last thing a creation makes.
    StopWhen sink([](const auto&) { return os::exists(shortcut_path(1)); });

    const CreationRun run = create_terminals(*w, 3, &sink);

    EXPECT_TRUE(run.stopped);
    EXPECT_EQ(run.created, (std::vector<int>{1}));
    EXPECT_TRUE(run.failure_lines.empty());
    EXPECT_EQ(creation_result_text(run), "创建完成 1 个终端（编号 MT5-1，干净空白）\n（已按要求停止）");
    EXPECT_FALSE(os::exists(target_of(2)));
    EXPECT_FALSE(load_term_indexes().holds_number(2)) << "no number is reserved for a terminal not begun";
}

TEST_F(ConsoleCommandsCreateTest, AStopInTheMiddleOfACopyFailsThatTerminalAndEndsTheRun) {
    const auto main = install_main();
    for (const char* name : {"a.ex5", "b.ex5", "c.ex5"})
        machine().write(winpath::join(main.data_dir, "MQL5\\Indicators", name), name);
    const auto w = work();
    test::StepRecorder sink(1);  // after the first file copied

    const CreationRun run = create_terminals(*w, 2, &sink);

    EXPECT_TRUE(run.stopped);
    EXPECT_TRUE(run.created.empty());
    EXPECT_EQ(run.failure_lines, (Lines{"MT5-1: 复制失败: 已按要求停止"}));
    const std::string left =
        "MT5-1: 未完成的文件夹留在 " + target_of(1) +
        "（缺 terminal64.exe，不会被当作终端加载；编号 1 仍被占用，新建终端会用下一个编号；"
        "不需要时可在资源管理器里删除这个文件夹）";
    EXPECT_EQ(run.leftovers, (Lines{left}));
    EXPECT_EQ(creation_result_text(run),
              "创建完成 0 个终端（编号 ，干净空白）\n失败:\nMT5-1: 复制失败: 已按要求停止\n" + left +
                  "\n（已按要求停止）");
    EXPECT_TRUE(os::is_dir(target_of(1))) << "the half copy the line names";
    EXPECT_TRUE(w->config().accounts.empty());
    EXPECT_FALSE(os::exists(winpath::join(target_of(1), TERM_EXE)));
    EXPECT_FALSE(os::exists(target_of(2)));
}

// ---------------------------------------------------------------------------------------
// "删除终端"

class ConsoleCommandsRemoveTest : public ConsoleCommandsGroupTest {
protected:
    void SetUp() override {
        ConsoleCommandsGroupTest::SetUp();
        // The removal's waits pass at once.
        waits_ = std::make_unique<ScopedRemovalWait>([](double) {});
    }
    void TearDown() override {
        waits_.reset();
        ConsoleCommandsGroupTest::TearDown();
    }

    // A portable terminal with its row and its number in terminals.ini.
    void registered(int n, const std::string& dir) {
        make_portable(dir);
        add_row(n, dir, winpath::join(dir, TERM_EXE), true);
        TermIndexMap map = load_term_indexes();
        map.set(norm_key(dir), n);
        ASSERT_TRUE(save_term_indexes(map));
    }

private:
    std::unique_ptr<ScopedRemovalWait> waits_;
};

TEST_F(ConsoleCommandsRemoveTest, TerminalsGoToTheBinHighestNumberFirst) {
    registered(3, target_of(3));
    registered(7, target_of(7));
    const std::int64_t bin = recycle_bin_count("D:\\");
    ASSERT_GE(bin, 0);
    const std::vector<int> order = deletion_order(cfg_, {3, 7});
    ASSERT_EQ(order, (std::vector<int>{7, 3}));
    const auto w = work();
    test::StepRecorder sink;

    const RemovalRun run = remove_terminals(*w, order, &sink);

    EXPECT_EQ(run.done, (Lines{binned(7), binned(3)}));
    EXPECT_TRUE(run.not_deleted.empty());
    EXPECT_TRUE(run.errors.empty());
    EXPECT_FALSE(run.stopped);
    EXPECT_EQ(run.changes.removed, (std::vector<int>{7, 3}));
    EXPECT_TRUE(run.changes.changed.empty());
    EXPECT_EQ(steps_starting(sink, "删除 "), (Lines{"删除 MT5-7（1/2）", "删除 MT5-3（2/2）"}));
    EXPECT_TRUE(has_named_step(sink, "删除 MT5-3（2/2）"));
    EXPECT_FALSE(os::exists(target_of(7)));
    EXPECT_FALSE(os::exists(target_of(3)));
    EXPECT_EQ(recycle_bin_count("D:\\"), bin + 2) << "both folders are in the bin";
    EXPECT_TRUE(w->config().accounts.empty());

    EXPECT_EQ(cfg_.accounts.size(), 2u) << "the console's ledger waits for the changes";
    apply_changes(cfg_, w->config(), run.changes);
    EXPECT_TRUE(cfg_.accounts.empty());
}

TEST_F(ConsoleCommandsRemoveTest, ResultsAreSortedIntoTheThreeBoxes) {
    const auto main = install_main();
    add_row(1, main.data_dir, main.exe, false);
    // Terminal 5's folder holds another terminal: it cannot go to the bin whole.
    registered(5, "D:\\Big");
    make_portable("D:\\Big\\Copy");
    registered(7, target_of(7));
    const auto w = work();

    const RemovalRun run = remove_terminals(*w, {7, 5, 1});

    const std::string five = "已删除终端 5（Big）（仅移除台账）\n" + std::string(STILL_THERE) +
                             "D:\\Big 文件夹里还有别的终端的数据或程序，不能整个送进回收站";
    EXPECT_EQ(run.done, (Lines{binned(7)}));
    EXPECT_EQ(run.not_deleted, (Lines{five}));
    EXPECT_EQ(run.errors, (Lines{"MT5-1: 主终端(1号)不能删除"}));
    EXPECT_EQ(run.changes.removed, (std::vector<int>{7, 5})) << "a row removed with a warning is removed";
    EXPECT_EQ(test::numbers(w->config()), (std::vector<int>{1}));
    EXPECT_TRUE(os::is_file("D:\\Big\\Copy\\terminal64.exe"));
    EXPECT_EQ(not_deleted_text(run.not_deleted),
              "以下终端【台账已移除，但终端文件夹仍在磁盘上】：\n\n" + five +
                  "\n\n请关闭占用它的程序（MT5/编辑器/资源管理器窗口），再手动删除列出的文件夹。");
}

TEST_F(ConsoleCommandsRemoveTest, AFolderTheBinRefusesStaysAndOneDeletedWithoutTheBinIsToldApart) {
#ifdef _WIN32
    GTEST_SKIP() << "Wine's shell moves a folder with a held file inside to the trash all the same, and "
                    "its one trash cannot be switched off";
#endif
    // Terminal 7 holds a log open; D: of terminal 3 has its bin switched off.
    registered(7, target_of(7));
    const auto held = os::hold_file(winpath::join(target_of(7), LOGS_DIR, "20240301.log"));
    ASSERT_NE(held, nullptr);
    ensure_drive('E');
    registered(3, "E:\\MT5-3");
    machine().write("E:\\$Recycle.Bin\\.disabled", "");
    const auto w = work();
    testing::internal::CaptureStdout();

    const RemovalRun run = remove_terminals(*w, {7, 3});

    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(run.done.empty()) << testing::PrintToString(run.done);
    EXPECT_TRUE(run.errors.empty()) << testing::PrintToString(run.errors);
    // The folder the bin refused is still on disk; the one of the switched-off bin is
    // gone for good, and its box must not tell the user to delete it by hand.
    ASSERT_EQ(run.not_deleted.size(), 1u);
    EXPECT_EQ(run.not_deleted[0], "已删除终端 7（MT5-7）（仅移除台账）\n" + std::string(STILL_THERE) +
                                      target_of(7) + " 回收站拒收（目录被占用或权限不足）");
    ASSERT_EQ(run.deleted_without_bin.size(), 1u);
    EXPECT_TRUE(run.deleted_without_bin[0].starts_with(
        "已删除终端 3（MT5-3）（含数据文件夹，已删除，但未确认进入回收站）\n⚠ "))
        << run.deleted_without_bin[0];
    EXPECT_EQ(run.changes.removed, (std::vector<int>{7, 3}));
    EXPECT_TRUE(os::is_dir(target_of(7)));
    EXPECT_FALSE(os::exists("E:\\MT5-3"));
    const std::string told = deleted_without_bin_text(run.deleted_without_bin);
    EXPECT_TRUE(told.starts_with("以下终端的数据文件夹【已删除，但没有进入回收站】")) << told;
    EXPECT_EQ(told.find("手动删除"), std::string::npos) << told;
    EXPECT_NE(told.find("E:\\MT5-3"), std::string::npos) << told;
}

TEST_F(ConsoleCommandsRemoveTest, AStopBetweenTerminalsLeavesTheRestUntouched) {
    registered(3, target_of(3));
    registered(7, target_of(7));
    const auto w = work();
    StopWhen sink([this](const auto&) { return !os::exists(target_of(7)); });

    const RemovalRun run = remove_terminals(*w, {7, 3}, &sink);

    EXPECT_TRUE(run.stopped);
    EXPECT_EQ(run.done, (Lines{binned(7)}));
    EXPECT_EQ(run.errors, (Lines{"MT5-3: 已按要求停止"}));
    EXPECT_TRUE(run.not_deleted.empty());
    EXPECT_EQ(run.changes.removed, (std::vector<int>{7}));
    EXPECT_TRUE(os::is_file(winpath::join(target_of(3), TERM_EXE)));
    EXPECT_NE(acct_by_index(w->config(), 3), nullptr);
    EXPECT_TRUE(load_term_indexes().holds_number(3));
    EXPECT_EQ(steps_starting(sink, "删除 "), (Lines{"删除 MT5-7（1/2）"}));
}

// A close of the window asks only while long work runs, and only once: after a Yes the
// window waits for the work, and closes as soon as none runs.
TEST(ConsoleCloseRequest, AsksOnlyWhileLongWorkRuns) {
    struct Case {
        bool running;
        bool pending;
        CloseAction action;
    };
    const Case cases[] = {
        {false, false, CloseAction::close},
        {true, false, CloseAction::ask},
        {true, true, CloseAction::wait},
        {false, true, CloseAction::close},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.running ? "running" : "idle") + (c.pending ? ", pending" : ""));
        EXPECT_EQ(close_request_action(c.running, c.pending), c.action);
    }
    EXPECT_EQ(close_during_work_question("删除终端"),
              "「删除终端」尚未完成，停止并关闭窗口？\n"
              "已完成的部分会保存，其余的不再进行；停止要等当前文件或终端完成。");
}

}  // namespace
}  // namespace krv
