// The transport choice of a build without a bridge to real terminals: every client is
// one that reports the client interface as unavailable.

#include "krv_client_unavailable/unavailable_client.h"
#include "krv_core/expert/terminal_client.h"

namespace krv {

std::unique_ptr<TerminalClient> make_terminal_client() {
    return make_unavailable_client();
}

}  // namespace krv
