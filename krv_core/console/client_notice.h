#pragma once
// The one time the console tells why the terminals without the Korvel expert show no
// figures: their figures come through the client interface, and when that cannot work
// on this machine at all (no Python, no integration module, a build without it) every
// such row stays empty. Told once per console life, in the status bar, on the first
// refresh that meets the reason; a terminal that merely could not be attached is no
// reason to tell.

#include <optional>
#include <string>
#include <string_view>

namespace krv {

// How long the status bar shows it: longer than a command's outcome, as it comes once.
inline constexpr int CLIENT_NOTICE_MS = 15000;

// "未装 KorvelEA 的终端无法显示数据：{reason}".
[[nodiscard]] std::string client_notice_text(std::string_view reason);

class ClientNotice {
public:
    // The text to show when the interface reports itself unavailable (problem) and
    // nothing has been told yet; absent otherwise.
    [[nodiscard]] std::optional<std::string> take(const std::optional<std::string>& problem);

private:
    bool told_ = false;
};

}  // namespace krv
