#pragma once
// What the console does when the user closes its window (the title bar's X, Alt+F4, the
// system menu) while long work runs: it asks whether to stop the work and close, since
// leaving mid-copy or mid-deletion without a word would lose what the work did. The
// window closes only once the work has stopped and its finished part is saved.

#include <string>
#include <string_view>

namespace krv {

enum class CloseAction {
    close,  // no long work (any more): the window closes
    ask,    // long work runs: ask whether to stop it and close
    wait,   // the user already chose to stop and close: nothing new until it has stopped
};

CloseAction close_request_action(bool long_work_running, bool close_pending);

// The question's title and text: "「创建终端」尚未完成，停止并关闭窗口？" followed by what
// stopping keeps.
inline constexpr std::string_view CLOSE_DURING_WORK_TITLE = "关闭窗口";
std::string close_during_work_question(std::string_view work_title);

// What the progress dialog says once the user chose to stop and close.
inline constexpr std::string_view STOPPING_TO_CLOSE = "正在停止，停止后关闭窗口，请稍候…";

}  // namespace krv
