#pragma once
// The actions on one account: the table's row buttons, the detail dialog, the tree's
// double-click and context menu, and creating new terminals. Every control is already
// wired to its handler here.

#include <QObject>
#include <QString>

class QPoint;
class QTreeWidgetItem;

namespace krv {

class AccountActions : public QObject {
    Q_OBJECT
public:
    explicit AccountActions(QObject* parent = nullptr);

public slots:
    // The behaviour comes with the account-actions work.
    void act_account(const QString& action, int idx);
    // The behaviour comes with the dialogs work.
    void detail_dialog(int idx);
    // The behaviour comes with the account-actions work.
    void on_doubleclick(QTreeWidgetItem* item, int column);
    // The behaviour comes with the account-actions work.
    void on_tree_context(const QPoint& pos);
    // The behaviour comes with the account-actions work.
    void create_terminals();
};

}  // namespace krv
