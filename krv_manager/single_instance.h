#pragma once
// One console per program folder. Two consoles on one folder would each hand out
// terminal numbers from the same ledger and overwrite each other's saves, so the first
// start holds a lock file in the folder and listens on a local server named after the
// folder; a later start finds the lock taken, asks that server to bring the running
// console's window to the front, and ends. A console that was killed leaves its lock
// file behind: the lock names the process, and a lock whose process no longer runs is
// taken over.

#include <chrono>
#include <string>

#include <QLockFile>
#include <QObject>
#include <QPointer>
#include <QString>

class QLocalServer;
class QLocalSocket;
class QWidget;

namespace krv {

inline constexpr char CONSOLE_LOCK_FILE[] = ".krv_console.lock";
// How long a later start waits for the running console to take its request: long
// enough for a console that is busy refreshing, short enough that a hung one does not
// keep the user waiting.
inline constexpr std::chrono::milliseconds FRONT_REQUEST_WAIT{5000};

// The local server of the console on a program folder. It follows from the folder's key
// as this host names the folder, so one folder always gives the same name and two
// folders (two copies of the program) never share one.
QString console_server_name(const std::string& program_dir);

// Asks the console listening on the name to bring its window to the front; true when
// it took the request within the limit. Usable from any thread: it makes its own socket.
[[nodiscard]] bool ask_console_to_front(const QString& server_name, std::chrono::milliseconds limit);

// Shows the window un-minimised, above the others and active. Windows only lets a
// process that the user is not working in take the foreground when it is allowed to,
// so this may leave the window flashing in the task bar there.
void bring_to_front(QWidget& window);

class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        console,       // this process is the folder's console and listens for later starts
        handed_over,   // another console runs on the folder and took the request to come forward
        not_answered,  // another console holds the folder but did not take the request in time
    };

    // program_dir is a Windows path; the wait is how long a later start waits for the
    // running console (FRONT_REQUEST_WAIT in the program).
    explicit SingleInstance(std::string program_dir, std::chrono::milliseconds wait = FRONT_REQUEST_WAIT,
                            QObject* parent = nullptr);
    ~SingleInstance() override;

    // Decides this start's role; call once. A lock file that cannot be taken for a
    // reason other than another console (a folder that allows no locks) leaves the
    // decision to the server: a console that answers keeps the folder, else this
    // process becomes its console.
    [[nodiscard]] Claim claim();

    // The window that later starts bring to the front. A request that came before the
    // window existed is served now.
    void set_window(QWidget* window);

    // Whether later starts can reach this console (test seam).
    [[nodiscard]] bool listening() const;

private:
    void listen();
    void serve_pending();
    void take_requests(QLocalSocket& peer);
    void come_forward();

    std::string program_dir_;
    std::chrono::milliseconds wait_;
    QLockFile lock_;
    QLocalServer* server_ = nullptr;
    QPointer<QWidget> window_;
    bool front_pending_ = false;
};

}  // namespace krv
