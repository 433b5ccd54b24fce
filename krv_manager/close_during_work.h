#pragma once
// The user closing the window (the title bar's X, Alt+F4, the system menu) while long
// work runs: the window asks whether to stop the work and close. Yes stops the work; its
// caller then carries the finished part into the ledger and saves it as at any end of the
// work, tells the result, and only then does the window close. No lets the work go on.

#include <QObject>

class QTimer;

namespace krv {

class MainWindow;

class CloseDuringWork : public QObject {
public:
    explicit CloseDuringWork(MainWindow& window);

    // The window's close request: whether the window may close now. While long work
    // runs this asks, and after a Yes arranges the close for when the work has ended.
    [[nodiscard]] bool allow_close();
    // The user chose to stop the work and close; the window has not closed yet.
    bool pending() const { return pending_; }

private:
    // Closes the window once nothing runs any more: no work, no box or menu open (the
    // work's caller may be telling its result).
    void close_when_idle();

    MainWindow& window_;
    QTimer* idle_ = nullptr;
    bool pending_ = false;
};

}  // namespace krv
