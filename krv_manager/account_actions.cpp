#include "krv_manager/account_actions.h"

#include <QCursor>
#include <QMenu>
#include <QPoint>
#include <QSpinBox>
#include <QTreeWidget>

#include "krv_core/console/account_choices.h"
#include "krv_core/console/group_runs.h"
#include "krv_core/console/save_report.h"
#include "krv_core/console/terminal_jobs.h"
#include "krv_core/expert/chart_experts.h"
#include "krv_core/expert/command_channel.h"
#include "krv_core/os/io_error.h"
#include "krv_core/os/shell.h"
#include "krv_core/provisioning/removal.h"
#include "krv_core/windows/terminal_windows.h"
#include "krv_manager/background_work.h"
#include "krv_manager/detail_dialog.h"
#include "krv_manager/left_panel.h"
#include "krv_manager/main_window.h"
#include "krv_manager/prompt.h"
#include "krv_manager/terminal_watchdog.h"
#include "krv_manager/widgets.h"

namespace krv {

namespace {

constexpr int CLOSE_MESSAGE_MS = 3000;
constexpr int EA_MESSAGE_MS = 5000;
constexpr int START_MESSAGE_MS = 5000;
constexpr int ARRANGE_WIDTH = 900;
constexpr int ARRANGE_HEIGHT = 700;
constexpr int EA_COLUMN = 3;

QString terminal_name(int idx) {
    return QStringLiteral("MT5-%1").arg(idx);
}

std::string joined_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
        if (!out.empty())
            out += '\n';
        out += line;
    }
    return out;
}

}  // namespace

AccountActions::AccountActions(MainWindow& window) : window_(window) {}

void AccountActions::report_unwritten(int idx, const std::string& reason) {
    // A command that never reached the terminal must not pass as sent.
    Prompt::instance().warning(&window_, QStringLiteral("执行结果"),
                               terminal_name(idx) + QStringLiteral(": ") + qs(reason));
}

Result AccountActions::start_terminal(int idx, bool minimized) {
    ConsoleModel& model = window_.model();
    const auto work = model.work_copy();
    Result started;
    LedgerChanges changes;
    run_in_background(window_, QStringLiteral("启动 ") + terminal_name(idx), [&](ProgressSink& sink) {
        started = start_one(*work, idx, changes, &sink, minimized);
    });
    model.apply(*work, changes);
    return started;
}

void AccountActions::act_account(const QString& action, int idx) {
    ConsoleModel& model = window_.model();
    Config& cfg = model.config();
    if (action == QStringLiteral("open")) {
        if (model.online(idx)) {
            bring_terminal_forward(cfg, idx, model.snapshots());
        } else {
            window_.note_user_started({idx});
            const Result started = start_terminal(idx);
            // A failure, or a start with something to say (a conversion that had to
            // take another folder), is told; a plain start shows in the row.
            if (!started.ok || started.message.find('\n') != std::string::npos)
                window_.show_status(terminal_name(idx) + QStringLiteral(": ") +
                                        qs(started.message).replace(QChar('\n'), QStringLiteral("；")),
                                    START_MESSAGE_MS);
        }
    } else if (action == QStringLiteral("arrange_one")) {
        restore_and_size(cfg, idx, ARRANGE_WIDTH, ARRANGE_HEIGHT, model.snapshots());
    } else if (action == QStringLiteral("pause") || action == QStringLiteral("resume")) {
        const std::string word = action.toStdString();
        try {
            write_cmd(cfg, idx, word);
        } catch (const IoError& e) {
            report_unwritten(idx, e.what());
            return;
        }
    } else if (action == QStringLiteral("close_mart")) {
        // Without the Korvel expert the client interface closes position by position.
        const auto work = model.work_copy();
        Result closed;
        std::optional<std::string> unwritten;
        run_in_background(window_, QStringLiteral("平仓 ") + terminal_name(idx), [&](ProgressSink&) {
            try {
                closed = close_positions(work->config(), idx, work->readings(), CMD_CLOSE_MART);
            } catch (const IoError& e) {
                unwritten = e.what();
            }
        });
        if (unwritten) {
            report_unwritten(idx, *unwritten);
            return;
        }
        window_.show_status(qs(closed.message), CLOSE_MESSAGE_MS);
    } else {
        return;
    }
    window_.views().clear_checks();
    window_.refresh();
    // The row shows the terminal's answer a few seconds later, not at the next timer.
    window_.refresh_soon();
}

void AccountActions::detail_dialog(int idx) {
    ConsoleModel& model = window_.model();
    const Account* row = model.acct(idx);
    if (!row)
        return;
    const Account acc = *row;
    const std::optional<AccountStatus> st = read_status(model.config(), idx, model.readings());
    DetailDialog dialog(&window_, idx, acc, st, model.config(), model.hide_pnl());
    const auto usage = model.usage().find(idx);
    const auto run = model.last_running().find(idx);
    const bool online = run != model.last_running().end() && run->second;
    dialog.show_usage(usage == model.usage().end() ? std::nullopt : std::optional(usage->second),
                      online ? model.health().health(idx) : TerminalHealth::ok, model.now());
    dialog.exec();
}

void AccountActions::on_doubleclick(QTreeWidgetItem* item, int column) {
    if (!item || !item->data(0, Qt::UserRole).isValid())
        return;
    const int idx = item->data(0, Qt::UserRole).toInt();
    if (column == EA_COLUMN)
        choose_ea(idx);
    else
        act_account(QStringLiteral("open"), idx);
}

QMenu* AccountActions::expert_menu(int idx) {
    const Config& cfg = window_.model().config();
    const std::vector<std::string> names =
        expert_candidates(list_terminal_experts(cfg, idx), list_experts(cfg));
    const std::vector<std::string>& shown = window_.model().experts().names(idx);
    const std::string current = shown.empty() ? std::string() : shown.front();
    auto* menu = new QMenu(&window_);
    for (const std::string& name : names) {
        QAction* entry = menu->addAction(qs(name));
        entry->setCheckable(true);
        entry->setChecked(name == current);
        const QString text = qs(name);
        connect(entry, &QAction::triggered, this, [this, idx, text] { edit_ea(idx, text); });
    }
    return menu;
}

void AccountActions::choose_ea(int idx) {
    QMenu* menu = expert_menu(idx);
    menu->exec(QCursor::pos());
    menu->deleteLater();
}

void AccountActions::edit_ea(int idx, const QString& ea) {
    if (ea.isEmpty())
        return;
    ConsoleModel& model = window_.model();
    const std::string name = ea.toStdString();
    try {
        // The switch is told whatever the charts said: a terminal without a chart
        // takes the expert at its next start from the message's advice.
        static_cast<void>(set_chart_ea(model.config(), idx, name));
    } catch (const IoError& e) {
        Prompt::instance().warning(&window_, QStringLiteral("切换失败"),
                                   terminal_name(idx) + QStringLiteral(": ") + QString::fromUtf8(e.what()));
        return;
    }
    model.experts().set_names(idx, {name});
    window_.show_status(qs(expert_switched_text(idx, name)), EA_MESSAGE_MS);
}

QMenu* AccountActions::tree_menu(QTreeWidgetItem* item) {
    if (!item || !item->data(0, Qt::UserRole).isValid())
        return nullptr;
    const int idx = item->data(0, Qt::UserRole).toInt();
    auto* menu = new QMenu(&window_);
    connect(menu->addAction(QStringLiteral("登录账户")), &QAction::triggered, this,
            [this, idx] { act_account(QStringLiteral("open"), idx); });
    connect(menu->addAction(QStringLiteral("打开数据文件夹(放EA)")), &QAction::triggered, this,
            [this, idx] { open_data_dir(idx); });
    connect(menu->addAction(QStringLiteral("详情")), &QAction::triggered, this,
            [this, idx] { detail_dialog(idx); });
    // The watchdog's own check mark; a terminal it gave up on says so here.
    TerminalWatchdog& watchdog = window_.watchdog();
    QAction* guard =
        menu->addAction(watchdog.given_up(idx) ? QStringLiteral("守护（掉线自动重启）— 已停止重启")
                                               : QStringLiteral("守护（掉线自动重启）"));
    guard->setCheckable(true);
    guard->setChecked(watchdog.guarded(idx));
    connect(guard, &QAction::toggled, this, [&watchdog, idx](bool on) { watchdog.set_guarded(idx, on); });
    menu->addSeparator();
    QTreeWidget* tree = window_.views().tree();
    connect(menu->addAction(QStringLiteral("删除终端")), &QAction::triggered, this, [this, tree, idx] {
        // The row may have been made anew by a refresh while the menu was open.
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* row = tree->topLevelItem(i);
            if (row->data(0, Qt::UserRole).toInt() == idx) {
                tree->setCurrentItem(row);
                break;
            }
        }
        del_account();
    });
    return menu;
}

void AccountActions::on_tree_context(const QPoint& pos) {
    QTreeWidget* tree = window_.views().tree();
    QMenu* menu = tree_menu(tree->itemAt(pos));
    if (!menu)
        return;
    menu->exec(tree->viewport()->mapToGlobal(pos));
    menu->deleteLater();
}

void AccountActions::open_data_dir(int idx) {
    const os::Status opened = os::open_folder(data_dir_to_open(window_.model().config(), idx));
    if (!opened.ok())
        Prompt::instance().warning(&window_, QStringLiteral("打开失败"), qs(opened.message));
}

void AccountActions::create_terminals() {
    ConsoleModel& model = window_.model();
    QSpinBox* box = window_.left_panel().sp_num();
    // The number shown is the number used: a typed count out of range is refused.
    box->interpretText();
    const int count = box->value();
    Prompt& prompt = Prompt::instance();
    if (const auto problem = creation_count_problem(count)) {
        prompt.warning(&window_, QStringLiteral("创建终端"), qs(*problem));
        return;
    }
    if (count > 1) {
        // Each terminal is a copy of the installed one: say how much before it starts.
        std::optional<std::uint64_t> each;
        run_off_thread(window_, [&] { each = new_terminal_size(); });
        if (!prompt.question(&window_, QStringLiteral("创建终端"), qs(creation_question(count, each))))
            return;
    }
    const auto work = model.work_copy();
    CreationRun run;
    run_in_background(window_, QStringLiteral("创建终端"),
                      [&](ProgressSink& sink) { run = krv::create_terminals(*work, count, &sink); });
    model.apply(*work, run.changes);
    std::string text = creation_result_text(run);
    if (const auto problem = ledger_save_message(model.config().save()))
        text += "\n" + *problem;
    prompt.information(&window_, QStringLiteral("结果"), qs(text));
    window_.refresh();
}

void AccountActions::del_account() {
    ConsoleModel& model = window_.model();
    const std::vector<int> selected = window_.views().selected_indices();
    if (selected.empty())
        return;
    Prompt& prompt = Prompt::instance();
    // The main terminal is left out before the question: asking about it first and
    // refusing afterwards reads as a deletion that half failed.
    const DeletionTargets targets = removable_numbers(deletion_order(model.config(), selected));
    const std::vector<int>& numbers = targets.numbers;
    if (numbers.empty()) {
        window_.views().clear_checks();
        prompt.warning(&window_, QStringLiteral("删除终端"), qs(MAIN_NOT_REMOVABLE));
        return;
    }
    if (!prompt.question(&window_, QStringLiteral("确认"), qs(deletion_question(numbers))))
        return;

    window_.note_user_stopped(numbers);
    const auto work = model.work_copy();
    RemovalRun run;
    run_in_background(window_, QStringLiteral("删除终端"),
                      [&](ProgressSink& sink) { run = remove_terminals(*work, numbers, &sink); });
    model.apply(*work, run.changes);
    const auto save_problem = ledger_save_message(model.config().save());
    window_.views().clear_checks();
    window_.refresh();

    if (!run.not_deleted.empty())
        prompt.critical(&window_, QStringLiteral("未完全删除"), qs(not_deleted_text(run.not_deleted)));
    if (!run.deleted_without_bin.empty())
        prompt.warning(&window_, QStringLiteral("已删除（未进回收站）"),
                       qs(deleted_without_bin_text(run.deleted_without_bin)));
    if (!run.errors.empty())
        prompt.warning(&window_, QStringLiteral("部分未删除"), qs(joined_lines(run.errors)));
    else if (!run.done.empty() && run.not_deleted.empty() && run.deleted_without_bin.empty())
        prompt.information(&window_, QStringLiteral("删除成功"), qs(joined_lines(run.done)));
    if (targets.main_left_out)
        window_.show_status(qs(MAIN_NOT_REMOVABLE), START_MESSAGE_MS);
    if (save_problem)
        window_.show_status(qs(*save_problem), START_MESSAGE_MS);
}

}  // namespace krv
