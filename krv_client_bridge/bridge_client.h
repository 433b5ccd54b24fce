#pragma once
// The client interface on Windows: a bridge to the terminal's integration module for
// outside programs (the Python package MetaTrader5), through a helper process per
// attachment (helper_command.h, bridge_protocol.h). The helper speaks only over its
// own standard input and output, so no other process can talk to it.
//
// Every wait has a limit: the greeting, the attach (the module's own time-out plus a
// margin) and every other call. A helper that stays silent past its limit, ends, or
// says something that is no answer is ended; the call fails and the next attach starts
// a new helper. A machine without Python or without the module makes every attach fail
// with that reason, and the verdict is kept for a few minutes, so that the refresh does
// not start Python for every terminal every 30 seconds.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "krv_client_bridge/helper_command.h"
#include "krv_core/expert/terminal_client.h"

namespace krv {

struct BridgeLimits {
    // Starting Python and importing the module (with its numerical library) takes
    // seconds on a cold machine.
    int greeting_ms = 20000;
    // Handed to the module's initialize, which may start the terminal and wait for it.
    int module_timeout_ms = 60000;
    int attach_margin_ms = 15000;
    int call_ms = 20000;
    int detach_ms = 5000;
    // How long "no Python" or "no module" stands before it is tried again.
    double verdict_hold_sec = 300;
};

// A call to an attached terminal failed in the transport: its helper was silent past
// the limit, ended, or answered with something that is no answer. The helper has been
// ended; a trade request whose answer was lost may or may not have been carried out.
class BridgeFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr std::string_view HELPER_SILENT = "终端接口无响应";
inline constexpr std::string_view HELPER_ENDED = "终端接口进程意外退出";
inline constexpr std::string_view HELPER_GARBLED = "终端接口答复无法识别";

// The clients of one program share its helper command and its verdict.
class BridgeTransport {
public:
    using Chooser = std::function<HelperChoice()>;

    // choose is asked at each attach while no verdict stands.
    explicit BridgeTransport(Chooser choose, BridgeLimits limits = {});

    [[nodiscard]] std::unique_ptr<TerminalClient> make_client() const;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

// The program's transport: the helper command chosen from its own folder.
[[nodiscard]] BridgeTransport program_bridge_transport();

}  // namespace krv
