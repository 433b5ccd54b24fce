#include "krv_manager/command_bars.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "krv_manager/theme.h"
#include "krv_manager/widgets.h"

namespace krv {

namespace {

// A class button of the bar whose click announces its command with the text it was
// built with.
template <typename Bar>
QPushButton* command_button(Bar* bar, const QString& text, const QString& cmd, const QString& style) {
    QPushButton* btn = class_button(text, style);
    QObject::connect(btn, &QPushButton::clicked, bar, [bar, cmd, text] { emit bar->command(cmd, text); });
    return btn;
}

}  // namespace

GroupBar::GroupBar(QWidget* parent) : QWidget(parent) {
    QHBoxLayout* row = hbox_row(6);
    setLayout(row);
    btn_closeall_ = command_button(this, QStringLiteral("一键全平"), QStringLiteral("close_all"),
                                   QStringLiteral("danger"));
    btn_algo_ = command_button(this, QStringLiteral("算法交易:开"), QStringLiteral("algo_toggle"),
                               QStringLiteral("gold"));
    btn_min_ =
        command_button(this, QStringLiteral("最小化"), QStringLiteral("min_cycle"), QStringLiteral("cyan"));
    set_font(btn_closeall_, 12, true, 3.0);
    set_font(btn_algo_, 11, true, 0.0);
    set_font(btn_min_, 12, true, 3.0);
    for (QPushButton* b : {btn_closeall_, btn_algo_, btn_min_}) {
        b->setMinimumHeight(40);
        row->addWidget(b, 1);
    }
}

ManagementBar::ManagementBar(QWidget* parent) : QWidget(parent) {
    QHBoxLayout* row = hbox_row(8);
    setLayout(row);

    auto* label = new QLabel(QStringLiteral("账户管理："));
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(FG));
    row->addWidget(label);

    btn_closelong_ =
        command_button(this, QStringLiteral("平多"), QStringLiteral("close_long"), QStringLiteral("primary"));
    btn_closeshort_ =
        command_button(this, QStringLiteral("平空"), QStringLiteral("close_short"), QStringLiteral("orange"));
    btn_closemart_ =
        command_button(this, QStringLiteral("平马丁"), QStringLiteral("close_mart"), QStringLiteral("gold"));
    for (QPushButton* b : {btn_closelong_, btn_closeshort_, btn_closemart_}) {
        b->setMinimumSize(72, 30);
        set_font(b, 11, false);
        row->addWidget(b);
    }

    btn_refresh_ = new QPushButton(QStringLiteral("刷新"));
    btn_refresh_->setObjectName(QStringLiteral("ghost"));
    btn_exit_ = new QPushButton(QStringLiteral("退出终端"));
    btn_exit_->setObjectName(QStringLiteral("danger"));
    btn_arrange_ = new QPushButton(QStringLiteral("▦ 排列窗口 ▾"));
    btn_arrange_->setObjectName(QStringLiteral("primary"));
    for (QPushButton* b : {btn_refresh_, btn_exit_, btn_arrange_}) {
        b->setMinimumHeight(30);
        set_font(b, 11, false);
    }
    row->addWidget(btn_refresh_);
    row->addStretch();
    row->addWidget(btn_exit_);
    row->addWidget(btn_arrange_);
}

}  // namespace krv
