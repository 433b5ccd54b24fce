#pragma once
// The right panel's top bar: the support contact and the two topic buttons, the notice
// board and the floating-loss alarm (whose look the alarm changes while it is on).

#include <QWidget>

class QLabel;
class QPushButton;

namespace krv {

// The support contact shown in the top bar.
inline constexpr char SUPPORT_CONTACT[] = "KorvelSupport";

class TopBar : public QWidget {
    Q_OBJECT
public:
    explicit TopBar(QWidget* parent = nullptr);

    QLabel* lbl_time() const { return lbl_time_; }
    QPushButton* btn_notice() const { return btn_notice_; }
    QPushButton* btn_risk() const { return btn_risk_; }
    // "无人值守": the event history, the terminals' resources and the unattended settings.
    QPushButton* btn_unattended() const { return btn_unattended_; }

private:
    QLabel* lbl_time_ = nullptr;
    QPushButton* btn_notice_ = nullptr;
    QPushButton* btn_risk_ = nullptr;
    QPushButton* btn_unattended_ = nullptr;
};

}  // namespace krv
