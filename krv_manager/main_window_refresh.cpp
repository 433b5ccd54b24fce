// Keeping the window's picture of the machine current: synchronisation, the refresh
// cycle, the counter and the saved header layouts. The model decides; the window shows
// its snapshot and tells the user when a save did not reach the disk.

#include <QLabel>
#include <QStatusBar>
#include <QTimer>

#include "krv_core/console/save_report.h"
#include "krv_manager/background_work.h"
#include "krv_manager/left_panel.h"
#include "krv_manager/main_window.h"
#include "krv_manager/prompt.h"
#include "krv_manager/stat_box.h"
#include "krv_manager/theme.h"
#include "krv_manager/widgets.h"

namespace krv {

void MainWindow::sync_terminals() {
    const SyncReport report = model_.sync_terminals();
    // The shipped expert is placed into every terminal silently: a terminal that refuses
    // it is managed all the same.
    tell(sync_save_message(report));
}

void MainWindow::load_terminals() {
    sync_terminals();
    refresh();
    Prompt::instance().information(this, QStringLiteral("加载终端"),
                                   QStringLiteral("已重新扫描本机所有 MT5 终端\n当前共 %1 个，在线状态已刷新")
                                       .arg(model_.config().accounts.size()));
}

void MainWindow::refresh() {
    if (busy_)
        return;
    const std::set<int> checked = views_.checked_indices();
    // The reads wait on files, the process list and the client interface, seconds on a
    // machine with many terminals: they run off the window's thread, and only what the
    // views show is built here.
    ConsoleModel::RefreshReads reads;
    run_off_thread(*this, [&] { reads = model_.read_refresh(); });
    const RefreshSnapshot snap = model_.finish_refresh(std::move(reads), checked);
    if (snap.client_notice)
        show_status(qs(*snap.client_notice), CLIENT_NOTICE_MS);
    tell(ledger_save_message(snap.ledger_saved));

    statbox_->set_vals(qs(snap.totals.day.text), qs(snap.totals.equity.text), qs(snap.totals.flt.text),
                       tone_css(snap.totals.day.tone), tone_css(snap.totals.equity.tone),
                       tone_css(snap.totals.flt.tone));
    if (snap.rebuild)
        views_.rebuild(snap.rows, checked);
    else if (!views_.update_values(snap.rows))
        model_.forget_sig();
    left_->lbl_count()->setText(qs(snap.count_line));
    emit refreshed();
}

void MainWindow::refresh_soon() {
    follow_up_timer_->start();
}

void MainWindow::follow_up() {
    // Long work pauses the refresh; its own end refreshes.
    if (busy_)
        return;
    refresh();
}

void MainWindow::update_count() {
    left_->lbl_count()->setText(qs(model_.count_line(views_.checked_indices().size())));
}

void MainWindow::save_headers() {
    const QByteArray tree = views_.tree_header_state();
    const QByteArray mgmt = views_.mgmt_header_state();
    // Header changes come in runs while the user drags a column: the status bar tells
    // of a failure without stopping the drag.
    tell(ledger_save_message(
        model_.save_layouts(std::string_view(tree.constData(), static_cast<std::size_t>(tree.size())),
                            std::string_view(mgmt.constData(), static_cast<std::size_t>(mgmt.size())))));
}

void MainWindow::note_user_stopped(const std::vector<int>& idxs) {
    model_.note_stopped(idxs);
    emit user_stopped(idxs);
}

void MainWindow::note_user_started(const std::vector<int>& idxs) {
    model_.note_started(idxs);
    emit user_started(idxs);
}

void MainWindow::show_status(const QString& text, int ms) {
    status_->showMessage(text, ms);
}

void MainWindow::tell(const std::optional<std::string>& problem) {
    if (problem)
        status_->showMessage(qs(*problem), STATUS_MESSAGE_MS);
}

}  // namespace krv
