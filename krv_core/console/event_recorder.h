#pragma once
// Where every event the console notices on its own goes: one line in the guard log
// (krv_guard_log.txt, through log_event), the last ones kept in memory for the event
// history panel, and every listener told, so that an alert channel (a phone message, a
// mail) hears of each event as it happens. The console holds one recorder for its whole
// life; nothing of this is process-wide.
//
// A listener is told on the thread that records, after the line is written, also when
// the write failed: a full disk must not keep the trader's phone silent.

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "krv_core/console/machine_event.h"
#include "krv_core/os/status.h"

namespace krv {

// How many events the history keeps in memory; the log keeps them all.
inline constexpr std::size_t EVENT_HISTORY_SIZE = 500;

// Hears every event recorded. Registered with EventRecorder::add_listener; it must stay
// alive until it is removed or the recorder ends.
class EventListener {
public:
    virtual ~EventListener() = default;
    virtual void on_event(const MachineEvent& event) = 0;
};

// The text of the event's log line after the time: the text, and "；{action}" when
// something was done about it.
std::string event_line_text(const MachineEvent& event);

class EventRecorder {
public:
    explicit EventRecorder(std::size_t keep = EVENT_HISTORY_SIZE);
    EventRecorder(const EventRecorder&) = delete;
    EventRecorder& operator=(const EventRecorder&) = delete;

    // Writes the log line, keeps the event (the oldest goes once more than keep are
    // held) and tells every listener. The status is the log write's.
    [[nodiscard]] os::Status record(const MachineEvent& event);

    // A listener added twice is told once; removing one that is not there does nothing.
    void add_listener(EventListener& listener);
    void remove_listener(EventListener& listener);

    // The kept events, newest first; only the terminal's when terminal is above 0
    // (0 gives all, the whole machine's events included).
    std::vector<MachineEvent> history(int terminal = 0) const;
    std::size_t size() const { return events_.size(); }

private:
    std::size_t keep_;
    std::deque<MachineEvent> events_;  // oldest first
    std::vector<EventListener*> listeners_;
};

}  // namespace krv
