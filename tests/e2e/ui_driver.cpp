// Clicks go through the window system's input path (QTEST_QPA_MOUSE_HANDLING), as a
// real click does: the window finds the widget under the point, a modal box blocks the
// window behind it, and a right click raises the context-menu event. Qt's default test
// clicks are handed to the widget directly and would skip all three.
#define QTEST_QPA_MOUSE_HANDLING

#include "tests/e2e/ui_driver.h"

#include <utility>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMenu>
#include <QPixmap>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QWindow>

namespace krv::e2e {

namespace {

constexpr int POLL_MS = 50;

QString& screenshot_dir() {
    static QString dir;
    return dir;
}

// A press whose release is still due. A right press opens the context menu, whose
// event loop runs inside the press: the release comes when the menu's step begins, as a
// user lifts the finger before choosing.
struct HeldPress {
    QPointer<QWidget> widget;
    QPoint pos;
    Qt::MouseButton button = Qt::NoButton;
};

HeldPress& held_press() {
    static HeldPress held;
    return held;
}

}  // namespace

void release_held_press() {
    HeldPress& held = held_press();
    if (held.button == Qt::NoButton)
        return;
    const Qt::MouseButton button = std::exchange(held.button, Qt::NoButton);
    if (held.widget)
        QTest::mouseRelease(held.widget, button, Qt::NoModifier, held.pos);
}

bool on_screen(const QWidget* widget) {
    if (widget == nullptr || !widget->isVisible())
        return false;
    const QWindow* window = widget->window()->windowHandle();
    return window != nullptr && window->isExposed();
}

QWidget* active_modal() {
    return QApplication::activeModalWidget();
}

void click(QWidget* widget, QPoint pos, Qt::MouseButton button) {
    if (button == Qt::LeftButton) {
        QTest::mouseClick(widget, button, Qt::NoModifier, pos);
        return;
    }
    held_press() = {widget, pos.isNull() ? widget->rect().center() : pos, button};
    QTest::mousePress(widget, button, Qt::NoModifier, pos);
    // No menu came to take the release.
    release_held_press();
}

bool wait_for(const std::function<bool()>& condition, int limit_ms) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() >= limit_ms)
            return false;
        QTest::qWait(POLL_MS);
    }
    return true;
}

void settle(int ms) {
    QTest::qWait(ms);
}

void set_screenshot_dir(const QString& dir) {
    screenshot_dir() = dir;
}

QString save_screen(const QString& name) {
    if (screenshot_dir().isEmpty())
        return QString();
    settle();
    if (!QDir().mkpath(screenshot_dir()))
        return QStringLiteral("cannot make the folder ") + screenshot_dir();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return QStringLiteral("no screen to take a picture of");
    // Window 0 is the root: the whole screen with every program's windows on it.
    const QPixmap shot = screen->grabWindow(0);
    const QString path = QDir(screenshot_dir()).filePath(name + QStringLiteral(".png"));
    if (shot.isNull() || !shot.save(path, "PNG"))
        return QStringLiteral("cannot save the screenshot ") + path;
    return QString();
}

QPoint check_box_centre(QWidget* view, const QRect& cell) {
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.rect = cell;
    option.features = QStyleOptionViewItem::HasCheckIndicator;
    option.checkState = Qt::Unchecked;
    return view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view).center();
}

QStringList menu_entries(const QMenu* menu) {
    QStringList texts;
    for (const QAction* a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    return texts;
}

bool pick_menu_entry(QMenu* menu, const QString& text) {
    // Each Down moves to the next entry that can be chosen; one round through the menu
    // is enough to meet every entry.
    const int entries = static_cast<int>(menu->actions().size());
    for (int i = 0; i <= entries; ++i) {
        QTest::keyClick(menu, Qt::Key_Down);
        if (menu->activeAction() != nullptr && menu->activeAction()->text() == text) {
            QTest::keyClick(menu, Qt::Key_Return);
            return true;
        }
    }
    menu->close();
    return false;
}

}  // namespace krv::e2e
