// Handlers of the group commands, the account actions, the floating-loss alarm and the
// notice board. Every control is already wired to its handler; the handlers below do
// nothing yet; their behaviour is still to be written.

#include <QPoint>

#include "krv_manager/main_window.h"

namespace krv {

void MainWindow::group_cmd(const QString& /*cmd*/, const QString& /*label*/) {}

void MainWindow::start_selected() {}

void MainWindow::exit_selected() {}

void MainWindow::_pop_arrange_menu() {}

void MainWindow::create_terminals() {}

void MainWindow::act_account(const QString& /*action*/, int /*idx*/) {}

void MainWindow::detail_dialog(int /*idx*/) {}

void MainWindow::_on_doubleclick(QTreeWidgetItem* /*item*/, int /*column*/) {}

void MainWindow::_on_tree_context(const QPoint& /*pos*/) {}

void MainWindow::_risk_check() {}

void MainWindow::_risk_blink_btn() {}

void MainWindow::_risk_btn_clicked() {}

void MainWindow::_show_notice() {}

}  // namespace krv
