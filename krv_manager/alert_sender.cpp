#include "krv_manager/alert_sender.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QTimer>
#include <QUrl>

#include "krv_core/console/event_log.h"

namespace krv {

AlertSender::AlertSender(Clock clock, AlertPolicy policy, QObject* parent)
    : QObject(parent), clock_(clock), dispatcher_(std::move(clock), std::move(policy)) {
    net_ = new QNetworkAccessManager(this);
    next_ = new QTimer(this);
    next_->setSingleShot(true);
    connect(next_, &QTimer::timeout, this, &AlertSender::pump);
}

void AlertSender::set_channels(std::vector<AlertChannel> channels) {
    dispatcher_.set_channels(std::move(channels));
    pump();
}

void AlertSender::set_extra_ca(QList<QSslCertificate> certs) {
    extra_ca_ = std::move(certs);
    // A connection kept from before would still carry the old trust.
    net_->clearConnectionCache();
}

void AlertSender::on_event(const MachineEvent& event) {
    dispatcher_.on_event(event);
    pump();
}

void AlertSender::pump() {
    for (const AlertSend& send : dispatcher_.take_due()) {
        const std::uint64_t id = send.id;
        post(send.request, [this, id](const AlertAnswer& answer) {
            dispatcher_.on_answer(id, answer);
            pump();
        });
    }
    record();
    next_->stop();
    if (const auto due = dispatcher_.next_due()) {
        const double wait_ms = std::ceil((*due - clock_.mono()) * 1000.0);
        next_->start(wait_ms > 0 ? static_cast<int>(std::min(wait_ms, 3600e3)) : 0);
    }
}

void AlertSender::record() {
    for (const MachineEvent& e : dispatcher_.take_events()) {
        // A log that cannot be written loses the line, not the alert: the history still
        // gets the event, and nothing is put in the trader's face.
        const os::Status logged = recorder_ ? recorder_->record(e) : log_event(e.time, event_line_text(e));
        static_cast<void>(logged);
        emit recorded(e);
    }
}

void AlertSender::post(const AlertRequest& r, std::function<void(const AlertAnswer&)> answered) {
    QNetworkRequest request{QUrl(QString::fromStdString(r.url))};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json; charset=utf-8"));
    request.setHeader(QNetworkRequest::UserAgentHeader, QString::fromLatin1(ALERT_USER_AGENT));
    // A POST follows no redirect that would send the message, keys and all, elsewhere.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (!extra_ca_.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(extra_ca_);
        request.setSslConfiguration(tls);
    }
    QNetworkReply* reply = net_->post(request, QByteArray::fromStdString(r.body));
    ++on_way_;

    // The whole send has one time limit, a slow answer included.
    auto timed_out = std::make_shared<bool>(false);
    auto* limit = new QTimer(reply);
    limit->setSingleShot(true);
    connect(limit, &QTimer::timeout, reply, [reply, timed_out] {
        *timed_out = true;
        reply->abort();
    });
    limit->start(dispatcher_.policy().timeout_ms);
    auto body = std::make_shared<QByteArray>();
    connect(reply, &QNetworkReply::readyRead, reply, [reply, body] {
        const qint64 room = ALERT_MAX_ANSWER_BYTES - body->size();
        if (room > 0)
            body->append(reply->read(room));
        else
            reply->abort();  // no answer of a robot is this long
    });
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, timed_out, body, answered = std::move(answered)] {
                --on_way_;
                if (reply->bytesAvailable() > 0 && body->size() < ALERT_MAX_ANSWER_BYTES)
                    body->append(reply->read(ALERT_MAX_ANSWER_BYTES - body->size()));
                AlertAnswer a;
                a.timed_out = *timed_out;
                a.http_status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                a.body = body->toStdString();
                if (a.http_status == 0 && !a.timed_out)
                    a.network_error = reply->errorString().toStdString();
                reply->deleteLater();
                answered(a);
            });
}

void AlertSender::send_test(const AlertChannel& channel, std::function<void(const QString&)> done) {
    const AlertRequest r = alert_request(channel, test_alert_message(clock_.wall()), clock_.wall());
    post(r, [channel, url = r.url, done = std::move(done)](const AlertAnswer& a) {
        done(QString::fromStdString(test_result_text(channel, url, a)));
    });
}

}  // namespace krv
