#pragma once
// Answering the boxes, dialogs and menus that one user action opens. A click that opens
// a modal box does not return until the box has gone, since the console's handler waits
// in the box's own event loop; so what the user does there is written down beforehand,
// and a timer answers each window in turn while the click is still running.

#include <cstddef>
#include <functional>
#include <vector>

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "tests/e2e/ui_driver.h"

class QWidget;

namespace krv::e2e {

// The answers to the boxes and menus that one user action opens, in the order they are
// expected. Each step waits for its window and then acts on it from the event loop, so
// that an action that opens the next box does not hold up this script. A box that no
// step expects is a failure: it is noted and closed, so that the action can end. When
// a step's window does not come in time (each step has the limit from the step before),
// every box and menu still open is closed.
class ModalScript : public QObject {
public:
    // The window a step waits for, or nullptr while it is not there yet.
    using Find = std::function<QWidget*()>;
    // What the user does there; what went wrong, or an empty text.
    using Act = std::function<QString(QWidget*)>;

    explicit ModalScript(int limit_ms = WAIT_MS);
    ~ModalScript() override;

    // A step: what it waits for (said in failures), how to find it, what to do with it.
    ModalScript& then(const QString& what, Find find, Act act);

    // Runs the action (usually a click) with the script answering, and returns once the
    // action has returned. True when every step was taken and nothing unexpected showed.
    [[nodiscard]] bool run(const std::function<void()>& action);

    // What went wrong, one line each; empty after a clean run.
    const QStringList& failures() const { return failures_; }

    // The active modal message box with the title, shown on the screen.
    static Find message_box(const QString& title);
    // The open pop-up menu, shown on the screen.
    static Find popup_menu();
    // The active modal dialog of the type, shown on the screen, that also meets the
    // condition when one is given.
    template <class Dialog>
    static Find dialog(std::function<bool(Dialog*)> also = {});

    // Presses the box's button with the mouse.
    static Act press(QMessageBox::StandardButton button);
    // Picks the menu's entry with the keyboard.
    static Act pick(const QString& entry);

private:
    struct Step {
        QString what;
        Find find;
        Act act;
    };

    void tick();
    bool acting_on(const QWidget* w) const;
    void close_everything();

    std::vector<Step> steps_;
    std::size_t next_ = 0;
    // A step's act is queued and has not begun yet.
    bool queued_ = false;
    // The windows of acts begun and not yet ended (an act may wait in a box that a later
    // step answers): they are neither unexpected nor found again meanwhile.
    QList<QPointer<QWidget>> acting_on_;
    int limit_ms_;
    qint64 started_ms_ = 0;
    QStringList failures_;
};

template <class Dialog>
ModalScript::Find ModalScript::dialog(std::function<bool(Dialog*)> also) {
    return [also]() -> QWidget* {
        auto* d = dynamic_cast<Dialog*>(active_modal());
        if (d == nullptr || !on_screen(d) || (also && !also(d)))
            return nullptr;
        return d;
    };
}

}  // namespace krv::e2e
