#pragma once
// The alerts' queue: every event the console notices comes in through one entry point
// (on_event); each enabled channel that takes its kind gets the alert; the sender asks
// for what is due (take_due), sends it off the GUI thread's way and hands the answer
// back (on_answer). A send that the server or the network may do better later is tried
// again after a growing pause, a few times; then it has failed.
//
// Limits, so that a flapping terminal cannot flood the phone and a dead channel cannot
// flood the history:
// - per event kind and terminal at most rate_max alerts in rate_window seconds; the
//   ones held back are counted and told in the next one that goes out;
// - the queue holds at most queue_max alerts; the oldest waiting one gives way;
// - every alert sent is one AlertSent event; a failure is one AlertFailed event, but a
//   channel that keeps failing is told once per failure_report_interval, with the count
//   of the failures in between, until it sends again.
// The outcome events (take_events) go to the guard log and the history; they never
// hold a channel's secrets. Times come from the injected clock: the monotonic one for
// the queue's rules, the wall clock for the events and the signatures.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "krv_core/base/clock.h"
#include "krv_core/console/alert_channels.h"
#include "krv_core/console/alert_message.h"
#include "krv_core/console/machine_event.h"

namespace krv {

struct AlertPolicy {
    // The pause before each further try; its length is the number of retries.
    std::vector<double> retry_delays = {5.0, 30.0, 120.0};
    int rate_max = 3;
    double rate_window = 600.0;
    double failure_report_interval = 3600.0;
    std::size_t queue_max = 100;
    int timeout_ms = ALERT_TIMEOUT_MS;  // for the sender: the whole send's time limit
};

// One request for the sender.
struct AlertSend {
    std::uint64_t id = 0;
    AlertChannelKind kind = AlertChannelKind::Webhook;
    AlertRequest request;
};

class AlertDispatcher {
public:
    explicit AlertDispatcher(Clock clock, AlertPolicy policy = {});

    const AlertPolicy& policy() const { return policy_; }
    const std::vector<AlertChannel>& channels() const { return channels_; }
    // The channels from now on. Waiting alerts of a channel that went, was switched off
    // or no longer takes their kind are dropped; one on its way is still answered. A
    // channel with a new address or secret starts with no failures counted.
    void set_channels(std::vector<AlertChannel> channels);

    // Every event the console notices. The alerts' own outcomes are never sent on.
    void on_event(const MachineEvent& event);

    // The sends due now, at most one on its way per channel, in the order queued.
    std::vector<AlertSend> take_due();
    // The answer to a send that take_due gave.
    void on_answer(std::uint64_t send_id, const AlertAnswer& answer);

    // The AlertSent and AlertFailed events since the last call, oldest first.
    std::vector<MachineEvent> take_events();

    // Alerts waiting or on their way.
    std::size_t queued() const { return jobs_.size(); }
    // The monotonic time at which the next waiting alert is due; absent when none waits.
    std::optional<double> next_due() const;

private:
    struct Job {
        std::uint64_t id = 0;
        std::string channel_id;
        std::string channel_name;  // as queued: an answer after the channel went still reads
        AlertMessage message;
        int tries = 0;  // sends made
        double due = 0;
        bool on_way = false;
        // What the answer to the send on its way may repeat and must not be told: the
        // channel's secrets and the address as sent, signature included.
        std::vector<std::string> secrets;
    };
    struct Failing {
        std::optional<double> told_at;  // monotonic
        int untold = 0;
    };

    const AlertChannel* channel(const std::string& id) const;
    bool takes(const AlertChannel& c, const std::string& event_key) const;
    // Held back by the rate limit; else counted and the held-back count put in m.
    bool rate_limited(const MachineEvent& event, AlertMessage& m, double now);
    void enqueue(const AlertChannel& c, const AlertMessage& m, double now);
    void sent(const Job& job, const std::string& status);
    void failed(const Job& job, const std::string& why);

    Clock clock_;
    AlertPolicy policy_;
    std::vector<AlertChannel> channels_;
    std::deque<Job> jobs_;
    std::uint64_t next_id_ = 1;
    std::map<std::pair<int, int>, std::deque<double>> recent_;  // (kind, terminal) -> sends
    std::map<std::pair<int, int>, int> held_back_;
    std::map<std::string, Failing> failing_;  // channel id
    std::vector<MachineEvent> events_;
};

// What an answer to a send to sent_url may repeat and must not be told: the channel's
// secrets and the address as sent, signature included.
std::vector<std::string> send_secrets(const AlertChannel& channel, const std::string& sent_url);

// What the panel shows after "发送测试" to sent_url: the verdict and the start of the
// answer's body, the secrets taken out.
std::string test_result_text(const AlertChannel& channel, const std::string& sent_url,
                             const AlertAnswer& answer);

}  // namespace krv
