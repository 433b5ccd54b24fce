// The alert channels in the console against a small HTTP server in the test: server
// errors tried again after the back-off, servers that never answer or stall cut off at
// the time limit while the window keeps turning, a closed port, the signed test message
// from the panel and its answer, the panel's saving with the secrets kept off the
// screen and out of the file, the guard's and the watchdog's events reaching the
// channels, and HTTPS against a local server with a test certificate.

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include "krv_core/console/alert_message.h"
#include "krv_core/console/event_log.h"
#include "krv_core/console/risk_guard.h"
#include "krv_core/os/clock.h"
#include "krv_core/os/files.h"
#include "krv_manager/alert_center.h"
#include "krv_manager/alert_panel.h"
#include "krv_manager/alert_sender.h"
#include "krv_manager/prompt.h"
#include "krv_manager/risk_guard_panel.h"
#include "tests/manager/alert_tls.h"
#include "tests/manager/console_fixture.h"

namespace krv::test {
namespace {

constexpr char WECOM_KEY[] = "693a91f6-7f2c-4d1b-9e3a-5c8b2d7e1f40";
constexpr char DING_TOKEN[] = "0123456789abcdef0123456789abcdef";
constexpr char DING_SECRET[] = "SECd1c5d6d0f7a0b1c2d3e4f5a6b7c8d9";

// Turns the event loop until the condition holds or the limit passes.
bool spin_until(const std::function<bool()>& done, int limit_ms = 15000) {
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > limit_ms)
            return false;
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// How the server answers one request.
struct Reply {
    enum Kind { answer, silent, headers_only } kind = answer;
    QByteArray status = "200 OK";
    QByteArray body;
};

Reply ok_reply(QByteArray body = R"({"errcode":0,"errmsg":"ok"})") {
    return {Reply::answer, "200 OK", std::move(body)};
}

struct Request {
    QByteArray method;
    QByteArray target;  // path and query
    QByteArray head;
    QByteArray body;
    qint64 at_ms = 0;  // since the server started
};

// A plain HTTP/1.1 server on 127.0.0.1 in this thread (HTTPS with the test certificate
// when asked); the sender's event loop serves it. Each request is answered by the
// script with its number (0 first).
class HookServer : public QObject {
public:
    using Script = std::function<Reply(int n, const Request&)>;

    explicit HookServer(Script script, bool tls = false) : script_(std::move(script)) {
        if (tls) {
            auto* server = new QSslServer(this);
            QSslConfiguration config = QSslConfiguration::defaultConfiguration();
            config.setLocalCertificate(QSslCertificate(QByteArray(ALERT_TLS_CERT)));
            config.setPrivateKey(QSslKey(QByteArray(ALERT_TLS_KEY), QSsl::Rsa));
            server->setSslConfiguration(config);
            server_ = server;
        } else {
            server_ = new QTcpServer(this);
        }
        QObject::connect(server_, &QTcpServer::pendingConnectionAvailable, this, [this] {
            while (QTcpSocket* s = server_->nextPendingConnection()) {
                s->setParent(this);
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { on_read(s); });
            }
        });
        EXPECT_TRUE(server_->listen(QHostAddress::LocalHost));
        clock_.start();
    }

    QString base(bool tls = false) const {
        return QStringLiteral("%1://127.0.0.1:%2").arg(tls ? "https" : "http").arg(server_->serverPort());
    }
    const std::vector<Request>& requests() const { return requests_; }

private:
    void on_read(QTcpSocket* s) {
        QByteArray& got = pending_[s];
        got += s->readAll();
        const qsizetype end = got.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        Request r;
        r.head = got.left(end);
        qsizetype length = 0;
        for (const QByteArray& line : r.head.split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        if (got.size() < end + 4 + length)
            return;
        r.body = got.mid(end + 4, length);
        got.remove(0, end + 4 + length);
        const QList<QByteArray> first = r.head.left(r.head.indexOf("\r\n")).split(' ');
        r.method = first.value(0);
        r.target = first.value(1);
        r.at_ms = clock_.elapsed();
        requests_.push_back(r);
        const Reply reply = script_(static_cast<int>(requests_.size()) - 1, r);
        if (reply.kind == Reply::silent)
            return;
        QByteArray head = "HTTP/1.1 " + reply.status + "\r\nContent-Type: application/json\r\n";
        if (reply.kind == Reply::headers_only) {
            s->write(head + "Content-Length: 100\r\n\r\n{");
            return;
        }
        s->write(head + "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n" + reply.body);
    }

    Script script_;
    QTcpServer* server_ = nullptr;
    QElapsedTimer clock_;
    std::vector<Request> requests_;
    std::map<QTcpSocket*, QByteArray> pending_;
};

AlertPolicy quick_policy() {
    AlertPolicy p;
    p.retry_delays = {0.3, 0.6};
    p.timeout_ms = 700;
    return p;
}

AlertChannel wecom_at(const QString& base) {
    AlertChannel c = new_alert_channel(AlertChannelKind::WeCom, {});
    c.name = "值班群";
    c.url = (base + "/cgi-bin/webhook/send?key=").toStdString() + WECOM_KEY;
    return c;
}

MachineEvent restart_event() {
    return {os::now(), MachineEventKind::WatchdogRestart, 3, "守护：已重启 MT5-3（第 1 次）", {}};
}

QJsonObject json_of(const QByteArray& body) {
    return QJsonDocument::fromJson(body).object();
}

std::string log_text() {
    const std::string path = event_log_path();
    if (!os::exists(path))
        return {};
    auto bytes = os::read_file(path);
    return bytes ? *bytes : std::string();
}

// The sender alone, on the machine's own clocks.
class AlertSenderTest : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        Prompt::instance().clear();
        sender_ = std::make_unique<AlertSender>(os::system_clock(), quick_policy());
        QObject::connect(sender_.get(), &AlertSender::recorded,
                         [this](const MachineEvent& e) { recorded_.push_back(e); });
    }
    void TearDown() override {
        sender_.reset();
        MachineTest::TearDown();
    }

    std::unique_ptr<AlertSender> sender_;
    std::vector<MachineEvent> recorded_;
};

TEST_F(AlertSenderTest, ServerErrorsAreTriedAgainAfterTheBackOff) {
    HookServer server([](int n, const Request&) {
        return n < 2 ? Reply{Reply::answer, "500 Internal Server Error", "oops"} : ok_reply();
    });
    sender_->set_channels({wecom_at(server.base())});
    sender_->on_event(restart_event());
    ASSERT_TRUE(spin_until([&] { return !recorded_.empty(); }));

    const auto& rq = server.requests();
    ASSERT_EQ(rq.size(), 3u);
    EXPECT_GE(rq[1].at_ms - rq[0].at_ms, 300) << "the first pause";
    EXPECT_GE(rq[2].at_ms - rq[1].at_ms, 600) << "the second, longer";
    for (const Request& r : rq) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.target, QByteArray("/cgi-bin/webhook/send?key=") + WECOM_KEY);
        EXPECT_TRUE(r.head.toLower().contains("content-type: application/json")) << r.head.toStdString();
        const QJsonObject doc = json_of(r.body);
        EXPECT_EQ(doc.value("msgtype").toString(), QStringLiteral("text"));
        EXPECT_TRUE(doc.value("text").toObject().value("content").toString().contains(
            QStringLiteral("守护：已重启 MT5-3（第 1 次）")));
    }
    ASSERT_EQ(recorded_.size(), 1u);
    EXPECT_EQ(recorded_[0].kind, MachineEventKind::AlertSent);
    EXPECT_EQ(recorded_[0].terminal, 3);
    EXPECT_EQ(recorded_[0].text,
              "提醒已发送：值班群（守护重启，MT5-3），应答 HTTP 200，errcode 0（ok）（第 3 次尝试）");
    EXPECT_NE(log_text().find(recorded_[0].text), std::string::npos) << log_text();
    EXPECT_EQ(log_text().find(WECOM_KEY), std::string::npos);
    EXPECT_TRUE(Prompt::instance().shown().empty()) << "no box the trader did not ask for";
}

TEST_F(AlertSenderTest, AServerThatNeverAnswersIsCutOffWhileTheWindowTurns) {
    const Reply::Kind kinds[] = {Reply::headers_only, Reply::silent};
    for (const Reply::Kind kind : kinds) {
        recorded_.clear();
        HookServer server([kind](int, const Request&) { return Reply{kind, "200 OK", {}}; });
        sender_->set_channels({wecom_at(server.base())});
        // The GUI thread's own timer keeps ticking while the sends wait.
        int ticks = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
        tick.start(20);
        sender_->on_event(restart_event());
        EXPECT_EQ(sender_->on_way(), 1) << "the send is on its way, the call has returned";
        ASSERT_TRUE(spin_until([&] { return !recorded_.empty(); })) << kind;

        EXPECT_EQ(server.requests().size(), 3u) << "the first try and two more";
        ASSERT_EQ(recorded_.size(), 1u);
        EXPECT_EQ(recorded_[0].kind, MachineEventKind::AlertFailed);
        EXPECT_EQ(recorded_[0].text,
                  "提醒发送失败：值班群（守护重启，MT5-3），超时（10 秒内无完整应答）（共尝试 3 次）");
        EXPECT_GT(ticks, 50) << "three sends of 0.7 s and the pauses: the loop kept running";
        EXPECT_EQ(sender_->on_way(), 0);
        EXPECT_EQ(sender_->dispatcher().queued(), 0u);
    }
    EXPECT_TRUE(Prompt::instance().shown().empty());
}

TEST_F(AlertSenderTest, AClosedPortFailsOnceWithoutItsKey) {
    QString base;
    {
        QTcpServer gone;
        ASSERT_TRUE(gone.listen(QHostAddress::LocalHost));
        base = QStringLiteral("http://127.0.0.1:%1").arg(gone.serverPort());
    }
    AlertChannel ding = new_alert_channel(AlertChannelKind::DingTalk, {});
    ding.url = (base + "/robot/send?access_token=").toStdString() + DING_TOKEN;
    ding.secret = DING_SECRET;
    sender_->set_channels({ding});
    sender_->on_event(restart_event());
    sender_->on_event(
        {os::now(), MachineEventKind::WatchdogGaveUp, 3, "守护：MT5-3 10 分钟内已重启 3 次，不再重启", {}});
    ASSERT_TRUE(spin_until([&] { return sender_->dispatcher().queued() == 0; }));
    ASSERT_EQ(recorded_.size(), 1u) << "the second failure falls in the same hour: counted, not told";
    EXPECT_EQ(recorded_[0].kind, MachineEventKind::AlertFailed);
    EXPECT_NE(recorded_[0].text.find("网络错误："), std::string::npos) << recorded_[0].text;
    const std::string log = log_text();
    for (const std::string& text : {recorded_[0].text, log}) {
        EXPECT_EQ(text.find(DING_TOKEN), std::string::npos) << text;
        EXPECT_EQ(text.find(DING_SECRET), std::string::npos) << text;
        EXPECT_EQ(text.find("timestamp="), std::string::npos) << "the signed address is not told: " << text;
    }
}

TEST_F(AlertSenderTest, HttpsWithTheTestCertificate) {
#ifdef _WIN32
    GTEST_SKIP() << "Wine's Schannel, built over GnuTLS, cannot be the TLS server of the test's own local "
                    "server (\"The requested data were not available\"); the program's HTTPS client side is "
                    "the system's own there";
#endif
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "this Qt has no TLS backend";
    HookServer server([](int, const Request&) { return ok_reply(); }, true);
    AlertChannel c = wecom_at(server.base(true));

    // Not trusted: the certificate is checked, so the message does not go out.
    QString answer;
    sender_->send_test(c, [&](const QString& a) { answer = a; });
    ASSERT_TRUE(spin_until([&] { return !answer.isEmpty(); }));
    EXPECT_TRUE(answer.startsWith(QStringLiteral("发送失败：网络错误："))) << answer.toStdString();
    EXPECT_TRUE(server.requests().empty());

    sender_->set_extra_ca(QSslCertificate::fromData(QByteArray(ALERT_TLS_CERT)));
    answer.clear();
    sender_->send_test(c, [&](const QString& a) { answer = a; });
    ASSERT_TRUE(spin_until([&] { return !answer.isEmpty(); }));
    EXPECT_EQ(answer.toStdString(),
              "发送成功：HTTP 200，errcode 0（ok）\n应答内容：{\"errcode\":0,\"errmsg\":\"ok\"}");
    ASSERT_EQ(server.requests().size(), 1u);
}

// The panel and the feed in the window.
class AlertPanelTest : public ConsoleTest {
protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        Prompt::instance().clear();
    }

    std::string file() {
        const std::string path = alert_channels_path();
        return os::exists(path) ? machine().read(path) : std::string();
    }

    // Every text the panel shows in its fields and labels.
    static std::string all_texts(const AlertPanel& p) {
        std::string out;
        for (const QLineEdit* e : p.findChildren<QLineEdit*>())
            out += e->text().toStdString() + "\n" + e->placeholderText().toStdString() + "\n";
        for (const QLabel* l : p.findChildren<QLabel*>())
            out += l->text().toStdString() + "\n";
        for (int i = 0; i < p.list()->count(); ++i)
            out += p.list()->item(i)->text().toStdString() + "\n";
        return out;
    }
};

TEST_F(AlertPanelTest, TheSignedTestMessageAndItsAnswer) {
    // The server repeats what it got, address and all, as a careless one might.
    HookServer server([](int, const Request& r) {
        return Reply{Reply::answer, "200 OK",
                     QByteArray(R"({"errcode":0,"errmsg":"ok","echo":")") + r.target + "\"}"};
    });
    open();
    std::unique_ptr<AlertPanel> p = win().alerts().make_panel();
    EXPECT_EQ(p->windowTitle(), QStringLiteral("消息提醒"));
    EXPECT_FALSE(p->btn_test()->isEnabled()) << "no channel yet";

    p->cb_new_kind()->setCurrentIndex(p->cb_new_kind()->findText(QStringLiteral("钉钉群机器人")));
    p->btn_add()->click();
    ASSERT_EQ(p->channels().size(), 1u);
    EXPECT_TRUE(p->e_secret()->isVisibleTo(p.get()));
    EXPECT_EQ(p->e_url()->echoMode(), QLineEdit::PasswordEchoOnEdit);
    p->e_url()->setText(server.base() + "/robot/send?access_token=" + DING_TOKEN);
    p->e_secret()->setText(QString::fromLatin1(DING_SECRET));
    p->btn_test()->click();
    EXPECT_FALSE(p->btn_test()->isEnabled()) << "one test at a time";
    ASSERT_TRUE(spin_until([&] { return p->lbl_answer()->text().startsWith(QStringLiteral("发送")); }))
        << p->lbl_answer()->text().toStdString();
    EXPECT_TRUE(p->btn_test()->isEnabled());

    ASSERT_EQ(server.requests().size(), 1u);
    const Request& r = server.requests()[0];
    const QUrlQuery query(QString::fromLatin1(r.target.mid(r.target.indexOf('?') + 1)));
    EXPECT_EQ(query.queryItemValue("access_token"), QString::fromLatin1(DING_TOKEN));
    const long long ms = query.queryItemValue("timestamp").toLongLong();
    EXPECT_NEAR(static_cast<double>(ms) / 1000.0, clock.wall, 1.0) << "the window's clock signs";
    EXPECT_EQ(query.queryItemValue("sign", QUrl::FullyEncoded).toStdString(), dingtalk_sign(DING_SECRET, ms));
    const QJsonObject doc = json_of(r.body);
    EXPECT_EQ(doc.value("msgtype").toString(), QStringLiteral("text"));
    EXPECT_TRUE(doc.value("text").toObject().value("content").toString().startsWith(
        QStringLiteral("【KorvelMT5多开管理器】测试消息\n终端：整机\n")));

    const std::string shown = p->lbl_answer()->text().toStdString();
    EXPECT_EQ(shown.rfind("发送成功：HTTP 200，errcode 0（ok）\n应答内容：", 0), 0u) << shown;
    EXPECT_EQ(shown.find(DING_TOKEN), std::string::npos) << shown;
    const std::string sign = query.queryItemValue("sign", QUrl::FullyEncoded).toStdString();
    EXPECT_EQ(shown.find(sign), std::string::npos) << shown;
    EXPECT_TRUE(file().empty()) << "a test saves nothing";
}

TEST_F(AlertPanelTest, SavedSecretsLeaveTheScreenAndTheFileHoldsNoneInClear) {
    open();
    std::unique_ptr<AlertPanel> p = win().alerts().make_panel();
    p->cb_new_kind()->setCurrentIndex(p->cb_new_kind()->findText(QStringLiteral("企业微信群机器人")));
    p->btn_add()->click();
    EXPECT_FALSE(p->e_secret()->isVisibleTo(p.get())) << "this robot has no secret of its own";

    // Incomplete: the save says why and writes nothing.
    p->btn_save()->click();
    EXPECT_FALSE(p->lbl_problem()->isHidden());
    EXPECT_NE(p->lbl_problem()->text().toStdString().find("请填写 Webhook 地址"), std::string::npos);
    EXPECT_TRUE(file().empty());

    const QString url = QStringLiteral("https://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=") + WECOM_KEY;
    p->e_url()->setText(url);
    p->e_name()->setText(QStringLiteral("夜班"));
    p->cb_event(MachineEventKind::AlarmAcknowledged)->setChecked(false);
    ASSERT_TRUE(p->save());
    EXPECT_TRUE(p->lbl_problem()->isHidden());
    EXPECT_FALSE(p->dirty());
    EXPECT_TRUE(p->e_url()->text().isEmpty()) << "the address leaves the screen once saved";
    EXPECT_TRUE(p->e_url()->placeholderText().startsWith(QStringLiteral("已保存（不显示）")));
    EXPECT_EQ(all_texts(*p).find(WECOM_KEY), std::string::npos);

    const std::string text = file();
    EXPECT_EQ(text.find(WECOM_KEY), std::string::npos) << text;
    EXPECT_EQ(text.find("qyapi"), std::string::npos) << text;
    EXPECT_EQ(text.find("alarm_acknowledged"), std::string::npos) << text;
    ASSERT_EQ(win().alerts().channels().size(), 1u) << "the sender has it at once";
    EXPECT_EQ(win().alerts().channels()[0].url, url.toStdString());
    EXPECT_EQ(win().alerts().channels()[0].name, "夜班");

    // Opened again: nothing of the key on the screen; an empty field keeps it.
    p = win().alerts().make_panel();
    EXPECT_EQ(all_texts(*p).find(WECOM_KEY), std::string::npos);
    p->e_name()->setText(QStringLiteral("夜班 2"));
    ASSERT_TRUE(p->save());
    EXPECT_EQ(win().alerts().channels()[0].url, url.toStdString());

    // Removing asks, and closing with the removal unsaved asks whether to save it.
    Prompt::instance().set_next_answer(QMessageBox::Yes);
    p->btn_remove()->click();
    EXPECT_TRUE(p->channels().empty());
    Prompt::instance().set_next_answer(QMessageBox::Save);
    p->reject();
    EXPECT_TRUE(win().alerts().channels().empty());
    EXPECT_NE(file().find("\"channels\": []"), std::string::npos) << file();
}

TEST_F(AlertPanelTest, TheGuardAndTheWatchdogReachTheChannels) {
    HookServer server([](int, const Request&) { return ok_reply(); });
    open();
    AlertChannel c = wecom_at(server.base());
    c.events = {MachineEventKind::GuardFired, MachineEventKind::WatchdogGaveUp};
    ASSERT_TRUE(win().alerts().update({c}));

    // What the guard and the watchdog record reaches the channels that chose it.
    EventRecorder& events = win().model().events();
    ASSERT_TRUE(events.record(
        {clock.wall, MachineEventKind::GuardFired, 0, "整机风控触发：浮动盈亏 -800.00 低于 -500.00", {}}));
    ASSERT_TRUE(events.record({clock.wall, MachineEventKind::WatchdogRestart, 2, "守护：已重启 MT5-2", {}}));
    ASSERT_TRUE(events.record({clock.wall, MachineEventKind::WatchdogGaveUp, 2, "守护：MT5-2 不再重启", {}}));
    ASSERT_TRUE(
        spin_until([&] { return server.requests().size() >= 2 && win().alerts().sender().on_way() == 0; }));
    spin_until([] { return false; }, 200);  // nothing more comes
    ASSERT_EQ(server.requests().size(), 2u) << "the restart is not chosen on this channel";
    const QString first =
        json_of(server.requests()[0].body).value("text").toObject().value("content").toString();
    const QString second =
        json_of(server.requests()[1].body).value("text").toObject().value("content").toString();
    EXPECT_TRUE(first.contains(QStringLiteral("整机风控触发：浮动盈亏 -800.00"))) << first.toStdString();
    EXPECT_TRUE(second.contains(QStringLiteral("终端：MT5-2"))) << second.toStdString();
    EXPECT_NE(log_text().find("提醒已发送：值班群（守护停止重启，MT5-2）"), std::string::npos) << log_text();
    // The sends are events of the history too, and are not sent on themselves.
    const std::vector<MachineEvent> sent = events.history();
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(),
                            [](const MachineEvent& e) { return e.kind == MachineEventKind::AlertSent; }),
              2);
}

}  // namespace
}  // namespace krv::test
