#include "krv_manager/param_dialog.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "krv_core/expert/command_channel.h"
#include "krv_manager/icon.h"
#include "krv_manager/param_dialog_testing.h"
#include "krv_manager/theme.h"

namespace krv {

namespace {

constexpr int INPUT_MIN_HEIGHT = 32;
constexpr int BUTTON_MIN_HEIGHT = 36;
constexpr int BUTTON_MIN_WIDTH = 90;

QLabel* field_label(const QString& text) {
    auto* lbl = new QLabel(text);
    lbl->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(FG));
    return lbl;
}

QDoubleSpinBox* decimal_input(double max, double value, int decimals, double step) {
    auto* sp = new QDoubleSpinBox;
    sp->setRange(0.0, max);
    sp->setDecimals(decimals);
    sp->setSingleStep(step);
    sp->setValue(value);
    sp->setMinimumHeight(INPUT_MIN_HEIGHT);
    return sp;
}

QPushButton* dialog_button(const QString& text, const QString& object_name) {
    auto* btn = new QPushButton(text);
    btn->setObjectName(object_name);
    btn->setMinimumSize(BUTTON_MIN_WIDTH, BUTTON_MIN_HEIGHT);
    return btn;
}

}  // namespace

ParamAnswer& param_answer() {
    static ParamAnswer answer;
    return answer;
}

ParamDialog::ParamDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("改参数"));
    setWindowIcon(QIcon(krv_pixmap(32)));
    setStyleSheet(theme().style);
    resize(500, 200);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 18);
    layout->setSpacing(12);

    e_trail_start_ = decimal_input(100000.0, 300.0, 1, 1.0);
    e_trail_pct_ = decimal_input(1.0, 0.2, 2, 0.01);
    e_single_tp_ = decimal_input(100000.0, 10.0, 1, 1.0);
    e_deep_step_ = new QSpinBox;
    e_deep_step_->setRange(0, 100);
    e_deep_step_->setSingleStep(1);
    e_deep_step_->setValue(12);
    e_deep_step_->setMinimumHeight(INPUT_MIN_HEIGHT);

    auto* grid = new QGridLayout;
    grid->setSpacing(10);
    grid->addWidget(field_label(QStringLiteral("篮子止盈启动线")), 0, 0);
    grid->addWidget(e_trail_start_, 0, 1);
    grid->addWidget(field_label(QStringLiteral("移动止盈回撤")), 0, 2);
    grid->addWidget(e_trail_pct_, 0, 3);
    grid->addWidget(field_label(QStringLiteral("单笔止盈")), 1, 0);
    grid->addWidget(e_single_tp_, 1, 1);
    grid->addWidget(field_label(QStringLiteral("深仓单层止盈起点")), 1, 2);
    grid->addWidget(e_deep_step_, 1, 3);
    layout->addLayout(grid);
    layout->addStretch();

    btn_ok_ = dialog_button(QStringLiteral("下发"), QStringLiteral("primary"));
    btn_cancel_ = dialog_button(QStringLiteral("取消"), QStringLiteral("ghost"));
    connect(btn_ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(btn_cancel_, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addWidget(btn_ok_);
    buttons->addWidget(btn_cancel_);
    layout->addLayout(buttons);
}

int ParamDialog::run() {
    if (const ParamAnswer& answer = param_answer())
        return answer(*this);
    return exec();
}

std::string ParamDialog::result_kv() const {
    return set_param_arg(e_trail_start_->value(), e_trail_pct_->value(), e_single_tp_->value(),
                         e_deep_step_->value());
}

}  // namespace krv
