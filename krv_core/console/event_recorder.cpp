#include "krv_core/console/event_recorder.h"

#include <algorithm>

#include "krv_core/console/event_log.h"

namespace krv {

std::string event_line_text(const MachineEvent& event) {
    return event.action.empty() ? event.text : event.text + "；" + event.action;
}

EventRecorder::EventRecorder(std::size_t keep) : keep_(std::max<std::size_t>(keep, 1)) {}

os::Status EventRecorder::record(const MachineEvent& event) {
    os::Status logged = log_event(event.time, event_line_text(event));
    events_.push_back(event);
    while (events_.size() > keep_)
        events_.pop_front();
    // A listener may add or remove listeners while it is told: tell a copy.
    const std::vector<EventListener*> told = listeners_;
    for (EventListener* listener : told)
        if (std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end())
            listener->on_event(event);
    return logged;
}

void EventRecorder::add_listener(EventListener& listener) {
    if (std::find(listeners_.begin(), listeners_.end(), &listener) == listeners_.end())
        listeners_.push_back(&listener);
}

void EventRecorder::remove_listener(EventListener& listener) {
    std::erase(listeners_, &listener);
}

std::vector<MachineEvent> EventRecorder::history(int terminal) const {
    std::vector<MachineEvent> out;
    for (auto it = events_.rbegin(); it != events_.rend(); ++it)
        if (terminal <= 0 || it->terminal == terminal)
            out.push_back(*it);
    return out;
}

}  // namespace krv
