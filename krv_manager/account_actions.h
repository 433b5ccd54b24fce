#pragma once
// The actions on one account: the table's row buttons, the detail dialog, the tree's
// double-click and context menu with the expert chooser, and creating and deleting
// terminals. Decisions and texts come from the core (krv_core/console/account_choices.h,
// terminal_jobs.h); this class asks, runs and reports.

#include <string>

#include <QObject>

#include <QString>
#include "krv_core/base/result.h"

class QMenu;
class QPoint;
class QTreeWidgetItem;

namespace krv {

class MainWindow;

class AccountActions : public QObject {
    Q_OBJECT
public:
    explicit AccountActions(MainWindow& window);

    // The expert chooser of the terminal and the tree's context menu for a row, wired and
    // not yet shown; the caller owns them. The context menu is null for a row without a
    // terminal number.
    QMenu* expert_menu(int idx);
    QMenu* tree_menu(QTreeWidgetItem* item);

    // Starts the terminal, minimised or not; an installed one is converted first, a
    // whole copy, so the start runs on a worker thread. What it changed of the row
    // reaches the ledger. The launch's result.
    Result start_terminal(int idx, bool minimized = false);

public slots:
    // open, arrange_one, pause, resume or close_mart on terminal idx; then the check
    // marks go and the window refreshes.
    void act_account(const QString& action, int idx);
    void detail_dialog(int idx);
    void on_doubleclick(QTreeWidgetItem* item, int column);
    void on_tree_context(const QPoint& pos);
    void choose_ea(int idx);
    void edit_ea(int idx, const QString& ea);
    void open_data_dir(int idx);
    void create_terminals();
    void del_account();

private:
    // Tells of a command line that could not be written.
    void report_unwritten(int idx, const std::string& reason);

    MainWindow& window_;
};

}  // namespace krv
