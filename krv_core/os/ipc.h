#pragma once
// A tiny local stream between two processes of the same user on this machine, one line
// of text at a time. Win32: a named pipe whose security grants only the current user;
// stand-in: a Unix-domain socket in a per-user folder of mode 0700. Either end refuses
// a peer that runs as another user. Streams and listeners close when destroyed.

#include <memory>
#include <string>
#include <string_view>

#include "krv_core/os/status.h"

namespace krv::os {

struct IpcRead {
    enum class Kind {
        line,     // a whole line arrived
        timeout,  // nothing whole arrived in time; the stream is still open
        closed,   // the peer closed the stream, or it broke
    };
    Kind kind = Kind::closed;
    std::string line;  // without its LF
};

class IpcStream {
public:
    virtual ~IpcStream() = default;
    // Waits up to timeout_ms for the next LF-ended line. A part that came in time stays
    // buffered for the next call.
    [[nodiscard]] virtual IpcRead read_line(int timeout_ms) = 0;
    // Writes the text and a LF; the text itself must hold no LF.
    [[nodiscard]] virtual Status write_line(std::string_view line) = 0;
};

class IpcListener {
public:
    virtual ~IpcListener() = default;
    // Waits up to timeout_ms for the next client; nullptr when none came in time (or a
    // client of another user was turned away).
    [[nodiscard]] virtual std::unique_ptr<IpcStream> accept(int timeout_ms) = 0;
};

// Serves the endpoint; nullptr when another process serves it already or it cannot be
// made. The name is letters, digits and '-' only. On the stand-in the endpoints of two
// machine roots are apart, as two machines are.
[[nodiscard]] std::unique_ptr<IpcListener> ipc_listen(const std::string& name);

// Connects to the endpoint, waiting up to timeout_ms while the server is busy; nullptr
// when nobody serves it or the server runs as another user.
[[nodiscard]] std::unique_ptr<IpcStream> ipc_connect(const std::string& name, int timeout_ms);

}  // namespace krv::os
