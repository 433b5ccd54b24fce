#include "krv_manager/risk_settings.h"

#include <utility>

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "krv_core/console/loss_alarm.h"
#include "krv_manager/icon.h"
#include "krv_manager/theme.h"
#include "krv_manager/widgets.h"

namespace krv {

RiskSettings::RiskSettings(QWidget* parent, const QString& text, std::function<void()> open_guard,
                           std::function<void()> open_alerts)
    : QDialog(parent), open_guard_(std::move(open_guard)), open_alerts_(std::move(open_alerts)) {
    setWindowTitle(QStringLiteral("浮亏报警设置"));
    setWindowIcon(QIcon(krv_pixmap(32)));
    resize(360, 200);
    setStyleSheet(QStringLiteral("QDialog{background:#11161f;} QLabel{color:#e8eef7;}"));

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(20, 18, 20, 18);
    v->setSpacing(12);

    QHBoxLayout* row = hbox_row(6);
    row->addWidget(new QLabel(QStringLiteral("报警阈值：")));
    risk_pct_ = new QLineEdit(text);
    risk_pct_->setObjectName(QStringLiteral("risk_pct"));
    risk_pct_->setFixedWidth(64);
    risk_pct_->setAlignment(Qt::AlignCenter);
    risk_pct_->setStyleSheet(QStringLiteral(
        "background:#1a2230;color:#e8eef7;border:1px solid #2a3648;border-radius:4px;padding:4px;"
        "font-size:15px;font-weight:bold;"));
    row->addWidget(risk_pct_);
    row->addWidget(new QLabel(QStringLiteral("%")));
    row->addStretch();
    v->addLayout(row);

    lbl_save_error_ = new QLabel;
    lbl_save_error_->setWordWrap(true);
    lbl_save_error_->setStyleSheet(QStringLiteral("color:%1;font-size:12px;").arg(RED));
    v->addWidget(lbl_save_error_);
    lbl_save_error_->hide();

    lbl_hint_ =
        new QLabel(QStringLiteral("任一账号（今日亏损 + 浮亏）合计超过余额的此百分比 "
                                  "→「全局风控」按钮变红闪烁并响铃，点一下该按钮恢复。"));
    lbl_hint_->setWordWrap(true);
    lbl_hint_->setStyleSheet(QStringLiteral("color:#93a1b5;font-size:12px;"));
    v->addWidget(lbl_hint_);

    btn_guard_ = new QPushButton(QStringLiteral("整机风控…"));
    btn_guard_->setObjectName(QStringLiteral("primary"));
    btn_guard_->setMinimumHeight(32);
    connect(btn_guard_, &QPushButton::clicked, this, [this] {
        if (open_guard_)
            open_guard_();
    });
    v->addWidget(btn_guard_);
    if (!open_guard_)
        btn_guard_->hide();

    btn_alerts_ = new QPushButton(QStringLiteral("消息提醒…"));
    btn_alerts_->setObjectName(QStringLiteral("ghost"));
    btn_alerts_->setMinimumHeight(32);
    connect(btn_alerts_, &QPushButton::clicked, this, [this] {
        if (open_alerts_)
            open_alerts_();
    });
    v->addWidget(btn_alerts_);
    if (!open_alerts_)
        btn_alerts_->hide();

    v->addStretch();
    btn_close_ = new QPushButton(QStringLiteral("关闭"));
    btn_close_->setObjectName(QStringLiteral("ghost"));
    btn_close_->setMinimumHeight(32);
    connect(btn_close_, &QPushButton::clicked, this, &QDialog::close);
    v->addWidget(btn_close_);

    // Connected after the first text is set: opening the panel writes nothing.
    connect(risk_pct_, &QLineEdit::textChanged, this, &RiskSettings::save);
}

void RiskSettings::save(const QString& text) {
    const os::Status saved = save_risk_pct(text.toStdString());
    if (saved.ok()) {
        lbl_save_error_->clear();
        lbl_save_error_->hide();
        return;
    }
    lbl_save_error_->setText(QStringLiteral("保存失败: ") + qs(saved.message));
    lbl_save_error_->show();
}

}  // namespace krv
