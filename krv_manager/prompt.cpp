#include "krv_manager/prompt.h"

namespace krv {

Prompt& Prompt::instance() {
    static Prompt prompt;
    return prompt;
}

void Prompt::information(QWidget* parent, const QString& title, const QString& text) {
    ask(parent, QMessageBox::Information, title, text, QMessageBox::Ok, QMessageBox::NoButton);
}

void Prompt::warning(QWidget* parent, const QString& title, const QString& text) {
    ask(parent, QMessageBox::Warning, title, text, QMessageBox::Ok, QMessageBox::NoButton);
}

void Prompt::critical(QWidget* parent, const QString& title, const QString& text) {
    ask(parent, QMessageBox::Critical, title, text, QMessageBox::Ok, QMessageBox::NoButton);
}

void Prompt::notify(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text) {
    shown_.push_back({icon, title, text, QMessageBox::NoButton});
    if (scripted_)
        return;
    // Owned by its parent, or by itself once closed.
    auto* box = new QMessageBox(icon, title, text, QMessageBox::Ok, parent);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->show();
}

bool Prompt::question(QWidget* parent, const QString& title, const QString& text) {
    return ask(parent, QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::No,
               QMessageBox::No) == QMessageBox::Yes;
}

QMessageBox::StandardButton Prompt::ask(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                                        const QString& text, QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton default_button) {
    shown_.push_back({icon, title, text, default_button});
    if (scripted_)
        return scripted_answer(buttons, default_button);
    QMessageBox box(icon, title, text, buttons, parent);
    if (default_button != QMessageBox::NoButton)
        box.setDefaultButton(default_button);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QMessageBox::StandardButton Prompt::scripted_answer(QMessageBox::StandardButtons buttons,
                                                    QMessageBox::StandardButton default_button) {
    if (!answers_.empty()) {
        const QMessageBox::StandardButton answer = answers_.front();
        answers_.pop_front();
        return answer;
    }
    if (default_button != QMessageBox::NoButton)
        return default_button;
    return buttons.testFlag(QMessageBox::No) ? QMessageBox::No : QMessageBox::Ok;
}

void Prompt::clear() {
    answers_.clear();
    shown_.clear();
}

}  // namespace krv
