#pragma once
// The notice board behind the top bar's "观摩" button: demonstration accounts that users
// may watch with a shared observer password. The notice is fetched from the notice
// server on every opening; when the server does not answer with one within the time
// allowed, the built-in notice is shown. Failures are silent: the user only sees which
// notice it is.

#include <functional>
#include <memory>
#include <optional>

#include <QObject>
#include <QPointer>
#include <QString>

class QDialog;
class QMenu;
class QPoint;
class QTextEdit;
class QWidget;

namespace krv {

// The whole fetch, redirects and a slow body included, ends within this time.
inline constexpr int NOTICE_TIMEOUT_MS = 3000;
// A body longer than this is no notice; its reading stops there.
inline constexpr qint64 NOTICE_MAX_BYTES = 256 * 1024;
inline constexpr char NOTICE_USER_AGENT[] = "krv-manager/1.0";

// The notice server of this build (the build setting KRV_NOTICE_URL).
QString notice_url();

class NoticeBoard : public QObject {
    Q_OBJECT
public:
    // The board opens over window and fetches its notice from url.
    NoticeBoard(QWidget* window, QString url, QObject* parent = nullptr);

    // The notice text of the server: only a final answer 200 within the time-out gives
    // one (its body decoded as UTF-8, bad bytes replaced); anything else is absent. The
    // wait runs a local event loop, so the window keeps painting meanwhile.
    std::optional<QString> fetch_notice();

    // The board for the text, not yet shown; the window owns it.
    std::unique_ptr<QDialog> build_dialog(const QString& text);

    // The text view's context menu: only "复制" and "全选".
    std::unique_ptr<QMenu> build_context_menu(QTextEdit* te);

    // True while a fetch waits for the server.
    bool fetching() const { return fetching_; }

    // Test seam: the function receives the built board instead of it running modally.
    using DialogRunner = std::function<void(QDialog&)>;
    void set_dialog_runner(DialogRunner runner) { run_dialog_ = std::move(runner); }

public slots:
    // The button's handler: fetches the notice (the built-in one when the server gives
    // none) and shows the board until the user closes it. A second press while the
    // fetch waits does nothing.
    void show_notice();

private:
    void notice_context_menu(QTextEdit* te, const QPoint& pos);

    QPointer<QWidget> window_;
    QString url_;
    bool fetching_ = false;
    // The last fetch was cut short by the application leaving: no board then.
    bool interrupted_ = false;
    DialogRunner run_dialog_;
};

}  // namespace krv
