#include "krv_manager/left_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "krv_core/console/terminal_jobs.h"
#include "krv_manager/command_bars.h"
#include "krv_manager/count_box.h"
#include "krv_manager/theme.h"
#include "krv_manager/widgets.h"

namespace krv {

LeftPanel::LeftPanel(QTreeWidget* tree, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("left"));
    setMinimumWidth(330);
    setMaximumWidth(360);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);

    title_group_ = new QWidget;
    title_group_->setFixedHeight(70);
    QHBoxLayout* title_row = hbox_row(8);
    title_group_->setLayout(title_row);
    auto* title = new QLabel(
        QStringLiteral("<div style=\"font-size:21px; font-weight:bold; color:%1;\">"
                       "Korvel MT5 多开管理器</div>"
                       "<div style=\"font-size:12px; color:%2;\">一台电脑 · 多账户 · 一键群控</div>")
            .arg(FG, FG2));
    title->setTextFormat(Qt::RichText);
    title_row->addWidget(title, 0, Qt::AlignVCenter);
    title_row->addStretch();
    v->addWidget(title_group_, 0, Qt::AlignTop);

    group_bar_ = new GroupBar;
    v->addWidget(group_bar_);

    QHBoxLayout* list_row = hbox_row(6);
    list_row->addWidget(new QLabel(QStringLiteral("账户列表")));
    btn_start_ = new QPushButton(QStringLiteral("一键启动"));
    btn_start_->setFixedHeight(26);
    btn_start_->setStyleSheet(raised_style(START_LOOK));
    list_row->addWidget(btn_start_);
    list_row->addStretch();
    v->addLayout(list_row);

    v->addWidget(tree, 1);

    QHBoxLayout* count_row = hbox_row(0);
    lbl_count_ = new QLabel(QStringLiteral("账户 0 个 | 在线 0"));
    lbl_count_->setObjectName(QStringLiteral("sub"));
    lbl_count_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    count_row->addWidget(lbl_count_);
    count_row->addStretch();
    v->addLayout(count_row);

    QHBoxLayout* create_row = hbox_row(6);
    sp_num_ = new CountBox(CREATE_MIN, CREATE_MAX);
    sp_num_->setFixedSize(64, 32);
    sp_num_->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    sp_num_->setAlignment(Qt::AlignCenter);
    if (auto* edit = sp_num_->findChild<QLineEdit*>()) {
        edit->setAlignment(Qt::AlignCenter);
        QFont f = edit->font();
        f.setPixelSize(14);
        f.setBold(true);
        edit->setFont(f);
    }
    btn_create_ = new QPushButton(QStringLiteral("创建 N 个终端"));
    btn_create_->setObjectName(QStringLiteral("primary"));
    btn_create_->setFixedHeight(32);
    btn_load_ = new QPushButton(QStringLiteral("加载账户"));
    btn_load_->setFixedHeight(32);
    btn_load_->setStyleSheet(raised_style(LOAD_LOOK));
    create_row->addWidget(sp_num_);
    create_row->addWidget(btn_create_, 1);
    create_row->addWidget(btn_load_, 1);
    v->addLayout(create_row);
}

}  // namespace krv
