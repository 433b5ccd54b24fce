/*
 * Serves clients over a local stream: an acceptor thread takes connections and gives each a thread
 * that reads a line, has answer_request() answer it, and writes the answer back. Waits are cut
 * into WAKE_MS slices so that the threads notice stopping_.
 */
#include "standin/client_server.h"

namespace krv::standin {

namespace {
// How often the threads look whether the terminal is ending.
constexpr int WAKE_MS = 200;
}  // namespace

ClientServer::ClientServer(Account* account, TerminalIdentity identity)
    : account_(account), identity_(std::move(identity)) {}

ClientServer::~ClientServer() {
    stop();
}

bool ClientServer::start(const std::string& endpoint) {
    listener_ = os::ipc_listen(endpoint);
    if (!listener_)
        return false;
    acceptor_ = std::thread([this] { accept_loop(); });
    return true;
}

void ClientServer::stop() {
    stopping_ = true;
    // The acceptor must end first: it alone adds to clients_, which has no lock, and it uses
    // listener_, which is released last. A second call, as from the destructor, finds nothing left
    // to join.
    if (acceptor_.joinable())
        acceptor_.join();
    for (auto& c : clients_)
        c.thread.join();
    clients_.clear();
    listener_.reset();
}

void ClientServer::accept_loop() {
    while (!stopping_) {
        reap_finished();
        auto stream = listener_->accept(WAKE_MS);
        if (!stream)
            continue;
        // The flag is shared because the Client entry moves when the vector grows or erases, while
        // the thread keeps writing to the same flag.
        auto done = std::make_shared<std::atomic<bool>>(false);
        std::thread t([this, done, s = std::move(stream)]() mutable {
            serve(std::move(s));
            *done = true;
        });
        clients_.push_back({std::move(t), std::move(done)});
    }
}

// A terminal runs for hours and clients come every few seconds: join the threads of
// clients that have gone.
void ClientServer::reap_finished() {
    for (auto it = clients_.begin(); it != clients_.end();) {
        // The flag is set after serve() has returned, so this join does not hold up new clients.
        if (*it->done) {
            it->thread.join();
            it = clients_.erase(it);
        } else {
            ++it;
        }
    }
}

void ClientServer::serve(std::unique_ptr<os::IpcStream> stream) {
    while (!stopping_) {
        os::IpcRead r = stream->read_line(WAKE_MS);
        if (r.kind == os::IpcRead::Kind::timeout)
            continue;
        if (r.kind == os::IpcRead::Kind::closed)
            return;
        Answer a = answer_request(r.line, account_, identity_);
        if (!stream->write_line(a.line).ok() || a.detach)
            return;
    }
}

}  // namespace krv::standin
