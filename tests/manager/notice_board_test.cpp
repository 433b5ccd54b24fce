// The notice board: the fetch against a small HTTP server in the test (answers, errors,
// redirects, bad bytes, huge bodies, servers that stall), the built-in notice in place
// of every failure, the window turning while it waits, and the board's looks.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QElapsedTimer>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "krv_core/console/notice_text.h"
#include "krv_manager/notice_board.h"
#include "tests/manager/console_fixture.h"

namespace krv::test {
namespace {

// How the server answers a request for the notice.
enum class Answer {
    ok,             // 200 with the body
    empty,          // 200 without a body
    no_content,     // 204
    not_found,      // 404 with a body
    server_error,   // 500 with a body
    redirect,       // 302 to a second path that answers 200 with the body
    huge_declared,  // 200 announcing 64 MiB, then sending them
    huge_streamed,  // 200 without a length, 64 MiB until the connection closes
    headers_hang,   // 200 headers with a length, then nothing
    silent,         // accepts and never answers
    trickle,        // 200 headers, then one byte every 100 ms
    slow,           // the whole 200 answer after 3.5 s
};

constexpr qint64 HUGE_BYTES = 64 * 1024 * 1024;
constexpr qint64 CHUNK = 64 * 1024;

// A plain HTTP/1.1 server on 127.0.0.1 in this thread: the fetch's local event loop
// serves it. It records the requests it read and how much of a huge body went out.
class NoticeServer : public QObject {
public:
    NoticeServer(Answer answer, QByteArray body) : answer_(answer), body_(std::move(body)) {
        QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                s->setParent(this);
                QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { on_read(s); });
            }
        });
        EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
    }

    QString url() const {
        return QStringLiteral("http://127.0.0.1:%1/cloud/notice").arg(server_.serverPort());
    }
    const std::vector<QByteArray>& requests() const { return requests_; }
    qint64 huge_sent() const { return huge_sent_; }

private:
    void on_read(QTcpSocket* s) {
        QByteArray& got = pending_[s];
        got += s->readAll();
        const qsizetype end = got.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray request = got.left(end);
        got.clear();
        requests_.push_back(request);
        const QByteArray path = request.split(' ').value(1);
        answer(s, path);
    }

    static QByteArray head(const char* status, std::optional<qint64> length) {
        QByteArray h = QByteArray("HTTP/1.1 ") + status + "\r\nContent-Type: text/plain; charset=utf-8\r\n";
        if (length)
            h += "Content-Length: " + QByteArray::number(*length) + "\r\n";
        else
            h += "Connection: close\r\n";
        return h + "\r\n";
    }

    void send(QTcpSocket* s, const char* status, const QByteArray& body) {
        s->write(head(status, body.size()) + body);
    }

    void answer(QTcpSocket* s, const QByteArray& path) {
        switch (answer_) {
            case Answer::ok:
                send(s, "200 OK", body_);
                break;
            case Answer::empty:
                send(s, "200 OK", {});
                break;
            case Answer::no_content:
                s->write("HTTP/1.1 204 No Content\r\n\r\n");
                break;
            case Answer::not_found:
                send(s, "404 Not Found", body_);
                break;
            case Answer::server_error:
                send(s, "500 Internal Server Error", body_);
                break;
            case Answer::redirect:
                if (path == "/moved/notice")
                    send(s, "200 OK", body_);
                else
                    s->write(
                        "HTTP/1.1 302 Found\r\nLocation: /moved/notice\r\nContent-Length: 5\r\n\r\nmoved");
                break;
            case Answer::huge_declared:
                stream_huge(s, head("200 OK", HUGE_BYTES));
                break;
            case Answer::huge_streamed:
                stream_huge(s, head("200 OK", std::nullopt));
                break;
            case Answer::headers_hang:
                s->write(head("200 OK", body_.size()));
                break;
            case Answer::silent:
                break;
            case Answer::trickle: {
                s->write(head("200 OK", 1000));
                auto* t = new QTimer(s);
                QObject::connect(t, &QTimer::timeout, s, [s] { s->write("x"); });
                t->start(100);
                break;
            }
            case Answer::slow:
                QTimer::singleShot(3500, s, [this, s] { send(s, "200 OK", body_); });
                break;
        }
    }

    // Writes the body a chunk at a time as the client takes it, so that what went out
    // shows how much the client read before it stopped.
    void stream_huge(QTcpSocket* s, const QByteArray& header) {
        s->write(header);
        const auto more = [this, s] {
            if (s->bytesToWrite() > CHUNK || huge_sent_ >= HUGE_BYTES ||
                s->state() != QAbstractSocket::ConnectedState)
                return;
            s->write(QByteArray(CHUNK, 'a'));
            huge_sent_ += CHUNK;
            if (huge_sent_ >= HUGE_BYTES)
                s->disconnectFromHost();
        };
        QObject::connect(s, &QTcpSocket::bytesWritten, s, more);
        more();
    }

    Answer answer_;
    QByteArray body_;
    QTcpServer server_;
    std::map<QTcpSocket*, QByteArray> pending_;
    std::vector<QByteArray> requests_;
    qint64 huge_sent_ = 0;
};

QString fallback() {
    return QString::fromUtf8(NOTICE_FALLBACK.data(), NOTICE_FALLBACK.size());
}

// The plain text a board built for the text shows.
QString shown_text(const QString& text) {
    QTextEdit te;
    te.setHtml(QString::fromStdString(notice_html(text.toStdString())));
    return te.toPlainText();
}

// What one press of the button showed: the board's plain text (absent when no board
// came) and how long the press took.
struct Press {
    std::optional<QString> text;
    qint64 ms = 0;
    int boards = 0;
};

Press press(NoticeBoard& board) {
    Press p;
    board.set_dialog_runner([&p](QDialog& d) {
        ++p.boards;
        auto* te = d.findChild<QTextEdit*>();
        p.text = te ? te->toPlainText() : QString();
    });
    QElapsedTimer timer;
    timer.start();
    board.show_notice();
    p.ms = timer.elapsed();
    board.set_dialog_runner({});
    return p;
}

// A loose bound: the point is that the wait ends, not how fast.
constexpr qint64 WAIT_BOUND_MS = NOTICE_TIMEOUT_MS + 1000;

const QByteArray NOTICE = QByteArray("客服 kf1 密码 p1\n甲|Alpha-Demo|1001\n感谢观摩\n");

TEST(NoticeBoardFetch, OnlyAnAnswer200GivesTheServersNotice) {
    struct Case {
        const char* name;
        Answer answer;
        std::optional<QString> notice;  // absent: the built-in notice
    };
    const Case cases[] = {
        {"200", Answer::ok, QString::fromUtf8(NOTICE)},
        {"200 empty", Answer::empty, QString()},
        {"302 then 200", Answer::redirect, QString::fromUtf8(NOTICE)},
        {"204", Answer::no_content, std::nullopt},
        {"404", Answer::not_found, std::nullopt},
        {"500", Answer::server_error, std::nullopt},
        {"huge with a length", Answer::huge_declared, std::nullopt},
        {"huge without a length", Answer::huge_streamed, std::nullopt},
    };
    for (const Case& c : cases) {
        NoticeServer server(c.answer, NOTICE);
        NoticeBoard board(nullptr, server.url());
        QElapsedTimer timer;
        timer.start();
        const std::optional<QString> got = board.fetch_notice();
        EXPECT_LT(timer.elapsed(), WAIT_BOUND_MS) << c.name;
        EXPECT_EQ(got, c.notice) << c.name;
        if (c.answer == Answer::huge_streamed) {
            // Reading stopped near the limit, not at the end of the body.
            EXPECT_LT(server.huge_sent(), HUGE_BYTES / 4) << c.name;
        }
    }
}

TEST(NoticeBoardFetch, SendsAGetWithTheUserAgentAndFollowsTheRedirect) {
    NoticeServer server(Answer::redirect, NOTICE);
    NoticeBoard board(nullptr, server.url());
    ASSERT_TRUE(board.fetch_notice().has_value());
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_TRUE(server.requests()[0].startsWith("GET /cloud/notice HTTP/1.1\r\n"))
        << server.requests()[0].data();
    EXPECT_TRUE(server.requests()[1].startsWith("GET /moved/notice HTTP/1.1\r\n"))
        << server.requests()[1].data();
    for (const QByteArray& r : server.requests())
        EXPECT_TRUE(r.contains("\r\nUser-Agent: krv-manager/1.0")) << r.data();
}

TEST(NoticeBoardFetch, StalledServersEndAtTheTimeOut) {
    // A trickle never lets a silence time-out run out, and headers without their body
    // leave the reply open: only the fetch's own deadline ends them.
    for (const Answer answer : {Answer::headers_hang, Answer::silent, Answer::trickle, Answer::slow}) {
        NoticeServer server(answer, NOTICE);
        NoticeBoard board(nullptr, server.url());
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(board.fetch_notice(), std::nullopt) << static_cast<int>(answer);
        EXPECT_LT(timer.elapsed(), WAIT_BOUND_MS) << static_cast<int>(answer);
        EXPECT_EQ(server.requests().size(), 1u) << static_cast<int>(answer);
    }
}

TEST(NoticeBoardFetch, NoServerAndBadAddressesGiveNothing) {
    // A port nobody listens on: take one from a server and close it.
    QString closed;
    {
        QTcpServer s;
        ASSERT_TRUE(s.listen(QHostAddress::LocalHost));
        closed = QStringLiteral("http://127.0.0.1:%1/cloud/notice").arg(s.serverPort());
    }
    for (const QString& url : {closed, QStringLiteral("not a url"), QString()}) {
        NoticeBoard board(nullptr, url);
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(board.fetch_notice(), std::nullopt) << url.toStdString();
        EXPECT_LT(timer.elapsed(), WAIT_BOUND_MS) << url.toStdString();
    }
}

TEST(NoticeBoardFetch, InvalidUtf8BecomesReplacementCharacters) {
    NoticeServer server(Answer::ok, QByteArray("标题\xFF\n甲|S\xE4\xB8|1"));
    NoticeBoard board(nullptr, server.url());
    EXPECT_EQ(board.fetch_notice(), QString::fromUtf8("标题\xEF\xBF\xBD\n甲|S\xEF\xBF\xBD|1"));
}

TEST(NoticeBoardShow, TheServersNoticeOrTheBuiltInOne) {
    struct Case {
        const char* name;
        Answer answer;
        QString shown;
    };
    const Case cases[] = {
        {"200", Answer::ok, shown_text(QString::fromUtf8(NOTICE))},
        {"200 empty: an empty board", Answer::empty, QString()},
        {"404", Answer::not_found, shown_text(fallback())},
        {"headers, then nothing", Answer::headers_hang, shown_text(fallback())},
    };
    for (const Case& c : cases) {
        NoticeServer server(c.answer, NOTICE);
        NoticeBoard board(nullptr, server.url());
        const Press p = press(board);
        EXPECT_EQ(p.boards, 1) << c.name;
        EXPECT_EQ(p.text, c.shown) << c.name;
        EXPECT_LT(p.ms, WAIT_BOUND_MS) << c.name;
        EXPECT_FALSE(board.fetching()) << c.name;
    }
}

TEST(NoticeBoardShow, TheWindowKeepsTurningAndASecondPressIsIgnored) {
    NoticeServer server(Answer::silent, NOTICE);
    NoticeBoard board(nullptr, server.url());
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    bool pressed_again = false;
    QTimer::singleShot(200, [&] {
        EXPECT_TRUE(board.fetching());
        board.show_notice();
        pressed_again = true;
    });
    const Press p = press(board);
    ticker.stop();
    EXPECT_TRUE(pressed_again);
    EXPECT_EQ(p.boards, 1);
    EXPECT_EQ(p.text, shown_text(fallback()));
    EXPECT_EQ(server.requests().size(), 1u);
    // Hundreds of ticks at 10 ms in three seconds; a frozen loop gives none.
    EXPECT_GT(ticks, 20);
    // The next press fetches again.
    EXPECT_EQ(press(board).boards, 1);
    EXPECT_EQ(server.requests().size(), 2u);
}

TEST(NoticeBoardShow, TheBoardsLooks) {
    QWidget window;
    NoticeBoard board(&window, QString());
    const std::unique_ptr<QDialog> d = board.build_dialog(fallback());
    EXPECT_EQ(d->parentWidget(), &window);
    EXPECT_EQ(d->windowTitle(), QStringLiteral("观摩账号"));
    EXPECT_FALSE(d->windowIcon().isNull());
    EXPECT_EQ(d->size(), QSize(520, 420));
    EXPECT_EQ(d->styleSheet(), QStringLiteral("QDialog{background:#f5f7fa;}"));
    auto* v = qobject_cast<QVBoxLayout*>(d->layout());
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->contentsMargins(), QMargins(18, 14, 18, 14));
    EXPECT_EQ(v->spacing(), 0);
    ASSERT_EQ(v->count(), 2);

    auto* te = qobject_cast<QTextEdit*>(v->itemAt(0)->widget());
    ASSERT_NE(te, nullptr);
    EXPECT_TRUE(te->isReadOnly());
    EXPECT_EQ(te->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(v->stretch(0), 1);
    EXPECT_EQ(te->styleSheet(),
              QStringLiteral("QTextEdit{background:#ffffff;color:#1a2230;border:1px solid #e2e6ec;"
                             "border-radius:8px;padding:10px;font-size:14px;}"));
    EXPECT_EQ(te->contextMenuPolicy(), Qt::CustomContextMenu);
    EXPECT_EQ(te->toPlainText(), shown_text(fallback()));

    auto* hint = qobject_cast<QLabel*>(v->itemAt(1)->widget());
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->text(),
              QStringLiteral("提示：以上为观摩账户，仅供查看行情与策略运行，密码勿用于实盘交易。"));
    EXPECT_TRUE(hint->wordWrap());
    EXPECT_EQ(hint->styleSheet(), QStringLiteral("color:#93a1b5;font-size:12px;"));
}

TEST(NoticeBoardShow, MarkupInTheNoticeShowsLiterally) {
    NoticeBoard board(nullptr, QString());
    const std::unique_ptr<QDialog> d = board.build_dialog(QStringLiteral("<b>标题</b> & 'q' \"d\"\nA|B"));
    auto* te = d->findChild<QTextEdit*>();
    ASSERT_NE(te, nullptr);
    // The plain text shows each &nbsp; as a space.
    EXPECT_EQ(te->toPlainText(), QStringLiteral("<b>标题</b> & 'q' \"d\"\n\nA  服务器：B   账号：\n\n"));
}

TEST(NoticeBoardShow, ContextMenuCopiesAndSelectsAll) {
    NoticeBoard board(nullptr, QString());
    const std::unique_ptr<QDialog> d = board.build_dialog(QStringLiteral("标题\n甲|S|1"));
    auto* te = d->findChild<QTextEdit*>();
    ASSERT_NE(te, nullptr);
    const std::unique_ptr<QMenu> menu = board.build_context_menu(te);
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("复制"));
    EXPECT_EQ(actions[1]->text(), QStringLiteral("全选"));

    EXPECT_FALSE(te->textCursor().hasSelection());
    actions[1]->trigger();
    EXPECT_EQ(te->textCursor().selectedText().size(), te->toPlainText().size());
    QApplication::clipboard()->clear();
    actions[0]->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), te->toPlainText());
}

class NoticeBoardWindowTest : public ConsoleTest {};

TEST_F(NoticeBoardWindowTest, TheWindowsBoardOpensOverItFromTheBuildsServer) {
    MainWindow& w = open();
    EXPECT_EQ(w.notice_board().build_dialog(QString())->parentWidget(), &w);
    EXPECT_TRUE(notice_url().startsWith(QStringLiteral("http://")));
    EXPECT_TRUE(notice_url().endsWith(QStringLiteral("/cloud/notice")));
}

}  // namespace
}  // namespace krv::test
