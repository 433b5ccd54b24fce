#pragma once
// The terminal's client interface for external programs, served over the local stream
// named after the terminal's program file. Each client gets a thread of its own; the
// account does its own locking. Installed terminals started from one program share the
// name, and the first one running serves it.

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "krv_core/os/ipc.h"
#include "standin/client_requests.h"

namespace krv::standin {

class ClientServer {
public:
    ClientServer(Account* account, TerminalIdentity identity);
    ~ClientServer();
    ClientServer(const ClientServer&) = delete;
    ClientServer& operator=(const ClientServer&) = delete;

    // Starts serving the endpoint; false when another terminal serves it already.
    bool start(const std::string& endpoint);
    // Stops serving and ends every client's stream; returns within a fraction of a second.
    void stop();

private:
    struct Client {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    void accept_loop();
    void reap_finished();
    void serve(std::unique_ptr<os::IpcStream> stream);

    Account* account_;
    TerminalIdentity identity_;
    std::unique_ptr<os::IpcListener> listener_;
    std::atomic<bool> stopping_{false};
    std::thread acceptor_;
    std::vector<Client> clients_;  // touched by the acceptor thread, then by stop()
};

}  // namespace krv::standin
