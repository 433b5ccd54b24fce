#pragma once
// The floating-loss alarm's settings panel: the one threshold, a percentage of the
// balance. What is typed is saved at once, so the panel has no confirm button; a save
// that fails says so under the field, since the threshold on screen would otherwise
// not be the one the alarm reads. Buttons open the whole-machine risk guard's panel and
// the alert channels' panel when the console has them.

#include <functional>

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace krv {

class RiskSettings : public QDialog {
    Q_OBJECT
public:
    // text: the threshold text the field starts with. open_guard, open_alerts: what the
    // guard and the alerts buttons do; without one its button is hidden.
    RiskSettings(QWidget* parent, const QString& text, std::function<void()> open_guard,
                 std::function<void()> open_alerts = {});

    QLineEdit* risk_pct() const { return risk_pct_; }
    // Hidden while the last save succeeded.
    QLabel* lbl_save_error() const { return lbl_save_error_; }
    QLabel* lbl_hint() const { return lbl_hint_; }
    QPushButton* btn_guard() const { return btn_guard_; }
    QPushButton* btn_alerts() const { return btn_alerts_; }
    QPushButton* btn_close() const { return btn_close_; }

private:
    void save(const QString& text);

    std::function<void()> open_guard_;
    std::function<void()> open_alerts_;
    QLineEdit* risk_pct_ = nullptr;
    QLabel* lbl_save_error_ = nullptr;
    QLabel* lbl_hint_ = nullptr;
    QPushButton* btn_guard_ = nullptr;
    QPushButton* btn_alerts_ = nullptr;
    QPushButton* btn_close_ = nullptr;
};

}  // namespace krv
