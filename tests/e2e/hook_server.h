#pragma once
// A web hook's receiving end for the alert channels: an HTTP server on 127.0.0.1 only,
// on a port the system picks, that keeps the body of every POST it is sent and answers
// each with 200 and {"ok":true}. It runs on the thread that made it, served while that
// thread's event loop runs (the driver's waits run it).

#include <cstdint>
#include <string>
#include <vector>

#include <QObject>

class QTcpServer;
class QTcpSocket;

namespace krv::e2e {

class HookServer : public QObject {
public:
    HookServer();

    // Starts listening; false with the reason in `why` when it cannot.
    [[nodiscard]] bool listen(std::string& why);
    std::uint16_t port() const;

    // One POST as it arrived: the path it was sent to and its body.
    struct Request {
        std::string path;
        std::string body;
    };
    const std::vector<Request>& requests() const { return requests_; }

private:
    void take(QTcpSocket* socket);

    QTcpServer* server_ = nullptr;
    std::vector<Request> requests_;
};

}  // namespace krv::e2e
