#include "krv_manager/single_instance.h"

#include <cstdint>
#include <utility>

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>
#include <QWidget>

#include "krv_core/base/hash.h"
#include "krv_core/base/winpath.h"
#include "krv_core/os/files.h"
#include "krv_core/os/windows.h"
#include "krv_core/records/registry.h"

namespace krv {

namespace {

constexpr char SERVER_PREFIX[] = "krv-console-";
const QByteArray FRONT_REQUEST = QByteArrayLiteral("front");
const QByteArray FRONT_TAKEN = QByteArrayLiteral("ok");
// The running console takes its lock a moment before it listens; a later start that
// comes in between tries again at this pace.
constexpr unsigned long CONNECT_RETRY_MS = 50;

QString host_file(const std::string& path) {
    return QString::fromStdString(os::host_path(path));
}

// Whether the lock file names this process, which has not taken it.
bool lock_held_by_this_process(const QLockFile& lock) {
    qint64 pid = 0;
    return lock.getLockInfo(&pid, nullptr, nullptr) && pid == QCoreApplication::applicationPid();
}

int remaining_ms(const QDeadlineTimer& deadline) {
    return static_cast<int>(deadline.remainingTime());
}

}  // namespace

QString console_server_name(const std::string& program_dir) {
    // The host's own name for the folder: on the stand-in two machines may give one
    // Windows path to two different folders.
    const std::string key = norm_key(os::host_path(program_dir));
    return QString::fromLatin1(SERVER_PREFIX) + QString::fromStdString(hex64(fnv1a64(key)));
}

bool ask_console_to_front(const QString& server_name, std::chrono::milliseconds limit) {
    const QDeadlineTimer deadline(limit);
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(server_name);
        if (socket.waitForConnected(remaining_ms(deadline)))
            break;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(CONNECT_RETRY_MS);
    }
    socket.write(FRONT_REQUEST + '\n');
    if (!socket.waitForBytesWritten(remaining_ms(deadline)))
        return false;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(remaining_ms(deadline)))
            return false;
    }
    return socket.readLine().trimmed() == FRONT_TAKEN;
}

void bring_to_front(QWidget& window) {
    window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.show();
    window.raise();
    window.activateWindow();
}

SingleInstance::SingleInstance(std::string program_dir, std::chrono::milliseconds wait, QObject* parent)
    : QObject(parent),
      program_dir_(std::move(program_dir)),
      wait_(wait),
      lock_(host_file(winpath::join(program_dir_, CONSOLE_LOCK_FILE))) {
    // A console runs for days: its lock never grows stale by age, only when the process
    // that wrote it is gone.
    lock_.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

SingleInstance::Claim SingleInstance::claim() {
    const QString name = console_server_name(program_dir_);
    if (lock_.tryLock(0)) {
        listen();
        return Claim::console;
    }
    if (lock_.error() == QLockFile::LockFailedError && lock_held_by_this_process(lock_)) {
        // A console that was ended without a word left its lock, and this very process
        // got its process id again (Windows hands out the same ids after a restart, Wine
        // after its server restarts): the id is alive and runs this program, so the lock
        // looks held, though nobody holds it.
        if (lock_.removeStaleLockFile() && lock_.tryLock(0)) {
            listen();
            return Claim::console;
        }
    }
    if (lock_.error() == QLockFile::LockFailedError) {
        // This start is what the user works with now, so it may hand the foreground to
        // the running console, which could otherwise only flash in the task bar. Should
        // that fail, the console still comes forward as far as the system lets it.
        qint64 pid = 0;
        if (lock_.getLockInfo(&pid, nullptr, nullptr) && pid > 0)
            static_cast<void>(os::allow_foreground(static_cast<std::uint32_t>(pid)));
        return ask_console_to_front(name, wait_) ? Claim::handed_over : Claim::not_answered;
    }
    // No lock to be had here: only a console that answers at once holds the folder.
    if (ask_console_to_front(name, std::chrono::milliseconds(0)))
        return Claim::handed_over;
    listen();
    return Claim::console;
}

void SingleInstance::set_window(QWidget* window) {
    window_ = window;
    if (front_pending_ && window_)
        come_forward();
}

bool SingleInstance::listening() const {
    return server_ != nullptr && server_->isListening();
}

void SingleInstance::listen() {
    const QString name = console_server_name(program_dir_);
    // With the lock held no console of this folder runs: a server of this name is what
    // a killed one left behind (a socket file on the stand-in).
    QLocalServer::removeServer(name);
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &SingleInstance::serve_pending);
    // When it cannot listen the console still runs and keeps the folder by its lock;
    // later starts then end without reaching it and tell the user it runs.
    static_cast<void>(server_->listen(name));
}

void SingleInstance::serve_pending() {
    while (QLocalSocket* peer = server_->nextPendingConnection()) {
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        connect(peer, &QLocalSocket::readyRead, this, [this, peer] { take_requests(*peer); });
        take_requests(*peer);
    }
}

void SingleInstance::take_requests(QLocalSocket& peer) {
    while (peer.canReadLine()) {
        if (peer.readLine().trimmed() != FRONT_REQUEST)
            continue;
        come_forward();
        peer.write(FRONT_TAKEN + '\n');
        peer.flush();
    }
}

void SingleInstance::come_forward() {
    front_pending_ = !window_;
    if (window_)
        bring_to_front(*window_);
}

}  // namespace krv
