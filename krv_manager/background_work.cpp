#include "krv_manager/background_work.h"

#include <algorithm>
#include <exception>
#include <thread>

#include <QEventLoop>
#include <QProgressDialog>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>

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

void ProgressRelay::step(std::string_view text) {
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

    QProgressDialog dialog(&window);
    dialog.setWindowTitle(title);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setMinimumDuration(SHOW_AFTER_MS);
    dialog.setMinimumWidth(420);
    dialog.setCancelButtonText(QStringLiteral("停止"));
    dialog.setRange(0, 0);
    dialog.setLabelText(title);
    dialog.hide();
    QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, [&] {
        relay.request_stop();
        // The work stops at its next file or terminal; the dialog stays until it has.
        dialog.setLabelText(QStringLiteral("正在停止，请稍候…"));
        if (auto* stop = dialog.findChild<QPushButton*>())
            stop->setEnabled(false);
        dialog.show();
    });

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
