#include "krv_core/console/client_notice.h"

namespace krv {

std::string client_notice_text(std::string_view reason) {
    return "未装 KorvelEA 的终端无法显示数据：" + std::string(reason);
}

std::optional<std::string> ClientNotice::take(const std::optional<std::string>& problem) {
    if (told_ || !problem)
        return std::nullopt;
    told_ = true;
    return client_notice_text(*problem);
}

}  // namespace krv
