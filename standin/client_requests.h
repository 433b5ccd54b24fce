#pragma once
// The client interface's operations on the terminal's account: one request line in,
// one answer line out (the wire form is in krv_client_standin/standin_protocol.h).

#include <cstdint>
#include <string>
#include <string_view>

#include "standin/account.h"

namespace krv::standin {

struct TerminalIdentity {
    std::uint32_t pid = 0;
    std::string data_dir;
};

struct Answer {
    std::string line;
    bool detach = false;  // the client is done: close the stream after this answer
};

// Before login (account null) every reading gives null and no trade is taken.
Answer answer_request(std::string_view request, Account* account, const TerminalIdentity& identity);

}  // namespace krv::standin
