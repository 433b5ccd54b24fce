#include "krv_core/console/close_request.h"

namespace krv {

CloseAction close_request_action(bool long_work_running, bool close_pending) {
    if (!long_work_running)
        return CloseAction::close;
    return close_pending ? CloseAction::wait : CloseAction::ask;
}

std::string close_during_work_question(std::string_view work_title) {
    return "「" + std::string(work_title) +
           "」尚未完成，停止并关闭窗口？\n"
           "已完成的部分会保存，其余的不再进行；停止要等当前文件或终端完成。";
}

}  // namespace krv
