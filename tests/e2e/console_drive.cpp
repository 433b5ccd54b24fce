// End to end: the console on a display with a window manager, driven through its own
// buttons, menus and boxes as a user would, over real stand-in terminals. One machine
// and one console window serve every step; the steps build on each other and run in the
// order they are written here (never shuffled). Each leaves a screenshot of the whole
// screen. A step whose groundwork failed is skipped with the reason.
//
//   krv_console_drive --shots=<folder> --junit=<report.xml>
//
// Runs from tests/e2e/console_commands.sh, which starts the display (Xvfb and openbox)
// and ends whatever is left when this program cannot.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <signal.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include "krv_core/base/terminal_files.h"
#include "krv_core/base/winpath.h"
#include "krv_core/console/alert_channels.h"
#include "krv_core/console/event_log.h"
#include "krv_core/console/unattended_settings.h"
#include "krv_core/console/watchdog.h"
#include "krv_core/console/weekend_testing.h"
#include "krv_core/discovery/process_state.h"
#include "krv_core/expert/terminal_client.h"
#include "krv_core/os/clock.h"
#include "krv_core/os/files.h"
#include "krv_core/os/system.h"
#include "krv_core/text/encoding.h"
#include "krv_core/windows/layout.h"
#include "krv_manager/alert_center.h"
#include "krv_manager/alert_panel.h"
#include "krv_manager/command_bars.h"
#include "krv_manager/detail_dialog.h"
#include "krv_manager/left_panel.h"
#include "krv_manager/main_window.h"
#include "krv_manager/param_dialog.h"
#include "krv_manager/risk_guard_panel.h"
#include "krv_manager/risk_settings.h"
#include "krv_manager/single_instance.h"
#include "krv_manager/startup.h"
#include "krv_manager/theme.h"
#include "krv_manager/top_bar.h"
#include "krv_manager/translations.h"
#include "krv_manager/unattended_panel.h"
#include "krv_manager/unattended_runner.h"
#include "standin/machine_builder.h"
#include "standin/standin_files.h"
#include "tests/e2e/hook_server.h"
#include "tests/e2e/junit_report.h"
#include "tests/e2e/modal_script.h"
#include "tests/e2e/ui_driver.h"
#include "tests/e2e/x_windows.h"
#include "tests/support/test_machine.h"

namespace krv::e2e {
namespace {

constexpr const char* MAIN_PROGRAM_DIR = "C:\\Program Files\\MetaTrader 5";
constexpr const char* EXPERT = "KorvelPro9";
constexpr const char* SHIPPED_EXPERT_NAME = "KorvelPro9客户";
constexpr const char* SHIPPED_EXPERT = "KorvelPro9客户.ex5";
constexpr const char* SERVER = "Korvel-Demo";
constexpr std::int64_t MAIN_LOGIN = 51000001;
// The logins the new terminals are given once they exist, as a user logs in there.
const std::map<int, std::int64_t> LOGINS = {{2, 51000002}, {3, 51000003}};

// Columns of the tree and of the management table.
constexpr int TREE_CHECK = 0;
constexpr int TREE_NUMBER = 1;
constexpr int TREE_LOGIN = 2;
constexpr int TREE_ONLINE = 4;
constexpr int MGMT_LOGIN = 2;
constexpr int MGMT_OPEN = 6;
constexpr int MGMT_PAUSE = 7;
constexpr int MGMT_DETAIL = 9;

// An account that has lost 15000 of its 20000: one lot of EURUSD bought at 1.15 that
// stands at 1.0 (prices at rest), as the stand-in terminal reads it at its start.
constexpr const char* LOSING_ACCOUNT =
    R"({"balance": 20000.0, "symbols": [{"name": "EURUSD", "bid": 1.0, "ask": 1.0002}],)"
    R"( "positions": [{"ticket": 11, "symbol": "EURUSD", "volume": 1.0, "type": "buy",)"
    R"( "open_price": 1.15}]})";

// The frame a window manager draws may differ from the asked rectangle by rounding.
constexpr int PLACE_SLACK = 2;

std::string terminal_dir(int idx) {
    return "D:\\MT5-" + std::to_string(idx);
}

std::string files_dir(int idx) {
    return winpath::join(terminal_dir(idx), "MQL5", "Files");
}

std::string expert_file(int idx) {
    return winpath::join(terminal_dir(idx), "MQL5", "Experts", SHIPPED_EXPERT);
}

std::string text_of(const std::string& path) {
    const auto bytes = os::read_file(path);
    return bytes ? text::decode_lenient(*bytes).text : std::string();
}

// The expert's one-line status (UTF-16LE on disk).
std::string status_of(int idx) {
    return text_of(winpath::join(files_dir(idx), std::string(STATUS_FILE)));
}

// The terminal's newest journal, MQL5\logs\<day>.log; empty when there is none.
std::string newest_journal(int idx) {
    const std::string logs = winpath::join(terminal_dir(idx), std::string(LOGS_DIR));
    const auto listed = os::list_dir(logs);
    std::string newest;
    if (listed) {
        for (const os::DirEntry& e : *listed)
            newest = std::max(newest, e.name);
    }
    return newest.empty() ? std::string() : winpath::join(logs, newest);
}

// The last lines of the terminal's newest journal, for a failure that the terminal may
// explain.
std::string journal_tail(int idx, std::size_t lines = 12) {
    const std::string journal = newest_journal(idx);
    if (journal.empty())
        return "(no journal of MT5-" + std::to_string(idx) + ")";
    std::vector<std::string> all;
    std::istringstream in(text_of(journal));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        all.push_back(line);
    }
    std::string out = "\n--- " + journal + ":";
    for (std::size_t i = all.size() > lines ? all.size() - lines : 0; i < all.size(); ++i)
        out += "\n" + all[i];
    return out;
}

// Whether the process runs (a zombie that nobody has waited for yet does not).
bool process_runs(std::uint32_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!stat || !std::getline(stat, line))
        return false;
    const std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z';
}

std::string q(const QString& s) {
    return s.toStdString();
}

// One machine and one console for the whole run.
struct Session {
    std::unique_ptr<test::TestMachine> machine;
    std::unique_ptr<SingleInstance> instance;
    std::unique_ptr<MainWindow> window;
    // Steps that passed: the groundwork of later ones.
    std::set<std::string> passed;
    // The started terminals' processes by terminal number.
    std::map<int, std::uint32_t> pids;
    // The web hook the alert channel is pointed at, once that step has begun.
    std::unique_ptr<HookServer> hook;
    std::string setup_problem;
};

Session& session() {
    static Session s;
    return s;
}

class ConsoleCommands : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();

    void SetUp() override {
        if (!session().setup_problem.empty())
            GTEST_SKIP() << "the console did not open: " << session().setup_problem;
    }
    void TearDown() override {
        if (!HasFailure() && !IsSkipped())
            session().passed.insert(::testing::UnitTest::GetInstance()->current_test_info()->name());
    }

    // Skips the step when an earlier one that it builds on did not pass.
    static bool needs(const std::string& step) { return session().passed.count(step) != 0; }

    static MainWindow& win() { return *session().window; }
    static QTreeWidget* tree() { return win().views().tree(); }
    static QString status_text() { return win().statusBar()->currentMessage(); }

    static QTreeWidgetItem* tree_row(int idx) {
        for (int i = 0; i < tree()->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = tree()->topLevelItem(i);
            if (item->data(TREE_CHECK, Qt::UserRole).toInt() == idx)
                return item;
        }
        return nullptr;
    }

    static QPushButton* row_button(int idx, int column) {
        for (const auto& [row, number] : win().views().mgmt_idx_map()) {
            if (number != idx)
                continue;
            QWidget* cell = win().views().mgmt()->cellWidget(row, column);
            return cell != nullptr ? cell->findChild<QPushButton*>() : nullptr;
        }
        return nullptr;
    }

    // Clicks the check box of the terminal's tree row with the mouse; false when the
    // row is not there or does not come out checked.
    static bool check_in_tree(int idx) {
        QTreeWidgetItem* item = tree_row(idx);
        if (item == nullptr)
            return false;
        QRect cell = tree()->visualItemRect(item);
        cell.setLeft(tree()->header()->sectionViewportPosition(TREE_CHECK));
        cell.setWidth(tree()->header()->sectionSize(TREE_CHECK));
        click(tree()->viewport(), check_box_centre(tree(), cell));
        item = tree_row(idx);
        return item != nullptr && item->checkState(TREE_CHECK) == Qt::Checked;
    }

    static void shot(const QString& name) {
        const QString problem = save_screen(name);
        EXPECT_TRUE(problem.isEmpty()) << q(problem);
    }

    // The console in front of the terminals' windows for its picture.
    static void console_to_front() {
        bring_to_front(win());
        settle();
    }

    // Waits for the terminal to run again as a process other than `before`, with its
    // window up, and notes its process; false with what X said in `why` when it does
    // not come.
    static bool came_back(int idx, std::uint32_t before, std::string& why) {
        return wait_for([&] {
            const auto pid = standin::ready_pid(terminal_dir(idx));
            if (!pid || *pid == before || !process_runs(*pid) || windows_of(*pid, why).empty())
                return false;
            session().pids[idx] = *pid;
            return true;
        });
    }

    // The terminal's round counter (standin_round.txt), which moves on with each round
    // of its main loop; empty while it has none.
    static std::string round_of(int idx) {
        return text_of(winpath::join(files_dir(idx), std::string(standin::ROUND_FILE)));
    }

    // Sets one of the stand-in terminal's switches (standin_files.h) and waits until a
    // round of its loop has begun since, so that the terminal has seen it.
    static bool switch_on(int idx, std::string_view name) {
        const std::string before = round_of(idx);
        if (!os::write_file(winpath::join(files_dir(idx), std::string(name)), "1").ok())
            return false;
        return wait_for([&] { return round_of(idx) != before; }, 5000);
    }
    static void switch_off(int idx, std::string_view name) {
        EXPECT_TRUE(os::remove_file(winpath::join(files_dir(idx), std::string(name))).ok()) << name;
    }

    // Refreshes with the button until the terminal's tree row reads the state, at most
    // for the time given; the state the row read last in `seen`.
    static bool refresh_until(int idx, const QString& state, int limit_ms, QString& seen) {
        QElapsedTimer clock;
        clock.start();
        while (true) {
            click(win().mgmt_bar().btn_refresh());
            QTreeWidgetItem* row = tree_row(idx);
            seen = row != nullptr ? row->text(TREE_ONLINE) : QStringLiteral("(no row)");
            if (seen == state)
                return true;
            if (clock.elapsed() >= limit_ms)
                return false;
            settle(500);
        }
    }

    // A click on the check box's indicator: the box may stretch far past its text, and
    // a click there does not toggle it.
    static void click_check_box(QCheckBox* box) {
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        click(box, box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box).center());
    }

    // Types the number over the spin box's value, as a user selects it and types anew.
    static void type_number(QSpinBox* box, int value) {
        click(box);
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, QString::number(value));
    }

    static void click_tab(QTabWidget* tabs, int index) {
        QTabBar* bar = tabs->tabBar();
        click(bar, bar->tabRect(index).center());
    }

    static QStringList tab_texts(QTabWidget* tabs) {
        QStringList texts;
        for (int i = 0; i < tabs->count(); ++i)
            texts << tabs->tabText(i);
        return texts;
    }

    // The push button with the text among the widget's children, or nullptr.
    static QPushButton* button_in(QWidget* parent, const QString& text) {
        for (QPushButton* b : parent->findChildren<QPushButton*>())
            if (b->text() == text && b->isVisible())
                return b;
        return nullptr;
    }

    // Opens the panel behind "无人值守" from the top bar; nullptr when it does not come.
    static UnattendedPanel* open_unattended() {
        console_to_front();
        click(win().top_bar().btn_unattended());
        UnattendedPanel* panel = nullptr;
        const bool shown = wait_for([&] {
            panel = win().unattended().panel();
            return panel != nullptr && on_screen(panel);
        });
        return shown ? panel : nullptr;
    }

    // The rows of the event history as the panel shows them: each the texts of its
    // columns (time, terminal, event, what happened, what was done).
    static std::vector<std::vector<std::string>> history_rows(UnattendedPanel* panel) {
        std::vector<std::vector<std::string>> rows;
        QTableWidget* table = panel->history();
        for (int r = 0; r < table->rowCount(); ++r) {
            std::vector<std::string> row;
            for (int c = 0; c < table->columnCount(); ++c)
                row.push_back(table->item(r, c) != nullptr ? q(table->item(r, c)->text()) : std::string());
            rows.push_back(std::move(row));
        }
        return rows;
    }

    // The login cell of the terminal's row in the management table, which says beside
    // the login when the terminal is unwell.
    static QString mgmt_login(int idx) {
        for (const auto& [row, number] : win().views().mgmt_idx_map()) {
            if (number != idx)
                continue;
            const QTableWidgetItem* item = win().views().mgmt()->item(row, MGMT_LOGIN);
            return item != nullptr ? item->text() : QString();
        }
        return QStringLiteral("(no row)");
    }

    static std::string guard_log() {
        return text_of(winpath::join(session().machine->app_dir(), std::string(EVENT_LOG_FILE)));
    }
};

void ConsoleCommands::SetUpTestSuite() {
    Session& s = session();
    if (!s.machine) {
        s.setup_problem = "no machine";
        return;
    }
    const std::string app = s.machine->app_dir();
    try {
        // The shipped expert beside the program, as the build places it beside this one.
        std::ifstream shipped(
            QCoreApplication::applicationDirPath().toStdString() + "/resource/" + SHIPPED_EXPERT,
            std::ios::binary);
        if (!shipped) {
            s.setup_problem = std::string("no resource/") + SHIPPED_EXPERT + " beside the driver";
            return;
        }
        s.machine->write(winpath::join(app, "resource", SHIPPED_EXPERT),
                         std::string(std::istreambuf_iterator<char>(shipped), {}));
        // The installed main terminal that new terminals are copied from, logged in and
        // running the Korvel expert on a chart; its copies take neither.
        standin::TerminalSpec main_terminal;
        main_terminal.login = MAIN_LOGIN;
        main_terminal.server = SERVER;
        main_terminal.expert = EXPERT;
        static_cast<void>(standin::install_terminal(MAIN_PROGRAM_DIR, main_terminal));
    } catch (const std::exception& e) {
        s.setup_problem = std::string("cannot lay out the machine: ") + e.what();
        return;
    }

    // As the program's own start does.
    if (!startup_write_guard()) {
        s.setup_problem = "the program folder is not writable";
        return;
    }
    s.instance = std::make_unique<SingleInstance>(app);
    if (!startup_single_instance(*s.instance)) {
        s.setup_problem = "another console holds the program folder";
        return;
    }
    // The walk checks figures and the loss alarm, which the weekend window hides and
    // silences: it walks on a weekday whatever day the machine's clock says.
    krv::testing::force_weekend_window(false);
    s.window = std::make_unique<MainWindow>(os::system_clock(), make_terminal_client);
    s.instance->set_window(s.window.get());
    s.window->show();
    if (!wait_for([&] { return on_screen(s.window.get()); }))
        s.setup_problem = "the window never came on the screen";
}

void ConsoleCommands::TearDownTestSuite() {
    Session& s = session();
    if (s.window) {
        // Whatever a failed step left running; the machine ends the rest.
        MainWindow& w = *s.window;
        for (const Account& row : w.model().config().accounts)
            static_cast<void>(kill_terminal(w.model().config(), row.term_index, w.model().snapshots()));
        s.window.reset();
    }
    s.instance.reset();
    s.hook.reset();
    s.machine.reset();
}

TEST_F(ConsoleCommands, CreateTwoTerminals) {
    QSpinBox* count = win().left_panel().sp_num();
    ASSERT_EQ(count->value(), 1);
    // One click on the box's up arrow.
    QStyleOptionSpinBox option;
    option.initFrom(count);
    option.subControls = QStyle::SC_SpinBoxUp;
    option.buttonSymbols = count->buttonSymbols();
    option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    option.frame = count->hasFrame();
    const QRect up = count->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, count);
    click(count, up.center());
    ASSERT_EQ(count->value(), 2) << "the up arrow at " << up.center().x() << "," << up.center().y();

    QString told, asked;
    ModalScript script;
    // More than one terminal: the console says how many and how much space first.
    script
        .then(QStringLiteral("the box \"创建终端\""), ModalScript::message_box(QStringLiteral("创建终端")),
              [&](QWidget* box) {
                  asked = static_cast<QMessageBox*>(box)->text();
                  shot(QStringLiteral("1-create-question"));
                  return ModalScript::press(QMessageBox::Yes)(box);
              })
        .then(QStringLiteral("the box \"结果\""), ModalScript::message_box(QStringLiteral("结果")),
              [&](QWidget* box) {
                  told = static_cast<QMessageBox*>(box)->text();
                  shot(QStringLiteral("1-create-result"));
                  return ModalScript::press(QMessageBox::Ok)(box);
              });
    EXPECT_TRUE(script.run([&] { click(win().left_panel().btn_create()); }))
        << q(script.failures().join(QStringLiteral("; ")));
    EXPECT_EQ(q(told), "创建完成 2 个终端（编号 MT5-2、MT5-3，干净空白）");
    EXPECT_TRUE(asked.startsWith(QStringLiteral("将创建 2 个终端，约占用 "))) << q(asked);

    const auto shipped =
        os::read_file(winpath::join(session().machine->app_dir(), "resource", SHIPPED_EXPERT));
    ASSERT_TRUE(shipped);
    for (const int idx : {2, 3}) {
        EXPECT_TRUE(os::is_file(winpath::join(terminal_dir(idx), "terminal64.exe"))) << terminal_dir(idx);
        EXPECT_EQ(os::read_file(expert_file(idx)).value_or(""), *shipped)
            << "the shipped expert in MT5-" << idx;
        QTreeWidgetItem* row = tree_row(idx);
        ASSERT_NE(row, nullptr) << "no tree row for terminal " << idx;
        EXPECT_EQ(q(row->text(TREE_NUMBER)), std::to_string(idx));
    }
    console_to_front();
    shot(QStringLiteral("1-create"));

    // New terminals start blank: no login, no charts. In each the user logs in to an
    // account and puts the shipped expert on a chart, so that it takes the commands.
    for (const auto& [idx, login] : LOGINS) {
        standin::write_common_ini(terminal_dir(idx), login, SERVER);
        static_cast<void>(standin::add_chart(terminal_dir(idx), SHIPPED_EXPERT_NAME));
        // The builder leaves a placeholder of the expert's file: the console's copy goes back.
        ASSERT_TRUE(os::write_file(expert_file(idx), *shipped).ok());
    }
}

TEST_F(ConsoleCommands, StartThemFromTheirCheckBoxes) {
    if (!needs("CreateTwoTerminals"))
        GTEST_SKIP() << "the terminals were not created";
    for (const int idx : {2, 3})
        ASSERT_TRUE(check_in_tree(idx)) << "the check box of terminal " << idx << " did not take the click";
    ModalScript script;  // no box: a start that fails would report one
    EXPECT_TRUE(script.run([&] { click(win().left_panel().btn_start()); }))
        << q(script.failures().join(QStringLiteral("; ")));
    EXPECT_EQ(q(status_text()), "已启动 2 个终端");

    for (const int idx : {2, 3}) {
        std::string why;
        const bool up = wait_for([&] {
            const auto pid = standin::ready_pid(terminal_dir(idx));
            if (!pid || !process_runs(*pid) || windows_of(*pid, why).empty())
                return false;
            session().pids[idx] = *pid;
            return true;
        });
        ASSERT_TRUE(up) << "terminal " << idx << " did not run with a window " << why;
    }

    click(win().mgmt_bar().btn_refresh());
    for (const int idx : {2, 3}) {
        QTreeWidgetItem* row = tree_row(idx);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(q(row->text(TREE_ONLINE)), "● 在线") << "terminal " << idx;
        EXPECT_EQ(q(row->text(TREE_LOGIN)), std::to_string(LOGINS.at(idx)));
        EXPECT_NE(row->checkState(TREE_CHECK), Qt::Checked) << "the start clears the check marks";
    }
    console_to_front();
    shot(QStringLiteral("2-start"));
}

TEST_F(ConsoleCommands, ArrangeInAGrid) {
    if (!needs("StartThemFromTheirCheckBoxes"))
        GTEST_SKIP() << "the terminals did not start";
    QStringList entries;
    ModalScript script;
    script.then(QStringLiteral("the arrange menu"), ModalScript::popup_menu(), [&](QWidget* w) {
        entries = menu_entries(static_cast<QMenu*>(w));
        shot(QStringLiteral("3-menu"));
        return ModalScript::pick(QStringLiteral("▦ 自动排列（按数量适配）"))(w);
    });
    EXPECT_TRUE(script.run([&] { click(win().mgmt_bar().btn_arrange()); }))
        << q(script.failures().join(QStringLiteral("; ")));
    EXPECT_EQ(
        q(entries.join(QStringLiteral(" | "))),
        "▦ 自动排列（按数量适配） | 两列并列 | 三列排列 | 错落排列（不同高度） | 层叠排列 | - | 全部最小化");
    EXPECT_EQ(q(status_text()), "已按 2 列排列 2 个窗口");

    std::string why;
    const auto root = root_rect(why);
    ASSERT_TRUE(root) << why;
    // Every ledger terminal counts for the grid, running or not; the windows found take
    // the cells in ledger order.
    const Config& cfg = win().model().config();
    const auto grid = grid_of(os::ScreenSize{root->width, root->height}, cfg.accounts.size(), std::nullopt);
    ASSERT_TRUE(grid);
    int k = 0;
    for (const Account& row : cfg.accounts) {
        const auto pid = session().pids.find(row.term_index);
        if (pid == session().pids.end())
            continue;
        const os::WindowRect cell = grid_cell(*grid, k++);
        const ScreenRect want{cell.left, cell.top, cell.width, cell.height};
        std::optional<ScreenRect> seen;
        const bool placed = wait_for(
            [&] {
                const auto windows = windows_of(pid->second, why);
                if (windows.size() != 1)
                    return false;
                seen = framed_rect(windows.front().id, why);
                return seen && std::abs(seen->left - want.left) <= PLACE_SLACK &&
                       std::abs(seen->top - want.top) <= PLACE_SLACK &&
                       std::abs(seen->width - want.width) <= PLACE_SLACK &&
                       std::abs(seen->height - want.height) <= PLACE_SLACK;
            },
            5000);
        EXPECT_TRUE(placed) << "terminal " << row.term_index << " stands at "
                            << (seen ? rect_text(*seen) : "?") << ", its cell is " << rect_text(want) << " "
                            << why;
    }
    EXPECT_EQ(k, 2);
    shot(QStringLiteral("3-arrange"));
}

TEST_F(ConsoleCommands, PauseFromTheRowButton) {
    if (!needs("StartThemFromTheirCheckBoxes"))
        GTEST_SKIP() << "the terminals did not start";
    QPushButton* pause = row_button(2, MGMT_PAUSE);
    ASSERT_NE(pause, nullptr);
    ASSERT_EQ(q(pause->text()), "暂停");
    ModalScript script;
    EXPECT_TRUE(script.run([&] { click(pause); })) << q(script.failures().join(QStringLiteral("; ")));

    // The expert takes the command file away within half a second and carries it out,
    // so the file itself is a race; what the expert did is not. Its status says it.
    const bool paused = wait_for([] { return status_of(2).find("|paused=1") != std::string::npos; });
    EXPECT_TRUE(paused) << "the expert's status: " << status_of(2) << journal_tail(2);
    EXPECT_EQ(status_of(3).find("|paused=1"), std::string::npos) << "only MT5-2 was paused";

    // The console reads it back: the row now offers "恢复".
    click(win().mgmt_bar().btn_refresh());
    QPushButton* after = row_button(2, MGMT_PAUSE);
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(q(after->text()), "恢复");
    console_to_front();
    shot(QStringLiteral("4-pause"));
}

TEST_F(ConsoleCommands, NewParametersFromTheDetailDialog) {
    if (!needs("StartThemFromTheirCheckBoxes"))
        GTEST_SKIP() << "the terminals did not start";
    QPushButton* detail = row_button(2, MGMT_DETAIL);
    ASSERT_NE(detail, nullptr);
    QString title, paused_value, message;
    QSize detail_size, param_size;
    double entered = 0;
    ModalScript script;
    script
        .then(QStringLiteral("the detail dialog"), ModalScript::dialog<DetailDialog>(),
              [&](QWidget* w) -> QString {
                  auto* d = static_cast<DetailDialog*>(w);
                  title = d->windowTitle();
                  detail_size = d->size();
                  paused_value = d->value(QStringLiteral("暂停中"));
                  shot(QStringLiteral("5-detail"));
                  QPushButton* change = d->button(QStringLiteral("改参数"));
                  if (change == nullptr)
                      return QStringLiteral("no button 改参数");
                  // Returns once the parameter dialog has been answered.
                  click(change);
                  return QString();
              })
        .then(QStringLiteral("the parameter dialog"), ModalScript::dialog<ParamDialog>(),
              [&](QWidget* w) -> QString {
                  auto* p = static_cast<ParamDialog*>(w);
                  param_size = p->size();
                  QDoubleSpinBox* start = p->e_trail_start();
                  click(start);
                  QTest::keyClick(start, Qt::Key_A, Qt::ControlModifier);
                  QTest::keyClicks(
                      start, QStringLiteral("512") + start->locale().decimalPoint() + QStringLiteral("5"));
                  entered = start->value();
                  shot(QStringLiteral("5-params"));
                  click(p->btn_ok());
                  return QString();
              })
        .then(QStringLiteral("the detail dialog's message"),
              ModalScript::dialog<DetailDialog>([](DetailDialog* d) { return !d->lbl()->text().isEmpty(); }),
              [&](QWidget* w) -> QString {
                  auto* d = static_cast<DetailDialog*>(w);
                  message = d->lbl()->text();
                  shot(QStringLiteral("5-sent"));
                  QTest::keyClick(d, Qt::Key_Escape);
                  return QString();
              });
    EXPECT_TRUE(script.run([&] { click(detail); })) << q(script.failures().join(QStringLiteral("; ")));

    // The sizes the dialogs came up in, for the reader of the log.
    std::printf("note: the detail dialog came up at %dx%d, the parameter dialog at %dx%d\n",
                detail_size.width(), detail_size.height(), param_size.width(), param_size.height());
    // The row has no name: the title carries its login.
    EXPECT_EQ(q(title), "账户详情 - 51000002 (MT5-2)");
    if (needs("PauseFromTheRowButton")) {
        EXPECT_EQ(q(paused_value), "是") << "the status is read afresh when the dialog opens";
    }
    EXPECT_DOUBLE_EQ(entered, 512.5);
    EXPECT_EQ(q(message), "参数已下发");
    const std::string params = "trail_start=512.5|trail_pct=0.2|single_tp=10.0|deep_trail_step=12";
    const bool taken = wait_for([&] { return status_of(2).find(params) != std::string::npos; });
    EXPECT_TRUE(taken) << "the expert's status: " << status_of(2) << journal_tail(2);
}

TEST_F(ConsoleCommands, DeleteFromTheContextMenu) {
    if (!needs("CreateTwoTerminals"))
        GTEST_SKIP() << "the terminals were not created";
    QTreeWidgetItem* row = tree_row(3);
    ASSERT_NE(row, nullptr);
    const QPoint at = tree()->visualItemRect(row).center();
    QString question, done_title, done_text;
    QStringList entries;
    ModalScript script;
    script
        .then(QStringLiteral("the tree's context menu"), ModalScript::popup_menu(),
              [&](QWidget* w) -> QString {
                  entries = menu_entries(static_cast<QMenu*>(w));
                  shot(QStringLiteral("6-menu"));
                  return ModalScript::pick(QStringLiteral("删除终端"))(w);
              })
        .then(QStringLiteral("the box \"确认\""), ModalScript::message_box(QStringLiteral("确认")),
              [&](QWidget* w) -> QString {
                  question = static_cast<QMessageBox*>(w)->text();
                  shot(QStringLiteral("6-confirm"));
                  return ModalScript::press(QMessageBox::Yes)(w);
              })
        .then(QStringLiteral("the box \"删除成功\""), ModalScript::message_box(QStringLiteral("删除成功")),
              [&](QWidget* w) -> QString {
                  done_text = static_cast<QMessageBox*>(w)->text();
                  return ModalScript::press(QMessageBox::Ok)(w);
              });
    EXPECT_TRUE(script.run([&] { click(tree()->viewport(), at, Qt::RightButton); }))
        << q(script.failures().join(QStringLiteral("; ")));

    EXPECT_EQ(q(entries.join(QStringLiteral(" | "))),
              "登录账户 | 打开数据文件夹(放EA) | 详情 | 守护（掉线自动重启） | - | 删除终端");
    EXPECT_EQ(q(question), "删除终端 3？\n将连同数据文件夹一起【送进回收站】（万一删错可从回收站恢复）。");
    EXPECT_NE(done_text.indexOf(QStringLiteral("MT5-3")), -1) << q(done_text);
    EXPECT_FALSE(os::exists(terminal_dir(3))) << "the folder is still there";
    EXPECT_TRUE(os::exists(terminal_dir(2))) << "only MT5-3 goes";
    EXPECT_EQ(tree_row(3), nullptr) << "the row is still in the tree";
    if (const auto pid = session().pids.find(3); pid != session().pids.end()) {
        EXPECT_FALSE(process_runs(pid->second)) << "the terminal was stopped before its folder went";
    }

    // The bin holds one item from D:\MT5-3, named "$R...", beside its record "$I..." that
    // says where it came from.
    const std::string bin = "D:\\$Recycle.Bin";
    const auto listed = os::list_dir(bin);
    ASSERT_TRUE(listed) << "no Recycle Bin on D:";
    std::vector<std::string> from_here;
    for (const os::DirEntry& e : *listed) {
        if (e.name.rfind("$I", 0) != 0)
            continue;
        std::istringstream record(text_of(winpath::join(bin, e.name)));
        std::string original;
        std::getline(record, original);
        if (original == terminal_dir(3))
            from_here.push_back("$R" + e.name.substr(2));
    }
    ASSERT_EQ(from_here.size(), 1U) << "records naming " << terminal_dir(3);
    EXPECT_TRUE(os::is_file(winpath::join(bin, from_here.front(), "terminal64.exe")))
        << "the binned folder holds the terminal";
    console_to_front();
    shot(QStringLiteral("6-delete"));
}

TEST_F(ConsoleCommands, ExitTheCheckedTerminal) {
    if (!needs("StartThemFromTheirCheckBoxes"))
        GTEST_SKIP() << "the terminals did not start";
    ASSERT_TRUE(check_in_tree(2)) << "the check box of terminal 2 did not take the click";
    ModalScript script;
    EXPECT_TRUE(script.run([&] { click(win().mgmt_bar().btn_exit()); }))
        << q(script.failures().join(QStringLiteral("; ")));
    EXPECT_EQ(q(status_text()), "已退出 1 个终端进程");
    const std::uint32_t pid = session().pids[2];
    EXPECT_TRUE(wait_for([&] { return !process_runs(pid); })) << "MT5-2 still runs";
    EXPECT_FALSE(os::file_locked(newest_journal(2))) << "the journal is still held";
    // The row may still read "● 在线": a status file younger than a minute counts as a
    // sign of life until it ages.
    EXPECT_NE(tree_row(2), nullptr);
    console_to_front();
    shot(QStringLiteral("7-exit"));
}

// A terminal that something outside the console kills is started again by the
// watchdog once the user has guarded it from the tree's context menu.
TEST_F(ConsoleCommands, GuardedTerminalIsStartedAgainAfterAKill) {
    if (!needs("ExitTheCheckedTerminal"))
        GTEST_SKIP() << "MT5-2 was not stopped";
    // The exit left a status file younger than a minute, a sign of life: it ages.
    ASSERT_TRUE(os::set_mtime(winpath::join(files_dir(2), std::string(STATUS_FILE)), os::now() - 120).ok());
    click(win().mgmt_bar().btn_refresh());
    QPushButton* open = row_button(2, MGMT_OPEN);
    ASSERT_NE(open, nullptr);
    ASSERT_EQ(q(open->text()), "打开");
    const std::uint32_t exited = session().pids[2];
    click(open);
    std::string why;
    ASSERT_TRUE(came_back(2, exited, why)) << "MT5-2 did not start from its row " << why;
    click(win().mgmt_bar().btn_refresh());
    ASSERT_EQ(q(tree_row(2)->text(TREE_ONLINE)), "● 在线");

    // The terminal's new window takes the focus when the window manager gets to it; a
    // menu open by then would close. The console comes first.
    console_to_front();
    QStringList entries;
    ModalScript script;
    script.then(QStringLiteral("the tree's context menu"), ModalScript::popup_menu(), [&](QWidget* w) {
        entries = menu_entries(static_cast<QMenu*>(w));
        return ModalScript::pick(QStringLiteral("守护（掉线自动重启）"))(w);
    });
    const QPoint at = tree()->visualItemRect(tree_row(2)).center();
    EXPECT_TRUE(script.run([&] { click(tree()->viewport(), at, Qt::RightButton); }))
        << q(script.failures().join(QStringLiteral("; ")));
    ASSERT_TRUE(win().watchdog().guarded(2));
    const std::string app = session().machine->app_dir();
    EXPECT_EQ(text_of(winpath::join(app, std::string(WATCHDOG_FILE))),
              "{\r\n  \"guarded\": [\r\n    2\r\n  ]\r\n}\r\n");

    // The account MT5-2 comes back with, for the alarm that follows.
    ASSERT_TRUE(
        os::write_file(winpath::join(terminal_dir(2), "Config", "standin_account.json"), LOSING_ACCOUNT)
            .ok());
    // Killed as a crash would end it; its last status ages as a minute would age it.
    const std::uint32_t killed = session().pids[2];
    ASSERT_EQ(::kill(static_cast<pid_t>(killed), SIGKILL), 0);
    ASSERT_TRUE(wait_for([&] { return !process_runs(killed); }));
    ASSERT_TRUE(os::set_mtime(winpath::join(files_dir(2), std::string(STATUS_FILE)), os::now() - 120).ok());
    // The console keeps its list of processes for two seconds.
    settle(2100);
    click(win().mgmt_bar().btn_refresh());
    EXPECT_EQ(q(status_text()), "守护：已重启 MT5-2（第 1 次）");
    EXPECT_NE(text_of(winpath::join(app, std::string(EVENT_LOG_FILE))).find("守护：已重启 MT5-2（第 1 次）"),
              std::string::npos);
    ASSERT_TRUE(came_back(2, killed, why)) << "the watchdog's start of MT5-2 did not come up " << why;
    console_to_front();
    shot(QStringLiteral("8-watchdog"));
}

// The restarted terminal reports its loss: the top bar's button turns red within a
// check or two, a click acknowledges it, and the next click opens the settings, from
// which the whole-machine guard's panel opens.
TEST_F(ConsoleCommands, LossAlarmAndItsPanels) {
    if (!needs("GuardedTerminalIsStartedAgainAfterAKill"))
        GTEST_SKIP() << "MT5-2 did not come back with its losing account";
    ASSERT_TRUE(wait_for([] { return status_of(2).find("|pnl=-15000") != std::string::npos; }))
        << "the expert's status: " << status_of(2) << journal_tail(2);
    click(win().mgmt_bar().btn_refresh());
    QPushButton* risk = win().top_bar().btn_risk();
    EXPECT_TRUE(wait_for([&] { return risk->text() == QStringLiteral("⚠ 浮亏超限"); }, 15000))
        << "the button reads " << q(risk->text());
    settle(700);  // a blink or so
    console_to_front();
    shot(QStringLiteral("9-alarm"));
    click(risk);
    EXPECT_EQ(q(risk->text()), "全局风控");

    QString settings_title, guard_title, threshold;
    ModalScript script;
    script
        .then(QStringLiteral("the alarm's settings"), ModalScript::dialog<RiskSettings>(),
              [&](QWidget* w) -> QString {
                  auto* p = static_cast<RiskSettings*>(w);
                  settings_title = p->windowTitle();
                  threshold = p->risk_pct()->text();
                  shot(QStringLiteral("9-settings"));
                  click(p->btn_guard());  // returns once the guard's panel is closed
                  click(p->btn_close());
                  return QString();
              })
        .then(QStringLiteral("the guard's panel"), ModalScript::dialog<RiskGuardPanel>(),
              [&](QWidget* w) -> QString {
                  auto* g = static_cast<RiskGuardPanel*>(w);
                  guard_title = g->windowTitle();
                  shot(QStringLiteral("9-guard"));
                  click(g->btn_close());
                  return QString();
              });
    EXPECT_TRUE(script.run([&] { click(risk); })) << q(script.failures().join(QStringLiteral("; ")));
    EXPECT_EQ(q(settings_title), "浮亏报警设置");
    EXPECT_EQ(q(threshold), "60");
    EXPECT_EQ(q(guard_title), "整机风控");
}

// Without the notice server (nothing reaches the network here) the board shows the
// built-in notice.
TEST_F(ConsoleCommands, NoticeBoardWithTheBuiltInNotice) {
    QString title, text;
    ModalScript script(WAIT_MS);
    script.then(QStringLiteral("the notice board"), ModalScript::dialog<QDialog>([](QDialog* d) {
                    return d->windowTitle() == QStringLiteral("观摩账号");
                }),
                [&](QWidget* w) -> QString {
                    title = w->windowTitle();
                    if (auto* te = w->findChild<QTextEdit*>())
                        text = te->toPlainText();
                    shot(QStringLiteral("10-notice"));
                    QTest::keyClick(w, Qt::Key_Escape);
                    return QString();
                });
    EXPECT_TRUE(script.run([&] { click(win().top_bar().btn_notice()); }))
        << q(script.failures().join(QStringLiteral("; ")));
    EXPECT_EQ(q(title), "观摩账号");
    EXPECT_NE(text.indexOf(QStringLiteral("服务器：")), -1) << q(text);
}

// The alert channels open from the alarm's settings: a web hook pointed at a server of
// this driver is added, saved and tried with "发送测试", whose answer the panel shows.
// The events of the steps that follow reach the same server.
TEST_F(ConsoleCommands, AlertChannelFromTheAlarmSettings) {
    Session& s = session();
    s.hook = std::make_unique<HookServer>();
    std::string why;
    ASSERT_TRUE(s.hook->listen(why)) << "the hook's server: " << why;
    // The last part of a hook's address is its key: kept out of every file in the clear.
    const std::string key = "e2e-hook-key-5f3c";
    const QString url =
        QStringLiteral("http://127.0.0.1:%1/hook/%2").arg(s.hook->port()).arg(QString::fromStdString(key));

    QPushButton* risk = win().top_bar().btn_risk();
    console_to_front();
    // An alarm raised again since is acknowledged by the first click.
    if (risk->text() == QStringLiteral("⚠ 浮亏超限"))
        click(risk);
    QString title, empty_hint, kind, saved, answer;
    int listed = 0;
    ModalScript script;
    script
        .then(QStringLiteral("the alarm's settings"), ModalScript::dialog<RiskSettings>(),
              [&](QWidget* w) -> QString {
                  auto* p = static_cast<RiskSettings*>(w);
                  click(p->btn_alerts());  // returns once the alert panel is closed
                  click(p->btn_close());
                  return QString();
              })
        .then(QStringLiteral("the alert channels' panel"), ModalScript::dialog<AlertPanel>(),
              [&](QWidget* w) -> QString {
                  auto* p = static_cast<AlertPanel*>(w);
                  title = p->windowTitle();
                  empty_hint = p->lbl_hint()->text();
                  shot(QStringLiteral("11-alerts-empty"));
                  // The kind from the box's list, with the keyboard, as a user picks it.
                  QComboBox* kinds = p->cb_new_kind();
                  click(kinds);
                  if (wait_for([] { return QApplication::activePopupWidget() != nullptr; }, 3000)) {
                      QTest::keyClick(kinds->view(), Qt::Key_End);
                      QTest::keyClick(kinds->view(), Qt::Key_Return);
                  }
                  kind = kinds->currentText();
                  click(p->btn_add());
                  listed = p->list()->count();
                  click(p->e_url());
                  QTest::keyClicks(p->e_url(), url);
                  click(p->btn_save());
                  saved = p->lbl_answer()->text();
                  click(p->btn_test());
                  static_cast<void>(wait_for(
                      [&] { return p->lbl_answer()->text().startsWith(QStringLiteral("发送")); }, 15000));
                  answer = p->lbl_answer()->text();
                  shot(QStringLiteral("11-alerts-test"));
                  QTest::keyClick(p, Qt::Key_Escape);
                  return QString();
              });
    EXPECT_TRUE(script.run([&] { click(risk); })) << q(script.failures().join(QStringLiteral("; ")));

    EXPECT_EQ(q(title), "消息提醒");
    EXPECT_EQ(q(empty_hint), "还没有提醒通道：在左下选择类型后按「新增」。未设置通道时不发送任何提醒。");
    EXPECT_EQ(q(kind), std::string(channel_kind_text(AlertChannelKind::Webhook)));
    EXPECT_EQ(listed, 1);
    EXPECT_EQ(q(saved), "已保存。");
    EXPECT_EQ(q(answer), "发送成功：HTTP 200\n应答内容：{\"ok\":true}");
    ASSERT_EQ(win().alerts().channels().size(), 1U);
    EXPECT_EQ(win().alerts().channels().front().url, q(url));
    ASSERT_FALSE(s.hook->requests().empty()) << "the test message did not reach the server";
    const HookServer::Request& test = s.hook->requests().front();
    EXPECT_EQ(test.path, "/hook/" + key);
    EXPECT_NE(test.body.find("\"event\":\"test\""), std::string::npos) << test.body;
    const std::string stored = text_of(alert_channels_path());
    EXPECT_FALSE(stored.empty()) << "no " << alert_channels_path();
    EXPECT_EQ(stored.find(key), std::string::npos) << "the hook's key is stored in the clear";
    EXPECT_EQ(guard_log().find(key), std::string::npos) << "the hook's key is in the log";
}

// The unattended machine's panel from the top bar: what each terminal costs, and the
// settings, where the frozen window and the stopped expert are switched on.
TEST_F(ConsoleCommands, UnattendedSettingsFromTheirPanel) {
    UnattendedPanel* p = open_unattended();
    ASSERT_NE(p, nullptr) << "the panel 无人值守 did not open";
    EXPECT_EQ(q(p->windowTitle()), "无人值守");
    EXPECT_EQ(q(tab_texts(p->tabs()).join(QStringLiteral(" | "))), "事件记录 | 资源占用 | 设置");

    click_tab(p->tabs(), 1);
    EXPECT_EQ(p->tabs()->currentIndex(), 1);
    EXPECT_TRUE(p->lbl_totals()->text().startsWith(QStringLiteral("终端 "))) << q(p->lbl_totals()->text());
    // The panel follows each refresh; the one before may have read the processes just
    // before MT5-2 came back.
    std::string usage_of_2;
    const auto listed = [&] {
        click(win().mgmt_bar().btn_refresh());
        for (int r = 0; r < p->usage()->rowCount(); ++r) {
            if (p->usage()->item(r, 0) != nullptr &&
                p->usage()->item(r, 0)->text() == QStringLiteral("MT5-2"))
                usage_of_2 = q(p->usage()->item(r, 1)->text());
        }
        return !usage_of_2.empty();
    };
    EXPECT_TRUE(wait_for(listed, 5000)) << "MT5-2 is not among the terminals' resources";
    EXPECT_NE(usage_of_2.find(" MB"), std::string::npos) << "the memory of MT5-2: \"" << usage_of_2 << "\"";
    shot(QStringLiteral("12-usage"));

    click_tab(p->tabs(), 2);
    ASSERT_EQ(p->tabs()->currentIndex(), 2);
    // Every switch starts off.
    EXPECT_FALSE(p->cb_frozen()->isChecked());
    EXPECT_FALSE(p->cb_stale()->isChecked());
    EXPECT_FALSE(p->cb_daily()->isChecked());
    click_check_box(p->cb_frozen());
    type_number(p->sp_frozen(), UNATTENDED_MIN_SECONDS);
    click_check_box(p->cb_stale());
    type_number(p->sp_stale(), UNATTENDED_MIN_SECONDS);
    QPushButton* save = button_in(p, QStringLiteral("保存设置"));
    ASSERT_NE(save, nullptr);
    click(save);
    EXPECT_EQ(q(p->lbl_message()->text()), "设置已保存");
    shot(QStringLiteral("12-settings"));

    UnattendedSettings want;
    want.frozen_on = true;
    want.frozen_after = UNATTENDED_MIN_SECONDS;
    want.stale_on = true;
    want.stale_after = UNATTENDED_MIN_SECONDS;
    EXPECT_TRUE(win().unattended().settings() == want) << "the console did not take the settings";
    const UnattendedFile file = UnattendedFile::load();
    EXPECT_FALSE(file.load_problem()) << *file.load_problem();
    EXPECT_TRUE(file.settings() == want) << "unattended.json: " << text_of(unattended_path());
    QTest::keyClick(p, Qt::Key_Escape);
    EXPECT_TRUE(wait_for([&] { return !p->isVisible(); }, 3000)) << "the panel did not close";
}

// A guarded terminal whose window stops answering is shown as frozen and, past the set
// time, ended and started again by the console; both steps are in the log and the
// history, and the event reaches the alert channel.
TEST_F(ConsoleCommands, FrozenTerminalIsEndedAndStartedAgain) {
    if (!needs("GuardedTerminalIsStartedAgainAfterAKill"))
        GTEST_SKIP() << "MT5-2 is not guarded and running";
    if (!needs("UnattendedSettingsFromTheirPanel"))
        GTEST_SKIP() << "the unattended settings were not switched on";
    const std::uint32_t hung = session().pids[2];
    ASSERT_TRUE(switch_on(2, standin::HANG_FILE)) << "MT5-2 did not go on with its rounds";
    // The silence counts from the first refresh that met it; the set time on.
    QString seen;
    const bool frozen = refresh_until(2, QStringLiteral("▲ 无响应"), 3 * UNATTENDED_MIN_SECONDS * 1000, seen);
    const QString login = mgmt_login(2);
    // Whatever came of it, the next start of MT5-2 answers again.
    switch_off(2, standin::HANG_FILE);
    const std::string status = q(status_text());
    console_to_front();
    shot(QStringLiteral("13-frozen"));
    ASSERT_TRUE(frozen) << "MT5-2 reads \"" << q(seen) << "\"";
    EXPECT_EQ(q(login), std::to_string(LOGINS.at(2)) + "（无响应）");

    std::string why;
    ASSERT_TRUE(came_back(2, hung, why)) << "MT5-2 did not run again " << why << journal_tail(2);
    EXPECT_TRUE(wait_for([&] { return !process_runs(hung); })) << "the frozen terminal still runs";
    // Which restart of the watchdog's window this is depends on the steps before it.
    const std::regex restart_text("守护：已重启 MT5-2（第 [0-9]+ 次）");
    EXPECT_TRUE(std::regex_search(status, restart_text)) << status;

    const std::string log = guard_log();
    std::smatch line;
    const std::regex ended("MT5-2 窗口已 [0-9]+ 秒无响应；已结束终端（1 个进程），随即重启");
    ASSERT_TRUE(std::regex_search(log, line, ended)) << log;
    // The restart is logged after the end.
    const std::string after_end = log.substr(static_cast<std::size_t>(line.position(0)));
    EXPECT_TRUE(std::regex_search(after_end, restart_text)) << log;

    UnattendedPanel* p = open_unattended();
    ASSERT_NE(p, nullptr) << "the panel 无人值守 did not open";
    click_tab(p->tabs(), 0);
    // The alert of the event is sent, and its outcome recorded, while the panel is up.
    if (needs("AlertChannelFromTheAlarmSettings")) {
        const auto reached = [] {
            for (const HookServer::Request& r : session().hook->requests())
                if (r.body.find("\"event\":\"terminal_frozen\"") != std::string::npos)
                    return true;
            return false;
        };
        EXPECT_TRUE(wait_for(reached, 15000)) << "the frozen terminal's alert did not reach the hook";
        EXPECT_TRUE(wait_for([] { return guard_log().find("提醒已发送：") != std::string::npos; }))
            << "the alert's outcome is not in the log";
        // The panel shows the history as the last refresh left it.
        click(win().mgmt_bar().btn_refresh());
    }
    const auto rows = history_rows(p);
    int frozen_row = -1, restart_row = -1, sent_row = -1;
    for (int r = static_cast<int>(rows.size()) - 1; r >= 0; --r) {
        const auto& row = rows[static_cast<std::size_t>(r)];
        if (row[1] != "MT5-2")
            continue;
        // The first time it froze: the switch goes off only once the tree shows it, so a
        // restart may come up frozen once more.
        if (row[2] == "终端无响应" && row[4] == "已结束终端（1 个进程），随即重启" && frozen_row < 0)
            frozen_row = r;
        // From the oldest row up: the restart that follows the end is newer than it.
        if (row[2] == "守护重启" && frozen_row >= 0 && restart_row < 0 &&
            std::regex_match(row[3], restart_text))
            restart_row = r;
        if (row[2] == "提醒已发送" && frozen_row >= 0)
            sent_row = r;
    }
    EXPECT_GE(frozen_row, 0) << "no row of the frozen MT5-2 in the history";
    EXPECT_GE(restart_row, 0) << "no row of its restart in the history";
    EXPECT_LT(restart_row, frozen_row) << "the history is not newest first";
    if (needs("AlertChannelFromTheAlarmSettings")) {
        EXPECT_GE(sent_row, 0) << "no row of the alert sent in the history";
    }
    shot(QStringLiteral("13-history"));
    QTest::keyClick(p, Qt::Key_Escape);
}

// A terminal whose expert stops rewriting its status is shown with a stopped expert
// once the status is older than the set time, and is left running.
TEST_F(ConsoleCommands, StoppedExpertIsShown) {
    if (!needs("UnattendedSettingsFromTheirPanel"))
        GTEST_SKIP() << "the unattended settings were not switched on";
    const auto pid = standin::ready_pid(terminal_dir(2));
    ASSERT_TRUE(pid && process_runs(*pid)) << "MT5-2 does not run";
    ASSERT_TRUE(switch_on(2, standin::EXPERTS_STOP_FILE)) << "MT5-2 did not go on with its rounds";
    QString seen;
    const bool stopped =
        refresh_until(2, QStringLiteral("▲ EA停止"), 3 * UNATTENDED_MIN_SECONDS * 1000, seen);
    const QString login = mgmt_login(2);
    console_to_front();
    shot(QStringLiteral("14-expert-stopped"));
    switch_off(2, standin::EXPERTS_STOP_FILE);
    ASSERT_TRUE(stopped) << "MT5-2 reads \"" << q(seen) << "\"";
    EXPECT_EQ(q(login), std::to_string(LOGINS.at(2)) + "（EA停止）");
    EXPECT_EQ(standin::ready_pid(terminal_dir(2)), pid) << "MT5-2 was started anew";
    EXPECT_TRUE(process_runs(*pid)) << "MT5-2 was ended";
    const std::regex told("MT5-2 在线，但 EA 状态已 [0-9]+ 秒未更新；未重启（设置中未要求 EA 停止时重启）");
    EXPECT_TRUE(std::regex_search(guard_log(), told)) << guard_log();
}

}  // namespace
}  // namespace krv::e2e

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--shots=", 0) == 0)
            krv::e2e::set_screenshot_dir(QString::fromStdString(arg.substr(8)));
        if (arg.rfind("--junit=", 0) == 0) {
            // The listeners own what they are given.
            ::testing::UnitTest::GetInstance()->listeners().Append(
                new krv::e2e::JunitReport("e2e-commands", arg.substr(8)));
        }
    }
    // The program starts on the machine: its temporary folder, where the theme draws its
    // images, is the machine's.
    krv::e2e::session().machine = std::make_unique<krv::test::TestMachine>();
    // Then as the program starts: the theme first, then the version gate.
    krv::init_theme();
    if (!krv::windows_supported(krv::os::windows_version())) {
        std::fprintf(stderr, "krv_console_drive: the machine does not pass the console's version gate\n");
        return 1;
    }
    QApplication app(argc, argv);
    static_cast<void>(krv::install_translations(app));
    krv::apply_theme(app);
    return RUN_ALL_TESTS();
}
