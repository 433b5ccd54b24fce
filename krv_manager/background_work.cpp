#include "krv_manager/background_work.h"
#include "krv_manager/background_work_testing.h"

#include <algorithm>
#include <exception>
#include <thread>

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QWindow>

#include "krv_core/console/close_request.h"
#include "krv_manager/close_during_work.h"
#include "krv_manager/main_window.h"
#include "krv_manager/widgets.h"

namespace krv {

namespace {

// Work that ends sooner than this never shows the dialog: a close sent to Korvel
// terminals is a few file writes.
constexpr int SHOW_AFTER_MS = 300;
constexpr int POLL_MS = 50;
constexpr int PERCENT = 100;

QString megabytes(std::uint64_t bytes) {
    return QString::number(static_cast<double>(bytes) / (1024.0 * 1024.0), 'f', 1);
}

// The share done in percent, by bytes when their total is known, else by entries; -1
// when neither total is.
int percent_done(const ProgressCount& c) {
    if (c.bytes_total > 0)
        return static_cast<int>(std::min<std::uint64_t>(c.bytes * PERCENT / c.bytes_total, PERCENT));
    if (c.entries_total > 0)
        return static_cast<int>(std::min<std::uint64_t>(c.entries * PERCENT / c.entries_total, PERCENT));
    return -1;
}

std::function<void(std::string_view)>& step_hook() {
    static std::function<void(std::string_view)> hook;
    return hook;
}

// Marks the window busy for as long as the work runs.
class BusyScope {
public:
    explicit BusyScope(MainWindow& window) : window_(window), was_(window.busy()) { window_.set_busy(true); }
    ~BusyScope() { window_.set_busy(was_); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    MainWindow& window_;
    bool was_;
};

// The progress dialog of long work. Its close (the title bar's X, Esc) stops the work as
// its "停止" does: the dialog stays until the work has ended, so that the user never
// loses sight of work still running.
class WorkProgressDialog : public QProgressDialog {
public:
    WorkProgressDialog(QWidget* parent, std::function<void()> on_stop)
        : QProgressDialog(parent), on_stop_(std::move(on_stop)) {}

    void reject() override { on_stop_(); }

protected:
    void closeEvent(QCloseEvent* event) override {
        event->ignore();
        on_stop_();
    }

private:
    std::function<void()> on_stop_;
};

bool is_user_input(QEvent::Type type) {
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        default:
            return false;
    }
}

// Holds the user's clicks and keys away from the window while the work runs, as a modal
// dialog would: the handlers must not use the model under the work. The dialog is not
// modal since Qt drops a close request (the title bar's X, Alt+F4, the system menu) to a
// window that a modal one blocks, on every platform, before the window hears of it; the
// window must hear it to ask whether to stop the work. Other windows (the dialog, the
// boxes) take input as usual; a click on the window brings the dialog forward.
class InputGuard : public QObject {
public:
    InputGuard(QWidget& window, QWidget& dialog) : window_(window), dialog_(dialog) {
        qApp->installEventFilter(this);
    }
    ~InputGuard() override { qApp->removeEventFilter(this); }
    InputGuard(const InputGuard&) = delete;
    InputGuard& operator=(const InputGuard&) = delete;

protected:
    bool eventFilter(QObject* target, QEvent* event) override {
        if (!is_user_input(event->type()) || !in_window(target))
            return false;
        // A key taken here is no shortcut either.
        event->accept();
        if (event->type() == QEvent::MouseButtonPress && dialog_.isVisible()) {
            dialog_.raise();
            dialog_.activateWindow();
        }
        return true;
    }

private:
    bool in_window(QObject* target) const {
        if (target == window_.windowHandle())
            return true;
        const auto* widget = qobject_cast<QWidget*>(target);
        return widget != nullptr && widget->window() == &window_;
    }

    QWidget& window_;
    QWidget& dialog_;
};

// The running work as the window sees it while the dialog is up.
class RunningWork : public LongWork {
public:
    RunningWork(QString title, std::function<void(const QString&)> stop)
        : title_(std::move(title)), stop_(std::move(stop)) {}
    QString title() const override { return title_; }
    void stop(const QString& saying) override { stop_(saying); }

private:
    QString title_;
    std::function<void(const QString&)> stop_;
};

// Makes the work the window's long work for as long as it runs.
class LongWorkScope {
public:
    LongWorkScope(MainWindow& window, LongWork& work) : window_(window), was_(window.long_work()) {
        window_.set_long_work(&work);
    }
    ~LongWorkScope() { window_.set_long_work(was_); }
    LongWorkScope(const LongWorkScope&) = delete;
    LongWorkScope& operator=(const LongWorkScope&) = delete;

private:
    MainWindow& window_;
    LongWork* was_;
};

// Runs work on a thread of its own while this thread's event loop turns with the flags
// given, and returns once the work has ended; what the work threw is thrown here.
void wait_for_worker(QEventLoop::ProcessEventsFlags flags, const std::function<void()>& work) {
    std::exception_ptr failure;
    std::atomic<bool> done{false};
    QEventLoop loop;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        done.store(true);
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    // The loop may be told to quit before it runs; the flag decides.
    while (!done.load())
        loop.exec(flags);
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace

void testing::set_step_hook(std::function<void(std::string_view step)> hook) {
    step_hook() = std::move(hook);
}

void ProgressRelay::step(std::string_view text) {
    if (step_hook())
        step_hook()(text);
    const std::lock_guard lock(mutex_);
    step_ = text;
    count_ = {};
}

void ProgressRelay::advance(const ProgressCount& count) {
    const std::lock_guard lock(mutex_);
    count_ = count;
}

ProgressRelay::Seen ProgressRelay::seen() const {
    const std::lock_guard lock(mutex_);
    return {step_, count_};
}

QString progress_text(const ProgressRelay::Seen& seen) {
    QString text = qs(seen.step);
    const ProgressCount& c = seen.count;
    if (c.entries == 0 && c.bytes == 0)
        return text;
    QString count = (c.entries_total > 0 ? QStringLiteral("%1 / %2").arg(c.entries).arg(c.entries_total)
                                         : QString::number(c.entries)) +
                    QStringLiteral(" ") + qs(c.unit);
    if (c.bytes > 0 || c.bytes_total > 0) {
        count += c.bytes_total > 0
                     ? QStringLiteral("，%1 / %2 MB").arg(megabytes(c.bytes), megabytes(c.bytes_total))
                     : QStringLiteral("，%1 MB").arg(megabytes(c.bytes));
    }
    return text + QStringLiteral("\n已完成 ") + count;
}

void run_in_background(MainWindow& window, const QString& title,
                       const std::function<void(ProgressSink&)>& work) {
    const BusyScope busy(window);
    ProgressRelay relay;
    std::atomic<bool> done{false};

    WorkProgressDialog* shown = nullptr;
    // The work stops at its next file or terminal; the dialog stays until it has.
    const auto stop = [&](const QString& saying) {
        relay.request_stop();
        if (done.load())
            return;
        shown->setLabelText(saying);
        if (auto* button = shown->findChild<QPushButton*>())
            button->setEnabled(false);
        shown->show();
    };
    const auto stop_plain = [&] {
        // A stop asked for the window's close says so; a second stop does not undo that.
        if (!relay.stop_requested())
            stop(QStringLiteral("正在停止，请稍候…"));
    };
    WorkProgressDialog dialog(&window, stop_plain);
    shown = &dialog;
    dialog.setWindowTitle(title);
    dialog.setWindowModality(Qt::NonModal);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setMinimumDuration(SHOW_AFTER_MS);
    dialog.setMinimumWidth(420);
    dialog.setCancelButtonText(QStringLiteral("停止"));
    dialog.setRange(0, 0);
    dialog.setLabelText(title);
    dialog.hide();
    QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, stop_plain);
    const InputGuard guard(window, dialog);
    RunningWork running(title, stop);
    const LongWorkScope known(window, running);
    // A close the user chose before this work began stops it at once.
    if (window.close_during_work().pending())
        stop(qs(STOPPING_TO_CLOSE));

    QTimer poll;
    poll.setInterval(POLL_MS);
    QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
        if (relay.stop_requested())
            return;
        const ProgressRelay::Seen seen = relay.seen();
        const int percent = percent_done(seen.count);
        if (percent < 0) {
            dialog.setRange(0, 0);
        } else {
            dialog.setRange(0, PERCENT);
            dialog.setValue(percent);
        }
        dialog.setLabelText(progress_text(seen));
    });
    poll.start();
    QTimer::singleShot(SHOW_AFTER_MS, &dialog, [&] {
        if (!done.load())
            dialog.show();
    });

    // The dialog goes however the work ends.
    const auto finished = qScopeGuard([&] {
        done.store(true);
        poll.stop();
        dialog.hide();
    });
    wait_for_worker(QEventLoop::AllEvents, [&] { work(relay); });
}

void run_off_thread(MainWindow& window, const std::function<void()>& work) {
    const BusyScope busy(window);
    wait_for_worker(QEventLoop::ExcludeUserInputEvents, work);
}

}  // namespace krv
