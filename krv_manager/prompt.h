#pragma once
// Every message box and question of the console goes through the one Prompt, so that
// tests can script the answers and read what the user would have been told.

#include <deque>
#include <vector>

#include <QMessageBox>
#include <QString>

class QWidget;

namespace krv {

class Prompt {
public:
    struct Shown {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString title;
        QString text;
        // The button that Return presses.
        QMessageBox::StandardButton default_button = QMessageBox::NoButton;
    };

    // The process's one prompt.
    static Prompt& instance();

    void information(QWidget* parent, const QString& title, const QString& text);
    void warning(QWidget* parent, const QString& title, const QString& text);
    void critical(QWidget* parent, const QString& title, const QString& text);

    // A box that does not wait: it shows and returns at once, and goes when the user
    // closes it, so that the timers of the caller keep running behind it.
    void notify(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text);

    // A question with Yes and No; true only for Yes. No is the default: every question
    // of the console comes before something that stops, closes, deletes or arms, and a
    // Return pressed out of habit must not do it.
    bool question(QWidget* parent, const QString& title, const QString& text);

    // A box with the given buttons and default; returns the button pressed (the
    // escape button when the box is closed otherwise).
    QMessageBox::StandardButton ask(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                    const QString& text, QMessageBox::StandardButtons buttons,
                                    QMessageBox::StandardButton default_button);

    // Test seam: while scripted, no box is shown. Each box takes the next queued answer;
    // with none queued a box answers with its default button, or No when it has none
    // and offers No, or else Ok.
    void set_scripted(bool scripted) { scripted_ = scripted; }
    void set_next_answer(QMessageBox::StandardButton answer) { answers_.push_back(answer); }
    const std::vector<Shown>& shown() const { return shown_; }
    // The last box shown; an empty record when none was.
    Shown last() const { return shown_.empty() ? Shown{} : shown_.back(); }
    void clear();

private:
    Prompt() = default;

    QMessageBox::StandardButton scripted_answer(QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton default_button);

    bool scripted_ = false;
    std::deque<QMessageBox::StandardButton> answers_;
    std::vector<Shown> shown_;
};

}  // namespace krv
