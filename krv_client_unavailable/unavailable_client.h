#pragma once
// The client interface of a program that has no bridge to the trading terminal's own
// interface for external programs. Every attach fails and says why, so every reading
// through it is absent and every close through it fails at its first step. It never
// starts a terminal and never talks to one: a real terminal would not understand the
// stand-in terminal's protocol, and a terminal it started would run unasked.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "krv_core/expert/terminal_client.h"

namespace krv {

// Why every attach fails.
inline constexpr std::string_view CLIENT_INTERFACE_UNAVAILABLE =
    "the terminal's client interface is not available in this build";
// The same, in words for the user.
inline constexpr std::string_view UNAVAILABLE_REASON = "此版本未带终端接口";

class UnavailableClient final : public TerminalClient {
public:
    // Always false; last_error() then names the terminal and the reason.
    [[nodiscard]] bool attach(const std::string& exe_path, bool portable) override;

    // Never attached, so there is nothing to read or send.
    std::optional<AccountInfo> account_info() override { return std::nullopt; }
    std::optional<std::vector<std::string>> symbols() override { return std::nullopt; }
    std::optional<Tick> last_tick(const std::string&) override { return std::nullopt; }
    std::optional<std::vector<Deal>> deals(std::int64_t, std::int64_t) override { return std::nullopt; }
    std::optional<std::vector<Position>> positions() override { return std::nullopt; }
    std::optional<TradeResult> send(const TradeRequest&) override { return std::nullopt; }
    void detach() override {}
    // The same for every terminal, so the console tells it once.
    [[nodiscard]] std::optional<std::string> unavailable_reason() const override {
        return std::string(UNAVAILABLE_REASON);
    }

    // Why the last attach failed; empty before the first attach.
    [[nodiscard]] const std::string& last_error() const { return last_error_; }

private:
    std::string last_error_;
};

[[nodiscard]] std::unique_ptr<UnavailableClient> make_unavailable_client();

}  // namespace krv
