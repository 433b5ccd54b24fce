#pragma once
// The group commands: close, pause and the other words sent to the checked accounts,
// starting and stopping their terminals, and arranging their windows. Every control is
// already wired to its handler here.

#include <QObject>
#include <QString>

namespace krv {

class GroupCommands : public QObject {
    Q_OBJECT
public:
    explicit GroupCommands(QObject* parent = nullptr);

    // The algorithmic-trading toggle's state, and whether the terminals were minimised
    // by the last "最小化".
    bool algo_on() const { return algo_on_; }
    bool minimized() const { return minimized_; }

public slots:
    // The behaviour comes with the group-commands work.
    void group_cmd(const QString& cmd, const QString& label);
    // The behaviour comes with the group-commands work.
    void start_selected();
    // The behaviour comes with the group-commands work.
    void exit_selected();
    // The behaviour comes with the group-commands work.
    void pop_arrange_menu();

private:
    bool algo_on_ = true;
    bool minimized_ = false;
};

}  // namespace krv
