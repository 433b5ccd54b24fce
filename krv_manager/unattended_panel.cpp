#include "krv_manager/unattended_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include "krv_core/console/event_log.h"
#include "krv_core/console/model.h"
#include "krv_core/console/terminal_usage.h"
#include "krv_core/console/unattended_settings.h"
#include "krv_manager/icon.h"
#include "krv_manager/main_window.h"
#include "krv_manager/theme.h"
#include "krv_manager/unattended_runner.h"
#include "krv_manager/widgets.h"

namespace krv {

namespace {

QTableWidget* plain_table(const QStringList& headers) {
    auto* table = new QTableWidget(0, static_cast<int>(headers.size()));
    table->setHorizontalHeaderLabels(headers);
    table->verticalHeader()->setVisible(false);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

void set_cell(QTableWidget* table, int row, int column, const std::string& text) {
    auto* item = new QTableWidgetItem(qs(text));
    item->setToolTip(item->text());
    table->setItem(row, column, item);
}

std::string terminal_cell(int idx) {
    return idx <= 0 ? std::string("整机") : "MT5-" + std::to_string(idx);
}

QSpinBox* seconds_box(int lowest, int highest, const QString& suffix) {
    auto* box = new QSpinBox;
    box->setRange(lowest, highest);
    box->setSuffix(suffix);
    return box;
}

}  // namespace

UnattendedPanel::UnattendedPanel(MainWindow& window, UnattendedRunner& runner)
    : QDialog(&window), window_(window), runner_(runner) {
    setWindowTitle(QStringLiteral("无人值守"));
    setWindowIcon(QIcon(krv_pixmap(32)));
    setStyleSheet(theme().style);
    resize(720, 480);
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget;
    tabs_->addTab(build_history(), QStringLiteral("事件记录"));
    tabs_->addTab(build_usage(), QStringLiteral("资源占用"));
    tabs_->addTab(build_settings(), QStringLiteral("设置"));
    layout->addWidget(tabs_);
    lbl_message_ = new QLabel;
    lbl_message_->setObjectName(QStringLiteral("sub"));
    layout->addWidget(lbl_message_);
    show_settings(runner_.settings());
}

QWidget* UnattendedPanel::build_history() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("终端：")));
    cb_terminal_ = new QComboBox;
    row->addWidget(cb_terminal_);
    row->addStretch();
    v->addLayout(row);
    history_ = plain_table({QStringLiteral("时间"), QStringLiteral("终端"), QStringLiteral("事件"),
                            QStringLiteral("内容"), QStringLiteral("处理")});
    history_->setColumnWidth(0, 150);
    history_->setColumnWidth(1, 60);
    history_->setColumnWidth(2, 100);
    history_->setColumnWidth(3, 230);
    v->addWidget(history_);
    connect(cb_terminal_, &QComboBox::currentIndexChanged, this, [this] { fill_history(); });
    return page;
}

QWidget* UnattendedPanel::build_usage() {
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    lbl_totals_ = new QLabel;
    v->addWidget(lbl_totals_);
    usage_ = plain_table(
        {QStringLiteral("终端"), QStringLiteral("内存"), QStringLiteral("CPU"), QStringLiteral("运行时长")});
    v->addWidget(usage_);
    return page;
}

QWidget* UnattendedPanel::build_settings() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    cb_frozen_ = new QCheckBox(QStringLiteral("检测无响应（已守护的终端结束后重启）"));
    sp_frozen_ = seconds_box(UNATTENDED_MIN_SECONDS, UNATTENDED_MAX_SECONDS, QStringLiteral(" 秒"));
    form->addRow(cb_frozen_);
    form->addRow(QStringLiteral("窗口无响应超过"), sp_frozen_);
    cb_stale_ = new QCheckBox(QStringLiteral("检测 EA 停止（在线但 EA 状态不再更新）"));
    sp_stale_ = seconds_box(UNATTENDED_MIN_SECONDS, UNATTENDED_MAX_SECONDS, QStringLiteral(" 秒"));
    cb_stale_restart_ = new QCheckBox(QStringLiteral("EA 停止时重启已守护的终端"));
    form->addRow(cb_stale_);
    form->addRow(QStringLiteral("EA 状态超过"), sp_stale_);
    form->addRow(cb_stale_restart_);
    cb_daily_ = new QCheckBox(QStringLiteral("每日定时重启已守护的终端（北京时间）"));
    ed_time_ = new QLineEdit;
    ed_time_->setPlaceholderText(QStringLiteral("06:00"));
    ed_terminals_ = new QLineEdit;
    ed_terminals_->setPlaceholderText(QStringLiteral("留空为全部已守护终端，例如 2, 5, 7"));
    cb_skip_weekend_ = new QCheckBox(QStringLiteral("周末休市时段不定时重启"));
    form->addRow(cb_daily_);
    form->addRow(QStringLiteral("重启时间"), ed_time_);
    form->addRow(QStringLiteral("终端编号"), ed_terminals_);
    form->addRow(cb_skip_weekend_);
    sp_pause_ = seconds_box(UNATTENDED_MIN_SECONDS, UNATTENDED_MAX_SECONDS, QStringLiteral(" 秒"));
    form->addRow(QStringLiteral("两次预防重启间隔"), sp_pause_);
    sp_memory_ = seconds_box(0, UNATTENDED_MAX_MEMORY_MB, QStringLiteral(" MB"));
    sp_memory_->setSpecialValueText(QStringLiteral("不限"));
    form->addRow(QStringLiteral("内存超过则重启"), sp_memory_);
    auto* save = new QPushButton(QStringLiteral("保存设置"));
    save->setObjectName(QStringLiteral("primary"));
    connect(save, &QPushButton::clicked, this, &UnattendedPanel::save_settings);
    form->addRow(save);
    return page;
}

void UnattendedPanel::show_settings(const UnattendedSettings& s) {
    cb_frozen_->setChecked(s.frozen_on);
    sp_frozen_->setValue(s.frozen_after);
    cb_stale_->setChecked(s.stale_on);
    sp_stale_->setValue(s.stale_after);
    cb_stale_restart_->setChecked(s.stale_restart);
    cb_daily_->setChecked(s.daily_on);
    ed_time_->setText(qs(minute_text(s.daily_minute)));
    ed_terminals_->setText(qs(terminal_list_text(s.daily_terminals)));
    cb_skip_weekend_->setChecked(s.daily_skip_weekend);
    sp_pause_->setValue(s.restart_pause);
    sp_memory_->setValue(s.memory_limit_mb);
}

void UnattendedPanel::save_settings() {
    const auto minute = parse_minute_text(ed_time_->text().trimmed().toStdString());
    if (!minute) {
        lbl_message_->setText(QStringLiteral("重启时间应为 时:分，例如 06:00"));
        return;
    }
    const auto terminals = parse_terminal_list(ed_terminals_->text().toStdString());
    if (!terminals) {
        lbl_message_->setText(QStringLiteral("终端编号应为以逗号或空格分隔的正整数"));
        return;
    }
    UnattendedSettings s;
    s.frozen_on = cb_frozen_->isChecked();
    s.frozen_after = sp_frozen_->value();
    s.stale_on = cb_stale_->isChecked();
    s.stale_after = sp_stale_->value();
    s.stale_restart = cb_stale_restart_->isChecked();
    s.daily_on = cb_daily_->isChecked();
    s.daily_minute = *minute;
    s.daily_terminals = *terminals;
    s.daily_skip_weekend = cb_skip_weekend_->isChecked();
    s.restart_pause = sp_pause_->value();
    s.memory_limit_mb = sp_memory_->value();
    const os::Status saved = runner_.update(s);
    lbl_message_->setText(saved ? QStringLiteral("设置已保存")
                                : QStringLiteral("设置已生效，但保存失败：") + qs(saved.message));
}

void UnattendedPanel::fill_terminal_filter() {
    const int wanted = cb_terminal_->currentData().toInt();
    const QSignalBlocker block(cb_terminal_);
    cb_terminal_->clear();
    cb_terminal_->addItem(QStringLiteral("全部终端"), 0);
    for (const Account& row : window_.model().config().accounts)
        cb_terminal_->addItem(qs(terminal_cell(row.term_index)), row.term_index);
    const int at = cb_terminal_->findData(wanted);
    cb_terminal_->setCurrentIndex(at < 0 ? 0 : at);
}

void UnattendedPanel::fill_history() {
    const std::vector<MachineEvent> events =
        window_.model().events().history(cb_terminal_->currentData().toInt());
    history_->setRowCount(static_cast<int>(events.size()));
    for (int r = 0; r < static_cast<int>(events.size()); ++r) {
        const MachineEvent& e = events[static_cast<std::size_t>(r)];
        set_cell(history_, r, 0, beijing_time_text(e.time));
        set_cell(history_, r, 1, terminal_cell(e.terminal));
        set_cell(history_, r, 2, std::string(machine_event_kind_text(e.kind)));
        set_cell(history_, r, 3, e.text);
        set_cell(history_, r, 4, e.action);
    }
}

void UnattendedPanel::show_current() {
    fill_terminal_filter();
    fill_history();
    ConsoleModel& model = window_.model();
    const UsageMap& usage = model.usage();
    lbl_totals_->setText(qs(usage_totals_text(usage)));
    const std::vector<UsageLine> lines = usage_lines(usage, model.now());
    usage_->setRowCount(static_cast<int>(lines.size()));
    for (int r = 0; r < static_cast<int>(lines.size()); ++r) {
        const UsageLine& line = lines[static_cast<std::size_t>(r)];
        set_cell(usage_, r, 0, terminal_cell(line.idx));
        set_cell(usage_, r, 1, line.memory);
        set_cell(usage_, r, 2, line.cpu);
        set_cell(usage_, r, 3, line.uptime);
    }
}

}  // namespace krv
