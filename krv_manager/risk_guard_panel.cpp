#include "krv_manager/risk_guard_panel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include "krv_core/expert/global_risk.h"
#include "krv_core/text/numbers.h"
#include "krv_manager/icon.h"
#include "krv_manager/main_window.h"
#include "krv_manager/prompt.h"
#include "krv_manager/theme.h"
#include "krv_manager/top_bar.h"

namespace krv {

namespace {

constexpr char PANEL_STYLE[] = "QDialog{background:#11161f;} QLabel{color:#e8eef7;}";
constexpr char INPUT_STYLE[] =
    "background:#1a2230;color:#e8eef7;border:1px solid %1;border-radius:4px;padding:4px;font-size:15px;"
    "font-weight:bold;";
constexpr char INPUT_BORDER[] = "#2a3648";
constexpr char HINT_STYLE[] = "color:#93a1b5;font-size:12px;";
constexpr char FIGURE_STYLE[] = "font-size:14px;font-weight:bold;";
constexpr char WARN_COLOUR[] = "#f0a13a";

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

QString money(double v) {
    return q(text::format_money(v, text::Sign::negative_only));
}

// A limit as the field shows it: empty when off.
QString limit_text(double v) {
    return v > 0 ? QString::number(v, 'g', 15) : QString();
}

QLabel* hint(const QString& text) {
    auto* lbl = new QLabel(text);
    lbl->setStyleSheet(HINT_STYLE);
    lbl->setWordWrap(true);
    return lbl;
}

QLabel* figure() {
    auto* lbl = new QLabel(QStringLiteral("-"));
    lbl->setStyleSheet(FIGURE_STYLE);
    return lbl;
}

QLineEdit* limit_input(int width) {
    auto* e = new QLineEdit;
    e->setFixedWidth(width);
    e->setAlignment(Qt::AlignCenter);
    e->setStyleSheet(QString(INPUT_STYLE).arg(INPUT_BORDER));
    return e;
}

void mark_valid(QLineEdit* e, bool valid) {
    e->setStyleSheet(QString(INPUT_STYLE).arg(valid ? INPUT_BORDER : RED));
}

QString coloured(const QString& text, const char* colour) {
    return QStringLiteral("<span style=\"color:%1;\">%2</span>").arg(colour, text.toHtmlEscaped());
}

}  // namespace

RiskGuardPanel::RiskGuardPanel(RiskGuardRunner& runner, QWidget* parent) : QDialog(parent), runner_(runner) {
    setWindowTitle(QStringLiteral("整机风控"));
    setWindowIcon(QIcon(krv_pixmap(32)));
    setStyleSheet(PANEL_STYLE);
    resize(460, 460);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 18);
    layout->setSpacing(12);

    // The machine's totals over the live reporters.
    auto* figures = new QGridLayout;
    figures->setHorizontalSpacing(16);
    figures->setVerticalSpacing(8);
    lbl_balance_ = figure();
    lbl_equity_ = figure();
    lbl_float_ = figure();
    lbl_peak_ = figure();
    lbl_drawdown_ = figure();
    lbl_online_ = figure();
    const std::pair<const char*, QLabel*> cells[] = {
        {"余额合计：", lbl_balance_}, {"净值合计：", lbl_equity_}, {"浮动盈亏：", lbl_float_},
        {"峰值净值：", lbl_peak_},    {"回撤：", lbl_drawdown_},   {"在线报告：", lbl_online_},
    };
    int i = 0;
    for (const auto& [name, value] : cells) {
        figures->addWidget(new QLabel(QString::fromUtf8(name)), i / 2, (i % 2) * 2);
        figures->addWidget(value, i / 2, (i % 2) * 2 + 1);
        ++i;
    }
    layout->addLayout(figures);

    lbl_state_ = new QLabel;
    lbl_state_->setWordWrap(true);
    lbl_state_->setTextFormat(Qt::RichText);
    layout->addWidget(lbl_state_);

    // The limits.
    auto* limits = new QGridLayout;
    limits->setHorizontalSpacing(6);
    limits->setVerticalSpacing(8);
    e_loss_ = limit_input(110);
    e_drawdown_ = limit_input(64);
    e_magic_ = limit_input(110);
    limits->addWidget(new QLabel(QStringLiteral("浮亏下限：")), 0, 0);
    limits->addWidget(e_loss_, 0, 1);
    limits->addWidget(hint(QStringLiteral("整机浮动盈亏达到负此金额即触发；空或 0 不启用")), 0, 2);
    limits->addWidget(new QLabel(QStringLiteral("回撤限额：")), 1, 0);
    limits->addWidget(e_drawdown_, 1, 1);
    limits->addWidget(hint(QStringLiteral("%：净值合计自峰值回撤超过此百分比即触发；空或 0 不启用")), 1, 2);
    limits->addWidget(new QLabel(QStringLiteral("平仓魔术号：")), 2, 0);
    limits->addWidget(e_magic_, 2, 1);
    limits->addWidget(hint(QStringLiteral("触发时平掉此魔术号的持仓；空则只关闭自动交易")), 2, 2);
    limits->setColumnStretch(2, 1);
    layout->addLayout(limits);

    cb_armed_ = new QCheckBox(QStringLiteral("启用整机风控"));
    cb_armed_->setStyleSheet(QStringLiteral("color:%1;font-size:14px;font-weight:bold;").arg(FG));
    layout->addWidget(cb_armed_);
    layout->addWidget(hint(QStringLiteral(
        "启用后，任一限额越限时：对所有在线终端关闭自动交易（并平掉上面的魔术号），「全局风控」按钮报警，"
        "记入程序目录下的 krv_guard_log.txt，然后自动停用。启用期间不能修改限额。")));

    lbl_problem_ = new QLabel;
    lbl_problem_->setWordWrap(true);
    lbl_problem_->setStyleSheet(QStringLiteral("color:%1;font-size:12px;").arg(RED));
    layout->addWidget(lbl_problem_);

    layout->addStretch();
    auto* buttons = new QHBoxLayout;
    btn_reset_peak_ = new QPushButton(QStringLiteral("峰值重置为当前净值"));
    btn_reset_peak_->setObjectName(QStringLiteral("ghost"));
    btn_reset_peak_->setMinimumHeight(32);
    btn_close_ = new QPushButton(QStringLiteral("关闭"));
    btn_close_->setObjectName(QStringLiteral("ghost"));
    btn_close_->setMinimumHeight(32);
    buttons->addWidget(btn_reset_peak_);
    buttons->addStretch();
    buttons->addWidget(btn_close_);
    layout->addLayout(buttons);

    show_settings();
    tell(q(runner_.guard().load_problem()));

    for (QLineEdit* e : {e_loss_, e_drawdown_, e_magic_})
        connect(e, &QLineEdit::textChanged, this, [this] { field_edited(); });
    connect(cb_armed_, &QCheckBox::toggled, this, &RiskGuardPanel::armed_toggled);
    connect(btn_reset_peak_, &QPushButton::clicked, this, &RiskGuardPanel::reset_peak);
    connect(btn_close_, &QPushButton::clicked, this, &QDialog::accept);
    connect(&runner_, &RiskGuardRunner::checked, this, &RiskGuardPanel::show_check);
}

void RiskGuardPanel::show_settings() {
    const RiskGuardSettings& s = runner_.guard().settings();
    {
        const QSignalBlocker b1(e_loss_), b2(e_drawdown_), b3(e_magic_), b4(cb_armed_);
        // A field whose text is not valid is left as the user typed it (it was not
        // saved); a valid one follows the settings.
        const auto loss = parse_loss_field(e_loss_->text().toStdString());
        if (loss && *loss != s.max_float_loss)
            e_loss_->setText(limit_text(s.max_float_loss));
        const auto drawdown = parse_drawdown_field(e_drawdown_->text().toStdString());
        if (drawdown && *drawdown != s.max_drawdown_pct)
            e_drawdown_->setText(limit_text(s.max_drawdown_pct));
        const MagicField magic = parse_magic_field(e_magic_->text().toStdString());
        if (magic.valid && magic.magic != s.close_magic)
            e_magic_->setText(s.close_magic ? QString::number(*s.close_magic) : QString());
        cb_armed_->setChecked(s.armed);
    }
    mark_valid(e_loss_, parse_loss_field(e_loss_->text().toStdString()).has_value());
    mark_valid(e_drawdown_, parse_drawdown_field(e_drawdown_->text().toStdString()).has_value());
    mark_valid(e_magic_, parse_magic_field(e_magic_->text().toStdString()).valid);
    for (QLineEdit* e : {e_loss_, e_drawdown_, e_magic_})
        e->setReadOnly(s.armed);
}

void RiskGuardPanel::show_check(const RiskGuardCheck& c) {
    last_ = c;
    const GlobalRiskSummary& s = c.summary;
    lbl_balance_->setText(money(s.total_balance));
    lbl_equity_->setText(money(s.total_equity));
    lbl_float_->setText(q(text::format_money(s.total_float_pl, text::Sign::always)));
    lbl_float_->setStyleSheet(
        QStringLiteral("%1color:%2;").arg(FIGURE_STYLE, s.total_float_pl < 0 ? RED : FG));
    lbl_peak_->setText(money(s.peak));
    lbl_drawdown_->setText(q(text::format_fixed2(s.current_drawdown * 100)) + QStringLiteral("%"));
    lbl_online_->setText(QString::number(s.online_count));
    if (!c.problem.empty())
        tell(q(c.problem));
    show_state();
}

void RiskGuardPanel::show_state() {
    if (!last_)
        return;
    const RiskGuardCheck& c = *last_;
    const RiskGuardSettings& st = runner_.guard().settings();
    QString state;
    if (st.max_float_loss <= 0 && st.max_drawdown_pct <= 0) {
        state = coloured(QStringLiteral("未设置限额"), FG2);
    } else if (st.armed && c.held) {
        state = coloured(
            QStringLiteral("已越限（") + q(c.reason) + QStringLiteral("），但没有在线的报告终端，暂不执行"),
            RED);
    } else if (st.armed) {
        state = coloured(QStringLiteral("已启用，监控中"), GREEN);
    } else if (c.fired) {
        state = coloured(QStringLiteral("已触发并自动停用：") + q(c.reason), RED);
    } else if (c.crossed) {
        state = coloured(QStringLiteral("未启用；当前已越限：") + q(c.reason), WARN_COLOUR);
    } else {
        state = coloured(QStringLiteral("未启用"), FG2);
    }
    if (st.max_drawdown_pct > 0 && !c.silent.empty())
        state += QStringLiteral("<br>") + coloured(q(silent_text(c.silent)), WARN_COLOUR);
    lbl_state_->setText(state);
    show_settings();
}

void RiskGuardPanel::tell(const QString& problem) {
    lbl_problem_->setText(problem);
    lbl_problem_->setVisible(!problem.isEmpty());
}

void RiskGuardPanel::field_edited() {
    RiskGuard& guard = runner_.guard();
    if (guard.settings().armed)
        return;  // read-only while armed; a change can only come from a program
    const auto loss = parse_loss_field(e_loss_->text().toStdString());
    const auto drawdown = parse_drawdown_field(e_drawdown_->text().toStdString());
    const MagicField magic = parse_magic_field(e_magic_->text().toStdString());
    mark_valid(e_loss_, loss.has_value());
    mark_valid(e_drawdown_, drawdown.has_value());
    mark_valid(e_magic_, magic.valid);
    if (!loss || !drawdown || !magic.valid) {
        tell(QStringLiteral(
            "输入无效（红框），未保存：浮亏下限为金额，回撤限额为 0 到 100，魔术号为非负整数。"));
        return;
    }
    RiskGuardSettings s = guard.settings();
    s.max_float_loss = *loss;
    s.max_drawdown_pct = *drawdown;
    s.close_magic = magic.magic;
    if (s == guard.settings()) {
        tell({});
        return;
    }
    const os::Status saved = guard.update(s);
    tell(saved ? QString() : QStringLiteral("设置未能保存：") + q(saved.message));
    // Disarmed, so the check only judges the new limits for the display.
    static_cast<void>(runner_.run_check());
}

void RiskGuardPanel::armed_toggled(bool on) {
    RiskGuard& guard = runner_.guard();
    RiskGuardSettings s = guard.settings();
    if (on) {
        if (s.max_float_loss <= 0 && s.max_drawdown_pct <= 0) {
            Prompt::instance().warning(this, QStringLiteral("整机风控"),
                                       QStringLiteral("请先设置浮亏下限或回撤限额。"));
            show_settings();
            return;
        }
        QString text = QStringLiteral("启用整机风控？\n\n任一限额越限时，将对所有在线终端关闭自动交易");
        text += s.close_magic ? QStringLiteral("并平掉魔术号 %1 的全部持仓").arg(*s.close_magic)
                              : QStringLiteral("（不平仓）");
        text += QStringLiteral("，然后自动停用。");
        if (last_ && last_->crossed && !last_->fired)
            text += QStringLiteral("\n\n当前已越限（") + q(last_->reason) +
                    QStringLiteral("），启用后的下一次检查（5 秒内）就会执行。");
        if (!Prompt::instance().question(this, QStringLiteral("整机风控"), text)) {
            show_settings();
            return;
        }
    }
    s.armed = on;
    const os::Status saved = guard.update(s);
    tell(saved ? QString() : QStringLiteral("设置未能保存（本次运行仍然有效）：") + q(saved.message));
    show_state();
}

void RiskGuardPanel::reset_peak() {
    if (!last_ || last_->summary.online_count == 0) {
        Prompt::instance().warning(this, QStringLiteral("整机风控"),
                                   QStringLiteral("没有在线的报告终端，峰值不能重置。"));
        return;
    }
    const double equity = last_->summary.total_equity;
    if (!Prompt::instance().question(
            this, QStringLiteral("整机风控"),
            QStringLiteral("把峰值从 %1 重置为当前净值合计 %2？\n回撤将从这里重新计算。")
                .arg(money(last_->summary.peak), money(equity))))
        return;
    const os::Status saved = set_global_peak(equity);
    if (!saved) {
        tell(QStringLiteral("峰值未能保存：") + q(saved.message));
        return;
    }
    tell({});
    static_cast<void>(runner_.run_check());
}

RiskGuardRunner::RiskGuardRunner(MainWindow& win) : QObject(&win), win_(win), guard_(win.model().events()) {
    timer_ = new QTimer(this);
    timer_->setInterval(RISK_GUARD_CHECK_MS);
    connect(timer_, &QTimer::timeout, this, [this] { static_cast<void>(run_check()); });
}

void RiskGuardRunner::start() {
    timer_->start();
    if (!guard_.load_problem().empty())
        win_.show_status(q(guard_.load_problem()), RISK_GUARD_STATUS_MS);
}

std::unique_ptr<RiskGuardPanel> RiskGuardRunner::make_panel() {
    auto panel = std::make_unique<RiskGuardPanel>(*this, &win_);
    panel->show_check(run_check());
    return panel;
}

void RiskGuardRunner::show_panel() {
    const std::unique_ptr<RiskGuardPanel> panel = make_panel();
    panel->exec();
}

RiskGuardCheck RiskGuardRunner::run_check() {
    const ConsoleModel& model = win_.model();
    RiskGuardCheck c = guard_.check(model.config(), model.now());
    tell_silent(c);
    emit checked(c);
    if (c.fired)
        fired(c);
    else if (!c.receipt.empty())
        win_.show_status(q(c.receipt), RISK_GUARD_STATUS_MS);
    return c;
}

void RiskGuardRunner::tell_silent(const RiskGuardCheck& c) {
    // Only an armed guard's blind spot matters; it is told once per change.
    const std::vector<int> silent = guard_.settings().armed ? c.silent : std::vector<int>{};
    if (silent == told_silent_)
        return;
    const bool was_blind = !told_silent_.empty();
    told_silent_ = silent;
    QPushButton* btn = win_.top_bar().btn_risk();
    if (silent.empty()) {
        btn->setToolTip(QString());
        if (was_blind)
            win_.show_status(QStringLiteral("整机风控：各终端的报告已恢复，回撤重新判定"),
                             RISK_GUARD_STATUS_MS);
        return;
    }
    const QString text = QStringLiteral("整机风控") + QStringLiteral("：") + q(silent_text(silent));
    btn->setToolTip(text);
    win_.show_status(text, RISK_GUARD_STATUS_MS);
}

void RiskGuardRunner::fired(const RiskGuardCheck& c) {
    if (alarm_hook_)
        alarm_hook_();
    win_.show_status(QStringLiteral("整机风控已触发：") + q(c.reason), RISK_GUARD_STATUS_MS);
    QString text = q(c.report);
    if (!c.problem.empty())
        text += QStringLiteral("\n\n") + q(c.problem);
    // The box does not wait: the guard's next checks and the receipt of this firing go
    // on behind it.
    Prompt::instance().notify(&win_, QMessageBox::Warning, QStringLiteral("整机风控已触发"), text);
}

}  // namespace krv
