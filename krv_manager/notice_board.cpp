#include "krv_manager/notice_board.h"

#include <string>
#include <string_view>

#include <QDialog>
#include <QEventLoop>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QScopeGuard>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "krv_core/console/notice_text.h"
#include "krv_manager/icon.h"

#ifndef KRV_NOTICE_URL
#error "KRV_NOTICE_URL names the notice server; the build sets it (krv_manager/CMakeLists.txt)"
#endif

namespace krv {

namespace {

constexpr int HTTP_OK = 200;
// Enough of the body is held in Qt's buffer to keep the transfer moving; the rest stays
// in the socket until it is read, so a huge body is never taken in whole.
constexpr qint64 READ_BUFFER_BYTES = 64 * 1024;

const char DIALOG_STYLE[] = "QDialog{background:#f5f7fa;}";
const char TEXT_STYLE[] =
    "QTextEdit{background:#ffffff;color:#1a2230;border:1px solid #e2e6ec;border-radius:8px;"
    "padding:10px;font-size:14px;}";
const char HINT_STYLE[] = "color:#93a1b5;font-size:12px;";

QString html_of(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return QString::fromStdString(notice_html(std::string_view(utf8.constData(), utf8.size())));
}

}  // namespace

QString notice_url() {
    return QString::fromUtf8(KRV_NOTICE_URL);
}

NoticeBoard::NoticeBoard(QWidget* window, QString url, QObject* parent)
    : QObject(parent), window_(window), url_(std::move(url)) {}

std::optional<QString> NoticeBoard::fetch_notice() {
    QNetworkAccessManager net;
    QNetworkRequest request{QUrl(url_)};
    request.setHeader(QNetworkRequest::UserAgentHeader, QString::fromLatin1(NOTICE_USER_AGENT));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = net.get(request);  // owned by net
    reply->setReadBufferSize(READ_BUFFER_BYTES);

    QByteArray body;
    bool failed = false;
    bool finished = false;
    QEventLoop loop;
    const auto give_up = [&] {
        failed = true;
        reply->abort();
    };
    // The transfer time-out of Qt only counts silence; a server that trickles its body
    // or sends its headers and then waits must still end within the time-out, so one
    // timer covers the whole fetch.
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, give_up);
    connect(reply, &QNetworkReply::metaDataChanged, &loop, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > NOTICE_MAX_BYTES)
            give_up();
    });
    connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        body += reply->read(NOTICE_MAX_BYTES + 1 - body.size());
        if (body.size() > NOTICE_MAX_BYTES)
            give_up();
    });
    connect(reply, &QNetworkReply::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    deadline.start(NOTICE_TIMEOUT_MS);
    if (!reply->isFinished())
        loop.exec();
    deadline.stop();

    if (!finished) {
        // The loop was ended from outside: the application is leaving.
        interrupted_ = true;
        reply->abort();
        return std::nullopt;
    }
    if (failed || reply->error() != QNetworkReply::NoError ||
        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != HTTP_OK)
        return std::nullopt;
    body += reply->read(NOTICE_MAX_BYTES + 1 - body.size());
    if (body.size() > NOTICE_MAX_BYTES)
        return std::nullopt;
    return QString::fromStdString(decode_notice_body(std::string_view(body.constData(), body.size())));
}

std::unique_ptr<QDialog> NoticeBoard::build_dialog(const QString& text) {
    auto dlg = std::make_unique<QDialog>(window_.data());
    dlg->setWindowTitle(QStringLiteral("观摩账号"));
    dlg->setWindowIcon(QIcon(krv_pixmap(32)));
    dlg->resize(520, 420);
    dlg->setStyleSheet(QString::fromLatin1(DIALOG_STYLE));

    auto* v = new QVBoxLayout(dlg.get());
    v->setContentsMargins(18, 14, 18, 14);
    v->setSpacing(0);

    auto* te = new QTextEdit;
    te->setReadOnly(true);
    te->setFrameShape(QFrame::NoFrame);
    te->setHtml(html_of(text));
    te->setStyleSheet(QString::fromLatin1(TEXT_STYLE));
    te->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(te, &QTextEdit::customContextMenuRequested, te,
            [this, te](const QPoint& pos) { notice_context_menu(te, pos); });
    v->addWidget(te, 1);

    auto* hint =
        new QLabel(QStringLiteral("提示：以上为观摩账户，仅供查看行情与策略运行，密码勿用于实盘交易。"));
    hint->setWordWrap(true);
    hint->setStyleSheet(QString::fromLatin1(HINT_STYLE));
    v->addWidget(hint);
    return dlg;
}

std::unique_ptr<QMenu> NoticeBoard::build_context_menu(QTextEdit* te) {
    std::unique_ptr<QMenu> menu(te->createStandardContextMenu());
    menu->clear();
    menu->addAction(QStringLiteral("复制"), te, &QTextEdit::copy);
    menu->addAction(QStringLiteral("全选"), te, &QTextEdit::selectAll);
    return menu;
}

void NoticeBoard::notice_context_menu(QTextEdit* te, const QPoint& pos) {
    const std::unique_ptr<QMenu> menu = build_context_menu(te);
    // The position comes in the coordinates of the view's viewport.
    menu->exec(te->viewport()->mapToGlobal(pos));
}

void NoticeBoard::show_notice() {
    // The fetch waits in a local event loop, so the button can be pressed again
    // meanwhile; that press is not a second board.
    if (fetching_)
        return;
    fetching_ = true;
    interrupted_ = false;
    std::optional<QString> text;
    {
        const auto done = qScopeGuard([this] { fetching_ = false; });
        text = fetch_notice();
    }
    if (interrupted_)
        return;
    // An empty notice from the server is shown as it is: an empty board.
    const std::unique_ptr<QDialog> dlg =
        build_dialog(text ? *text : QString::fromUtf8(NOTICE_FALLBACK.data(), NOTICE_FALLBACK.size()));
    if (run_dialog_)
        run_dialog_(*dlg);
    else
        dlg->exec();
}

}  // namespace krv
