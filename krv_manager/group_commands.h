#pragma once
// The group commands: close, pause and the other words sent to the checked accounts,
// starting and stopping their terminals, and arranging their windows. Decisions and
// texts come from the core (krv_core/console/group_runs.h); this class asks, runs and
// reports.

#include <optional>

#include <QObject>
#include <QString>

class QMenu;

namespace krv {

class MainWindow;

class GroupCommands : public QObject {
    Q_OBJECT
public:
    explicit GroupCommands(MainWindow& window);

    // The algorithmic-trading toggle's state, and whether the terminals were minimised
    // by the last "最小化".
    bool algo_on() const { return algo_on_; }
    bool minimized() const { return minimized_; }

    // The arrange menu with its seven entries, wired, not yet shown; the caller owns it.
    QMenu* arrange_menu();

public slots:
    // A group button: close_all, close_long, close_short, close_mart on the targets of
    // the selection; algo_toggle and min_cycle go to their own handlers.
    void group_cmd(const QString& cmd, const QString& label);
    void toggle_algo();
    void min_cycle();
    void start_selected();
    void exit_selected();
    void pop_arrange_menu();

    // The arrange menu's entries, over every ledger terminal.
    void arrange_sel(std::optional<int> cols);
    void arrange_stagger();
    void arrange_cascade();
    void minimize_all_sel();

private:
    MainWindow& window_;
    bool algo_on_ = true;
    bool minimized_ = false;
};

}  // namespace krv
