#include "krv_manager/close_during_work.h"

#include <QApplication>
#include <QTimer>

#include "krv_core/console/close_request.h"
#include "krv_manager/background_work.h"
#include "krv_manager/main_window.h"
#include "krv_manager/prompt.h"
#include "krv_manager/widgets.h"

namespace krv {

namespace {

// How often the window looks whether the work it is to close after has ended.
constexpr int IDLE_POLL_MS = 50;

}  // namespace

CloseDuringWork::CloseDuringWork(MainWindow& window) : QObject(&window), window_(window) {
    idle_ = new QTimer(this);
    idle_->setInterval(IDLE_POLL_MS);
    connect(idle_, &QTimer::timeout, this, &CloseDuringWork::close_when_idle);
}

bool CloseDuringWork::allow_close() {
    LongWork* work = window_.long_work();
    switch (close_request_action(work != nullptr, pending_)) {
        case CloseAction::close:
            pending_ = false;
            idle_->stop();
            return true;
        case CloseAction::wait:
            return false;
        case CloseAction::ask:
            break;
    }
    const QString title = work->title();
    if (!Prompt::instance().question(&window_, qs(CLOSE_DURING_WORK_TITLE),
                                     qs(close_during_work_question(title.toStdString()))))
        return false;
    pending_ = true;
    // The work may have ended while the question was open; its stop is then a no-op.
    if (LongWork* still = window_.long_work())
        still->stop(qs(STOPPING_TO_CLOSE));
    idle_->start();
    return false;
}

void CloseDuringWork::close_when_idle() {
    if (window_.busy() || window_.long_work() != nullptr || QApplication::activeModalWidget() != nullptr ||
        QApplication::activePopupWidget() != nullptr)
        return;
    idle_->stop();
    window_.close();
}

}  // namespace krv
