#include "tests/e2e/modal_script.h"

#include <utility>

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QMenu>
#include <QTimer>

namespace krv::e2e {

namespace {

constexpr int POLL_MS = 50;

// The title and text of a box, for a failure line.
QString describe(QWidget* w) {
    if (auto* box = qobject_cast<QMessageBox*>(w))
        return QStringLiteral("box \"%1\": %2").arg(box->windowTitle(), box->text());
    return QStringLiteral("%1 \"%2\"")
        .arg(QString::fromLatin1(w->metaObject()->className()), w->windowTitle());
}

}  // namespace

ModalScript::ModalScript(int limit_ms) : limit_ms_(limit_ms) {}

ModalScript::~ModalScript() = default;

ModalScript& ModalScript::then(const QString& what, Find find, Act act) {
    steps_.push_back({what, std::move(find), std::move(act)});
    return *this;
}

bool ModalScript::run(const std::function<void()>& action) {
    started_ms_ = QDateTime::currentMSecsSinceEpoch();
    QTimer timer;
    timer.setInterval(POLL_MS);
    connect(&timer, &QTimer::timeout, this, &ModalScript::tick);
    timer.start();
    action();
    // An act may still be under way when the action is done (one that does not wait in
    // the action's boxes): let it end.
    if (!wait_for([this] { return !queued_ && acting_on_.isEmpty(); }, limit_ms_))
        failures_ << QStringLiteral("an answer did not finish");
    timer.stop();
    if (next_ < steps_.size())
        failures_ << QStringLiteral("never appeared: ") + steps_[next_].what;
    return failures_.isEmpty();
}

void ModalScript::tick() {
    if (queued_)
        return;
    if (next_ < steps_.size()) {
        if (QWidget* w = steps_[next_].find(); w != nullptr && !acting_on(w)) {
            const Step step = steps_[next_];
            ++next_;
            // Each step has the whole time limit from the one before.
            started_ms_ = QDateTime::currentMSecsSinceEpoch();
            queued_ = true;
            // From the event loop, not from inside this tick: the act may open the next
            // box and wait in it, and a timer does not fire again while its own slot
            // still runs.
            QPointer<QWidget> target(w);
            QTimer::singleShot(0, this, [this, step, target] {
                queued_ = false;
                if (!target) {
                    failures_ << step.what + QStringLiteral(": the window went before it was answered");
                    return;
                }
                release_held_press();
                acting_on_.push_back(target);
                const QString problem = step.act(target);
                if (!problem.isEmpty())
                    failures_ << step.what + QStringLiteral(": ") + problem;
                acting_on_.removeOne(target);
            });
            return;
        }
    }
    // A box nobody expected (a failure the console reports, say) would hold the action
    // up for good: note what it said and close it.
    if (auto* box = qobject_cast<QMessageBox*>(active_modal());
        box != nullptr && on_screen(box) && !acting_on(box)) {
        failures_ << QStringLiteral("unexpected ") + describe(box);
        static_cast<void>(save_screen(QStringLiteral("unexpected-box")));
        box->reject();
        return;
    }
    if (next_ < steps_.size() && QDateTime::currentMSecsSinceEpoch() - started_ms_ > limit_ms_) {
        failures_ << QStringLiteral("waited %1 s for: %2").arg(limit_ms_ / 1000).arg(steps_[next_].what);
        next_ = steps_.size();
        close_everything();
    }
}

bool ModalScript::acting_on(const QWidget* w) const {
    for (const QPointer<QWidget>& p : acting_on_) {
        if (p == w)
            return true;
    }
    return false;
}

void ModalScript::close_everything() {
    static_cast<void>(save_screen(QStringLiteral("stuck")));
    for (int i = 0; i < 10; ++i) {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
            continue;
        }
        QWidget* modal = active_modal();
        if (modal == nullptr)
            return;
        failures_ << QStringLiteral("closed ") + describe(modal);
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }
}

ModalScript::Find ModalScript::message_box(const QString& title) {
    return [title]() -> QWidget* {
        auto* box = qobject_cast<QMessageBox*>(active_modal());
        return box != nullptr && box->windowTitle() == title && on_screen(box) ? box : nullptr;
    };
}

ModalScript::Find ModalScript::popup_menu() {
    return []() -> QWidget* {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu != nullptr && on_screen(menu) ? menu : nullptr;
    };
}

ModalScript::Act ModalScript::press(QMessageBox::StandardButton which) {
    return [which](QWidget* w) -> QString {
        auto* box = qobject_cast<QMessageBox*>(w);
        QAbstractButton* button = box != nullptr ? box->button(which) : nullptr;
        if (button == nullptr) {
            // Closed all the same, so that the action can end.
            w->close();
            return QStringLiteral("the box has no such button");
        }
        click(button);
        return QString();
    };
}

ModalScript::Act ModalScript::pick(const QString& entry) {
    return [entry](QWidget* w) -> QString {
        auto* menu = qobject_cast<QMenu*>(w);
        if (menu == nullptr)
            return QStringLiteral("not a menu");
        const QStringList entries = menu_entries(menu);
        if (!pick_menu_entry(menu, entry))
            return QStringLiteral("no entry \"%1\" among %2").arg(entry, entries.join(QStringLiteral(" | ")));
        return QString();
    };
}

}  // namespace krv::e2e
