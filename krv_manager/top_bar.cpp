#include "krv_manager/top_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "krv_manager/theme.h"
#include "krv_manager/widgets.h"

namespace krv {

TopBar::TopBar(QWidget* parent) : QWidget(parent) {
    QHBoxLayout* row = hbox_row(16);
    setLayout(row);
    row->addStretch();

    lbl_time_ = new QLabel(QStringLiteral("技术支持V：") + QString::fromUtf8(SUPPORT_CONTACT));
    lbl_time_->setObjectName(QStringLiteral("sub"));
    lbl_time_->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(FG2));
    row->addWidget(lbl_time_);

    btn_notice_ = new QPushButton(QStringLiteral("观摩"));
    btn_notice_->setFixedHeight(30);
    btn_notice_->setStyleSheet(raised_style(NOTICE_LOOK));
    row->addWidget(btn_notice_);

    btn_unattended_ = new QPushButton(QStringLiteral("无人值守"));
    btn_unattended_->setFixedHeight(30);
    btn_unattended_->setStyleSheet(raised_style(NOTICE_LOOK));
    row->addWidget(btn_unattended_);

    btn_risk_ = new QPushButton(QStringLiteral("全局风控"));
    btn_risk_->setFixedHeight(30);
    btn_risk_->setStyleSheet(raised_style(RISK_LOOK));
    row->addWidget(btn_risk_);
}

}  // namespace krv
