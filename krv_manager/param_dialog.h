#pragma once
// The order-parameter dialog: four trading parameters of the Korvel expert (the basket
// take-profit start line, the trailing pull-back as a fraction, the single-order
// take-profit and the layer from which deep positions take profit one by one), handed
// back as the argument of a set_param command. Every opening starts from the defaults:
// the dialog does not know the expert's current values.

#include <string>

#include <QDialog>

class QDoubleSpinBox;
class QPushButton;
class QSpinBox;

namespace krv {

class ParamDialog : public QDialog {
    Q_OBJECT
public:
    explicit ParamDialog(QWidget* parent = nullptr);

    // Runs the dialog modally (or answers from the test seam in param_dialog_testing.h)
    // and returns QDialog::Accepted or QDialog::Rejected.
    int run();

    // "trail_start=…|trail_pct=…|single_tp=…|deep_trail_step=…" from the four inputs.
    std::string result_kv() const;

    QDoubleSpinBox* e_trail_start() const { return e_trail_start_; }
    QDoubleSpinBox* e_trail_pct() const { return e_trail_pct_; }
    QDoubleSpinBox* e_single_tp() const { return e_single_tp_; }
    QSpinBox* e_deep_step() const { return e_deep_step_; }
    QPushButton* btn_ok() const { return btn_ok_; }
    QPushButton* btn_cancel() const { return btn_cancel_; }

private:
    QDoubleSpinBox* e_trail_start_ = nullptr;
    QDoubleSpinBox* e_trail_pct_ = nullptr;
    QDoubleSpinBox* e_single_tp_ = nullptr;
    QSpinBox* e_deep_step_ = nullptr;
    QPushButton* btn_ok_ = nullptr;
    QPushButton* btn_cancel_ = nullptr;
};

}  // namespace krv
