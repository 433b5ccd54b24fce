#pragma once
// A line stream over a connected socket of the stand-in, shared by the local stream and
// the helper's pipes: one line at a time, a time limit on every read, and no signal when
// the peer has gone.

#include <memory>

#include "krv_core/os/ipc.h"

namespace krv::os::posix {

// Takes the socket (it closes with the stream).
[[nodiscard]] std::unique_ptr<IpcStream> socket_stream(int fd);

}  // namespace krv::os::posix
