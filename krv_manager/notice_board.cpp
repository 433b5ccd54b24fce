/*
 * Hands the parent to QObject, which deletes the board with it.
 */
#include "krv_manager/notice_board.h"

namespace krv {

NoticeBoard::NoticeBoard(QObject* parent) : QObject(parent) {}

void NoticeBoard::show_notice() {}

}  // namespace krv
