#include "krv_manager/detail_dialog.h"

#include <string>

#include <QGridLayout>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "krv_core/console/detail_texts.h"
#include "krv_core/expert/command_channel.h"
#include "krv_core/os/io_error.h"
#include "krv_manager/icon.h"
#include "krv_manager/param_dialog.h"
#include "krv_manager/theme.h"
#include "krv_manager/widgets.h"

namespace krv {

namespace {

// The property that ties a value label of the grid to its name.
constexpr char FIELD_NAME[] = "krv_field";

struct CommandButton {
    int row;
    int column;
    const char* text;
    const char* object_name;
    std::string_view cmd;  // empty: the parameter dialog
};

constexpr CommandButton COMMAND_BUTTONS[] = {
    {0, 0, "平多", "primary", CMD_CLOSE_LONG}, {0, 1, "平空", "orange", CMD_CLOSE_SHORT},
    {0, 2, "平马丁", "gold", CMD_CLOSE_MART},  {1, 0, "暂停", "orange", CMD_PAUSE},
    {1, 1, "恢复", "green", CMD_RESUME},       {1, 2, "改参数", "primary", {}},
};

QGroupBox* status_box(const DetailGrid& grid) {
    auto* box = new QGroupBox(QStringLiteral("实时状态"));
    auto* layout = new QGridLayout(box);
    layout->setSpacing(10);
    const QString name_style = QStringLiteral("color: %1; font-size: 13px;").arg(FG2);
    const QString value_style = QStringLiteral("color: %1; font-size: 13px; font-weight: bold;").arg(FG);
    for (std::size_t r = 0; r < grid.size(); ++r) {
        for (std::size_t c = 0; c < grid[r].size(); ++c) {
            const DetailField& f = grid[r][c];
            auto* name = new QLabel(qs(f.name));
            name->setStyleSheet(name_style);
            auto* value = new QLabel(qs(f.value));
            value->setStyleSheet(value_style);
            value->setProperty(FIELD_NAME, qs(f.name));
            const int row = static_cast<int>(r);
            const int column = static_cast<int>(c) * 2;
            layout->addWidget(name, row, column);
            layout->addWidget(value, row, column + 1);
        }
    }
    return box;
}

}  // namespace

DetailDialog::DetailDialog(QWidget* parent, int idx, const Account& acc,
                           const std::optional<AccountStatus>& st, const Config& cfg, bool weekend)
    : QDialog(parent), idx_(idx), cfg_(cfg) {
    setWindowTitle(qs(detail_title(acc, idx)));
    setWindowIcon(QIcon(krv_pixmap(32)));
    setStyleSheet(theme().style);
    resize(370, 230);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 18);
    layout->setSpacing(12);
    layout->addWidget(status_box(detail_grid(acc, st, weekend)));

    auto* buttons = new QGridLayout;
    buttons->setSpacing(8);
    for (const CommandButton& b : COMMAND_BUTTONS) {
        auto* btn = new QPushButton(QString::fromUtf8(b.text));
        btn->setObjectName(QString::fromLatin1(b.object_name));
        btn->setMinimumSize(96, 36);
        if (b.cmd.empty())
            connect(btn, &QPushButton::clicked, this, &DetailDialog::param);
        else
            connect(btn, &QPushButton::clicked, this, [this, cmd = b.cmd] { send(cmd); });
        buttons->addWidget(btn, b.row, b.column);
    }
    layout->addLayout(buttons);

    lbl_ = new QLabel;
    lbl_->setObjectName(QStringLiteral("sub"));
    layout->addWidget(lbl_);
}

void DetailDialog::show_usage(const std::optional<TerminalUsage>& usage, TerminalHealth health, double now) {
    auto* box = new QGroupBox(QStringLiteral("资源占用"));
    auto* grid = new QGridLayout(box);
    grid->setSpacing(10);
    const QString name_style = QStringLiteral("color: %1; font-size: 13px;").arg(FG2);
    const QString value_style = QStringLiteral("color: %1; font-size: 13px; font-weight: bold;").arg(FG);
    int column = 0;
    for (const auto& [name, text] : usage_fields(usage, now)) {
        auto* n = new QLabel(qs(name));
        n->setStyleSheet(name_style);
        auto* v = new QLabel(qs(text));
        v->setStyleSheet(value_style);
        v->setProperty(FIELD_NAME, qs(name));
        grid->addWidget(n, 0, column++);
        grid->addWidget(v, 0, column++);
    }
    if (health != TerminalHealth::ok) {
        auto* warn = new QLabel(QStringLiteral("状态：") + qs(std::string(health_text(health))));
        warn->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; font-weight: bold;")
                                .arg(tone_colour(Tone::loss).name()));
        warn->setProperty(FIELD_NAME, QStringLiteral("状态"));
        grid->addWidget(warn, 1, 0, 1, column);
    }
    // Below the status grid, above the command buttons.
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, box);
    resize(width(), sizeHint().height());
}

bool DetailDialog::write(std::string_view cmd, std::string_view arg) {
    try {
        write_cmd(cfg_, idx_, cmd, arg);
        return true;
    } catch (const IoError& e) {
        // A line the expert will never see must not read as sent.
        lbl_->setText(QStringLiteral("指令写入失败: ") + QString::fromUtf8(e.what()));
        return false;
    }
}

void DetailDialog::send(std::string_view cmd) {
    if (write(cmd, {}))
        lbl_->setText(QStringLiteral("已发送指令: ") + qs(cmd));
}

void DetailDialog::param() {
    ParamDialog dlg(this);
    if (dlg.run() != QDialog::Accepted)
        return;
    if (write(CMD_SET_PARAM, dlg.result_kv()))
        lbl_->setText(QStringLiteral("参数已下发"));
}

QPushButton* DetailDialog::button(const QString& text) const {
    for (QPushButton* btn : findChildren<QPushButton*>()) {
        if (btn->text() == text)
            return btn;
    }
    return nullptr;
}

QString DetailDialog::value(const QString& name) const {
    for (const QLabel* lbl : findChildren<QLabel*>()) {
        if (lbl->property(FIELD_NAME).toString() == name)
            return lbl->text();
    }
    return {};
}

}  // namespace krv
