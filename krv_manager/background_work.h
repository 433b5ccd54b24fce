#pragma once
// Long work on a worker thread while the window stays responsive: a progress dialog
// shows the step the work reports, how far it has come, and offers a stop that the work
// honours between files or terminals. The window takes no clicks or keys meanwhile, yet
// hears the user close it (see CloseDuringWork). The window's refresh pauses meanwhile;
// the work must touch only what it was given (a work copy of the ledger), and the
// caller carries its results into the window once this returns.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include <QString>

#include "krv_core/provisioning/progress.h"

namespace krv {

class MainWindow;

// A progress sink that the worker writes and the window's thread reads.
class ProgressRelay : public ProgressSink {
public:
    void step(std::string_view text) override;
    void advance(const ProgressCount& count) override;
    [[nodiscard]] bool stop_requested() override { return stop_.load(); }

    void request_stop() { stop_.store(true); }

    struct Seen {
        std::string step;
        ProgressCount count;
    };
    Seen seen() const;

private:
    mutable std::mutex mutex_;
    std::string step_;
    ProgressCount count_;
    std::atomic<bool> stop_{false};
};

// The long work now running, as the window sees it: what it is called, and its stop.
class LongWork {
public:
    virtual QString title() const = 0;
    // Asks the work to stop at its next file or terminal, as the dialog's "停止" does;
    // the dialog says the text given until the work has stopped.
    virtual void stop(const QString& saying) = 0;

protected:
    ~LongWork() = default;
};

// The progress dialog's text for what the work reported: the step, then the files and
// bytes done (of their totals, when known).
QString progress_text(const ProgressRelay::Seen& seen);

// Runs work on a worker thread and returns when it has ended. The dialog, titled with
// the title given, appears when the work takes longer than a moment; its close (the
// title bar's X, Esc) is its stop, it never goes before the work has ended. The window
// knows the work as its long_work() meanwhile. An exception the work throws is thrown
// again here.
void run_in_background(MainWindow& window, const QString& title,
                       const std::function<void(ProgressSink&)>& work);

// Runs short work on a worker thread without a dialog and returns when it has ended:
// the window goes on painting and its timers run meanwhile, while the user's clicks
// and keys wait until the work is done (none is lost), so that no handler uses the
// model under the work. The window is busy meanwhile. An exception the work throws is
// thrown again here.
void run_off_thread(MainWindow& window, const std::function<void()>& work);

}  // namespace krv
