// The transport choice of the Windows program: every client is a bridge to the
// terminal's integration module. One transport for the whole program, so that all its
// clients share the verdict on Python and the module.

#include "krv_client_bridge/bridge_client.h"
#include "krv_core/expert/terminal_client.h"

namespace krv {

std::unique_ptr<TerminalClient> make_terminal_client() {
    static const BridgeTransport transport = program_bridge_transport();
    return transport.make_client();
}

}  // namespace krv
