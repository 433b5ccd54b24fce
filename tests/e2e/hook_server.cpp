#include "tests/e2e/hook_server.h"

#include <memory>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

namespace krv::e2e {

namespace {

// No alert is this long; a request that grows past it is cut off.
constexpr qsizetype MAX_REQUEST = 1 << 20;
constexpr char ANSWER[] =
    "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\nConnection: close\r\n\r\n"
    "{\"ok\":true}";

// The request's length once its head is in: head, blank line and body; -1 while the
// head is not complete.
qsizetype complete_length(const QByteArray& data) {
    const qsizetype head_end = data.indexOf("\r\n\r\n");
    if (head_end < 0)
        return -1;
    qsizetype body = 0;
    for (const QByteArray& line : data.left(head_end).split('\n')) {
        const QByteArray l = line.trimmed();
        if (l.toLower().startsWith("content-length:"))
            body = l.mid(15).trimmed().toLongLong();
    }
    return head_end + 4 + body;
}

}  // namespace

HookServer::HookServer() : server_(new QTcpServer(this)) {
    connect(server_, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server_->nextPendingConnection())
            take(socket);
    });
}

bool HookServer::listen(std::string& why) {
    if (server_->listen(QHostAddress::LocalHost, 0))
        return true;
    why = server_->errorString().toStdString();
    return false;
}

std::uint16_t HookServer::port() const {
    return server_->serverPort();
}

void HookServer::take(QTcpSocket* socket) {
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    auto received = std::make_shared<QByteArray>();
    connect(socket, &QTcpSocket::readyRead, this, [this, socket, received] {
        QByteArray& data = *received;
        data += socket->readAll();
        const qsizetype length = complete_length(data);
        if (data.size() > MAX_REQUEST) {
            socket->abort();
            return;
        }
        if (length < 0 || data.size() < length)
            return;
        const QByteArray request_line = data.left(data.indexOf("\r\n"));
        const QList<QByteArray> parts = request_line.split(' ');
        const qsizetype head_end = data.indexOf("\r\n\r\n") + 4;
        requests_.push_back({parts.size() > 1 ? parts[1].toStdString() : std::string(),
                             data.mid(head_end, length - head_end).toStdString()});
        socket->write(ANSWER);
        socket->disconnectFromHost();
    });
}

}  // namespace krv::e2e
