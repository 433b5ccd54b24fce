#include "krv_core/console/row_texts.h"

namespace krv {

std::string terminal_label(int idx) {
    return idx == 1 ? std::string("主") : std::to_string(idx);
}

Figure online_figure(bool online, TerminalHealth health) {
    if (!online || health == TerminalHealth::ok)
        return online_figure(online);
    return {"▲ " + std::string(health_text(health)), Tone::loss};
}

std::string login_cell_text(const std::string& login, TerminalHealth health) {
    if (health == TerminalHealth::ok)
        return login;
    return login + "（" + std::string(health_text(health)) + "）";
}

Figure online_figure(bool online) {
    return online ? Figure{"● 在线", Tone::gain} : Figure{"○ 离线", Tone::loss};
}

std::string count_line(std::size_t accounts, std::size_t online, std::size_t checked) {
    return "账户 " + std::to_string(accounts) + " 个 | 在线 " + std::to_string(online) + " | 选中 " +
           std::to_string(checked);
}

}  // namespace krv
