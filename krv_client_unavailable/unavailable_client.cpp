#include "krv_client_unavailable/unavailable_client.h"

namespace krv {

bool UnavailableClient::attach(const std::string& exe_path, bool portable) {
    last_error_ = "cannot attach to " + exe_path + (portable ? " (portable)" : "") + ": " +
                  std::string(CLIENT_INTERFACE_UNAVAILABLE);
    return false;
}

std::unique_ptr<UnavailableClient> make_unavailable_client() {
    return std::make_unique<UnavailableClient>();
}

}  // namespace krv
