#include "krv_manager/account_actions.h"

#include <QPoint>

namespace krv {

AccountActions::AccountActions(QObject* parent) : QObject(parent) {}

void AccountActions::act_account(const QString& /*action*/, int /*idx*/) {}

void AccountActions::detail_dialog(int /*idx*/) {}

void AccountActions::on_doubleclick(QTreeWidgetItem* /*item*/, int /*column*/) {}

void AccountActions::on_tree_context(const QPoint& /*pos*/) {}

void AccountActions::create_terminals() {}

}  // namespace krv
