#include "krv_manager/group_commands.h"

namespace krv {

GroupCommands::GroupCommands(QObject* parent) : QObject(parent) {}

void GroupCommands::group_cmd(const QString& /*cmd*/, const QString& /*label*/) {}

void GroupCommands::start_selected() {}

void GroupCommands::exit_selected() {}

void GroupCommands::pop_arrange_menu() {}

}  // namespace krv
