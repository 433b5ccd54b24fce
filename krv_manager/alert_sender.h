#pragma once
// The alerts' sending in the console: AlertSender holds the core's queue
// (krv_core/console/alert_dispatch.h), posts what is due through Qt Network and hands
// each answer back. Every send is asynchronous: nothing waits on the GUI thread, and a
// send that has no whole answer within the policy's time limit is cut off and counts
// as a time-out. The outcome events (alert sent, failed) go to the console's event
// recorder (the guard log and the history; the guard log alone when none is set) and
// out through recorded(); a failure is never a box in the trader's face.

#include <cstdint>
#include <functional>
#include <vector>

#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QString>

#include "krv_core/console/alert_dispatch.h"
#include "krv_core/console/event_recorder.h"

class QNetworkAccessManager;
class QTimer;

namespace krv {

// A body longer than this is no robot's answer; its reading stops there.
inline constexpr qint64 ALERT_MAX_ANSWER_BYTES = 64 * 1024;
inline constexpr char ALERT_USER_AGENT[] = "krv-manager/1.0";

class AlertSender : public QObject {
    Q_OBJECT
public:
    AlertSender(Clock clock, AlertPolicy policy, QObject* parent = nullptr);

    AlertDispatcher& dispatcher() { return dispatcher_; }
    // Where the outcome events are recorded; the recorder outlives the sender.
    void set_recorder(EventRecorder* recorder) { recorder_ = recorder; }
    void set_channels(std::vector<AlertChannel> channels);

    // One event the console noticed: queued for every channel that takes it, sent at once.
    void on_event(const MachineEvent& event);

    // "发送测试": one test message on the channel as it stands in the panel, outside the
    // queue and without retries; done gets the text to show, the secrets taken out.
    void send_test(const AlertChannel& channel, std::function<void(const QString&)> done);

    // Sends on their way now.
    int on_way() const { return on_way_; }

    // Test seam: certificates trusted beside the system's, for a local HTTPS server.
    void set_extra_ca(QList<QSslCertificate> certs);

signals:
    // Each alert sent or failed, once it is in the guard log (or its log failed).
    void recorded(const krv::MachineEvent& event);

private:
    // Sends what is due, records the outcome events and sets the timer for the next.
    void pump();
    void post(const AlertRequest& request, std::function<void(const AlertAnswer&)> answered);
    void record();

    Clock clock_;
    AlertDispatcher dispatcher_;
    QNetworkAccessManager* net_ = nullptr;
    QTimer* next_ = nullptr;
    int on_way_ = 0;
    QList<QSslCertificate> extra_ca_;
    EventRecorder* recorder_ = nullptr;
};

}  // namespace krv
