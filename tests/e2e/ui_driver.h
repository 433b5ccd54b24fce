#pragma once
// Driving the console as a user would: clicks that arrive through the window system (so
// that they land on whatever widget stands at that place, and a modal box blocks the
// window behind it), keys, bounded waits, and screenshots of the whole screen.
//
// A click that opens a modal box or a pop-up menu does not return until the box or menu
// has gone: see modal_script.h for answering them.

#include <functional>

#include <QPoint>
#include <QString>
#include <QStringList>

class QMenu;
class QRect;
class QWidget;

namespace krv::e2e {

// How long one wait may take before the step counts as failed: the slowest thing waited
// for is a terminal starting or a window manager applying a move.
inline constexpr int WAIT_MS = 20000;

// Whether the widget is on the screen: shown, and its window exposed by the server.
bool on_screen(const QWidget* widget);

// The application's active modal widget (a dialog or message box), or nullptr.
QWidget* active_modal();

// A mouse click through the window system at the point of the widget (its centre when
// the point is null). A right press opens a context menu whose event loop runs inside
// the press: its release then waits for release_held_press().
void click(QWidget* widget, QPoint pos = {}, Qt::MouseButton button = Qt::LeftButton);

// Lifts a button that is still held down after a click (a right press that opened a
// context menu), as a user does before choosing; nothing when none is.
void release_held_press();

// Keeps the event loop running until the condition holds; false when the time ran out.
[[nodiscard]] bool wait_for(const std::function<bool()>& condition, int limit_ms = WAIT_MS);

// Lets the screen settle (pending paints done) for a moment.
void settle(int ms = 300);

// Screenshots go into this folder as <name>.png; nothing is saved before it is set.
void set_screenshot_dir(const QString& dir);
// The whole screen as it stands now; the reason when it cannot be saved, else empty.
[[nodiscard]] QString save_screen(const QString& name);

// The centre of the check box that a tree or table item shows in the cell's rectangle,
// as the view's style lays it out.
QPoint check_box_centre(QWidget* view, const QRect& cell);

// Moves the menu's keyboard highlight down to the entry with the text and presses
// Return; false (and the menu closed) when no entry has the text.
[[nodiscard]] bool pick_menu_entry(QMenu* menu, const QString& text);

// The texts of the menu's entries, "-" for a separator.
QStringList menu_entries(const QMenu* menu);

}  // namespace krv::e2e
