#include "krv_manager/group_commands.h"

#include <QMenu>
#include <QPushButton>

#include "krv_core/console/group_runs.h"
#include "krv_core/expert/command_channel.h"
#include "krv_core/windows/arrange.h"
#include "krv_core/windows/terminal_windows.h"
#include "krv_manager/background_work.h"
#include "krv_manager/command_bars.h"
#include "krv_manager/left_panel.h"
#include "krv_manager/main_window.h"
#include "krv_manager/prompt.h"
#include "krv_manager/theme.h"
#include "krv_manager/widgets.h"

namespace krv {

namespace {

constexpr int SHORT_MESSAGE_MS = 4000;
constexpr int START_MESSAGE_MS = 5000;
const QString RESULT_TITLE = QStringLiteral("执行结果");

QString algo_style(bool on) {
    return QStringLiteral(
               "QPushButton { background: %1; color: white; font-weight: bold; border: none; "
               "border-radius: 6px; padding: 6px 12px; }")
        .arg(on ? GREEN : RED);
}

}  // namespace

GroupCommands::GroupCommands(MainWindow& window) : window_(window) {}

void GroupCommands::group_cmd(const QString& cmd, const QString& label) {
    if (cmd == QStringLiteral("algo_toggle")) {
        toggle_algo();
        return;
    }
    if (cmd == QStringLiteral("min_cycle")) {
        min_cycle();
        return;
    }
    ConsoleModel& model = window_.model();
    const std::string word = cmd.toStdString();
    const std::string name = label.toStdString();
    const Targets targets = selection_targets(model.config(), window_.views().selected_indices());
    Prompt& prompt = Prompt::instance();
    if (targets.all && !prompt.question(&window_, QStringLiteral("确认"),
                                        qs(all_accounts_question(model.config().accounts.size(), name))))
        return;
    if (word == CMD_CLOSE_ALL &&
        prompt.ask(&window_, QMessageBox::Warning, QStringLiteral("确认一键全平"),
                   qs(close_all_warning(targets.idxs.size())), QMessageBox::Yes | QMessageBox::No,
                   QMessageBox::No) != QMessageBox::Yes)
        return;

    // Terminals without the Korvel expert are closed through the client interface, one
    // position after another: that runs on a worker thread.
    const auto work = model.work_copy();
    GroupRun run;
    run_in_background(window_, label,
                      [&](ProgressSink& sink) { run = close_each(*work, targets.idxs, word, &sink); });

    const std::string done = group_done_text(targets.idxs.size(), name);
    window_.show_status(qs(done), SHORT_MESSAGE_MS);
    if (!run.failures.empty() || run.stopped)
        prompt.warning(&window_, RESULT_TITLE, qs(with_failures(done, run.failures, run.stopped)));
    window_.views().clear_checks();
}

void GroupCommands::toggle_algo() {
    algo_on_ = !algo_on_;
    QPushButton* btn = window_.left_panel().group_bar()->btn_algo();
    btn->setText(qs(algo_label(algo_on_)));
    btn->setStyleSheet(algo_style(algo_on_));

    const Config& cfg = window_.model().config();
    const GroupRun run = write_each(cfg, all_targets(cfg), algo_on_ ? CMD_RESUME : CMD_PAUSE);
    const std::string done = toggle_done_text(cfg.accounts.size(), algo_on_);
    window_.show_status(qs(done), SHORT_MESSAGE_MS);
    if (!run.failures.empty())
        Prompt::instance().warning(&window_, RESULT_TITLE, qs(with_failures(done, run.failures)));
    window_.views().clear_checks();
}

void GroupCommands::min_cycle() {
    ConsoleModel& model = window_.model();
    QPushButton* btn = window_.left_panel().group_bar()->btn_min();
    if (!minimized_) {
        static_cast<void>(minimize_all(model.config(), model.snapshots()));
        minimized_ = true;
        btn->setText(QStringLiteral("还原全部"));
        window_.show_status(QStringLiteral("已全部最小化，再点「还原全部」恢复"), SHORT_MESSAGE_MS);
        return;
    }
    const int restored = restore_each_terminal(model.config(), model.snapshots());
    minimized_ = false;
    btn->setText(QStringLiteral("最小化"));
    window_.show_status(qs(restored_text(restored)), SHORT_MESSAGE_MS);
}

void GroupCommands::start_selected() {
    ConsoleModel& model = window_.model();
    const Targets targets = selection_targets(model.config(), window_.views().selected_indices());
    const RunningMap running = model.running();
    std::vector<int> starting;
    for (const int idx : targets.idxs) {
        const auto seen = running.find(idx);
        if (seen == running.end() || !seen->second)
            starting.push_back(idx);
    }
    window_.note_user_started(starting);
    // A start may first convert an installed terminal, a copy of its whole data folder.
    const auto work = model.work_copy();
    StartRun run;
    run_in_background(window_, QStringLiteral("一键启动"),
                      [&](ProgressSink& sink) { run = start_each(*work, targets.idxs, running, &sink); });
    model.apply(*work, run.changes);

    const std::string done = start_done_text(run);
    if (run.failures.empty() && !run.stopped && run.warnings.empty())
        window_.show_status(qs(done), START_MESSAGE_MS);
    else
        Prompt::instance().warning(
            &window_, QStringLiteral("启动结果"),
            qs(with_warnings(with_failures(done, run.failures, run.stopped), run.warnings)));
    window_.views().clear_checks();
    // The started terminals show as online a few seconds later, not at the next timer.
    if (run.started > 0)
        window_.refresh_soon();
}

void GroupCommands::exit_selected() {
    ConsoleModel& model = window_.model();
    std::vector<int> targets = window_.views().selected_indices();
    if (targets.empty()) {
        if (!Prompt::instance().question(&window_, QStringLiteral("确认"),
                                         QStringLiteral("未选中账户，将退出全部终端？")))
            return;
        targets = all_targets(model.config());
    }
    window_.note_user_stopped(targets);
    int ended = 0;
    for (const int idx : targets)
        ended += kill_terminal(model.config(), idx, model.snapshots());
    window_.show_status(qs(exit_done_text(ended)), SHORT_MESSAGE_MS);
    window_.views().clear_checks();
    window_.refresh();
}

QMenu* GroupCommands::arrange_menu() {
    auto* menu = new QMenu(&window_);
    connect(menu->addAction(QStringLiteral("▦ 自动排列（按数量适配）")), &QAction::triggered, this,
            [this] { arrange_sel(std::nullopt); });
    connect(menu->addAction(QStringLiteral("两列并列")), &QAction::triggered, this,
            [this] { arrange_sel(2); });
    connect(menu->addAction(QStringLiteral("三列排列")), &QAction::triggered, this,
            [this] { arrange_sel(3); });
    connect(menu->addAction(QStringLiteral("错落排列（不同高度）")), &QAction::triggered, this,
            &GroupCommands::arrange_stagger);
    connect(menu->addAction(QStringLiteral("层叠排列")), &QAction::triggered, this,
            &GroupCommands::arrange_cascade);
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("全部最小化")), &QAction::triggered, this,
            &GroupCommands::minimize_all_sel);
    return menu;
}

void GroupCommands::pop_arrange_menu() {
    QMenu* menu = arrange_menu();
    QPushButton* btn = window_.mgmt_bar().btn_arrange();
    menu->exec(btn->mapToGlobal(btn->rect().bottomLeft()));
    menu->deleteLater();
}

void GroupCommands::arrange_sel(std::optional<int> cols) {
    ConsoleModel& model = window_.model();
    const Result r = arrange_windows(model.config(), all_targets(model.config()), cols, model.snapshots());
    window_.show_status(qs(r.message), SHORT_MESSAGE_MS);
    window_.views().clear_checks();
}

void GroupCommands::arrange_stagger() {
    ConsoleModel& model = window_.model();
    const Result r =
        krv::arrange_stagger(model.config(), all_targets(model.config()), std::nullopt, model.snapshots());
    window_.show_status(qs(r.message), SHORT_MESSAGE_MS);
    window_.views().clear_checks();
}

void GroupCommands::arrange_cascade() {
    ConsoleModel& model = window_.model();
    const Result r = cascade_windows(model.config(), all_targets(model.config()), model.snapshots());
    window_.show_status(qs(r.message), SHORT_MESSAGE_MS);
    window_.views().clear_checks();
}

void GroupCommands::minimize_all_sel() {
    ConsoleModel& model = window_.model();
    const int minimized = minimize_each_terminal(model.config(), model.snapshots());
    window_.show_status(qs(minimized_text(minimized)), SHORT_MESSAGE_MS);
    window_.views().clear_checks();
}

}  // namespace krv
