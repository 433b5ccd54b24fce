#include "krv_manager/alert_panel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "krv_manager/alert_center.h"
#include "krv_manager/icon.h"
#include "krv_manager/prompt.h"
#include "krv_manager/theme.h"
#include "krv_manager/widgets.h"

namespace krv {

namespace {

constexpr char PANEL_STYLE[] =
    "QDialog{background:#11161f;} QLabel{color:#e8eef7;} QCheckBox{color:#e8eef7;}"
    "QListWidget{background:#1a2230;color:#e8eef7;border:1px solid #2a3648;border-radius:4px;}"
    "QLineEdit{background:#1a2230;color:#e8eef7;border:1px solid #2a3648;border-radius:4px;padding:4px;}";
constexpr char HINT_STYLE[] = "color:#93a1b5;font-size:12px;";
constexpr char TITLE[] = "消息提醒";
constexpr AlertChannelKind KINDS[] = {AlertChannelKind::WeCom, AlertChannelKind::DingTalk,
                                      AlertChannelKind::Feishu, AlertChannelKind::Telegram,
                                      AlertChannelKind::Webhook};

QString kept_placeholder(const std::string& kept) {
    return kept.empty() ? QString() : QStringLiteral("已保存（不显示）；重新填写可替换，留空则保持不变");
}

// Where the trader finds what the form asks for, per kind.
QString kind_hint(AlertChannelKind kind) {
    switch (kind) {
        case AlertChannelKind::WeCom:
            return QStringLiteral(
                "企业微信群 → 群设置 → 群机器人 → 添加机器人，复制其 Webhook 地址"
                "（https://qyapi.weixin.qq.com/cgi-bin/webhook/send?key=…）。");
        case AlertChannelKind::DingTalk:
            return QStringLiteral(
                "钉钉群 → 群设置 → 机器人 → 添加机器人 → 自定义，复制 Webhook 地址；"
                "安全设置选「加签」时，把 SEC 开头的密钥填入「加签密钥」。");
        case AlertChannelKind::Feishu:
            return QStringLiteral(
                "飞书群 → 设置 → 群机器人 → 添加机器人 → 自定义机器人，复制 Webhook 地址；"
                "开启「签名校验」时，把密钥填入「签名密钥」。");
        case AlertChannelKind::Telegram:
            return QStringLiteral(
                "在 Telegram 向 @BotFather 创建机器人得到 Bot Token；Chat ID 为接收消息的"
                "用户或群的编号（群为负数），或 @频道名。服务器地址一般不用改。");
        case AlertChannelKind::Webhook:
            return QStringLiteral(
                "每条提醒以 JSON POST 到此地址：event、title、terminal、time、timestamp、"
                "text、action、held_back、message。");
    }
    return {};
}

QString secret_label(AlertChannelKind kind) {
    switch (kind) {
        case AlertChannelKind::DingTalk:
            return QStringLiteral("加签密钥（可选）：");
        case AlertChannelKind::Feishu:
            return QStringLiteral("签名密钥（可选）：");
        case AlertChannelKind::Telegram:
            return QStringLiteral("Bot Token：");
        default:
            return {};
    }
}

// The name, and the kind unless the name already says it.
QString row_text(const AlertChannel& c) {
    QString text = qs(c.name);
    if (c.name.find(channel_kind_text(c.kind)) == std::string::npos)
        text += QStringLiteral("（") + qs(channel_kind_text(c.kind)) + QStringLiteral("）");
    if (!c.enabled)
        text += QStringLiteral(" 已停用");
    return text;
}

// A secret's field: what is typed shows only while the field is being edited.
QLineEdit* secret_input() {
    auto* e = new QLineEdit;
    e->setEchoMode(QLineEdit::PasswordEchoOnEdit);
    return e;
}

}  // namespace

AlertPanel::AlertPanel(AlertCenter& center, QWidget* parent) : QDialog(parent), center_(center) {
    setWindowTitle(QString::fromUtf8(TITLE));
    setWindowIcon(QIcon(krv_pixmap(32)));
    setStyleSheet(PANEL_STYLE);
    resize(760, 560);

    auto* root = new QHBoxLayout(this);
    root->setContentsMargins(18, 16, 18, 16);
    root->setSpacing(14);

    // The channels.
    auto* left = new QVBoxLayout;
    list_ = new QListWidget;
    list_->setMinimumWidth(220);
    left->addWidget(list_, 1);
    cb_new_kind_ = new QComboBox;
    for (const AlertChannelKind k : KINDS)
        cb_new_kind_->addItem(qs(channel_kind_text(k)), static_cast<int>(k));
    left->addWidget(cb_new_kind_);
    QHBoxLayout* add_row = hbox_row(6);
    btn_add_ = new QPushButton(QStringLiteral("新增"));
    btn_add_->setObjectName(QStringLiteral("primary"));
    btn_remove_ = new QPushButton(QStringLiteral("删除"));
    btn_remove_->setObjectName(QStringLiteral("ghost"));
    add_row->addWidget(btn_add_);
    add_row->addWidget(btn_remove_);
    left->addLayout(add_row);
    root->addLayout(left, 0);

    // The chosen channel.
    auto* right = new QVBoxLayout;
    right->setSpacing(10);
    form_ = new QWidget;
    auto* grid = new QGridLayout(form_);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    lbl_kind_ = new QLabel;
    e_name_ = new QLineEdit;
    cb_enabled_ = new QCheckBox(QStringLiteral("启用"));
    lbl_url_ = new QLabel;
    e_url_ = secret_input();
    lbl_secret_ = new QLabel;
    e_secret_ = secret_input();
    btn_clear_secret_ = new QPushButton(QStringLiteral("清除密钥"));
    btn_clear_secret_->setObjectName(QStringLiteral("ghost"));
    lbl_chat_ = new QLabel(QStringLiteral("Chat ID："));
    e_chat_ = new QLineEdit;
    int row = 0;
    grid->addWidget(new QLabel(QStringLiteral("类型：")), row, 0);
    grid->addWidget(lbl_kind_, row, 1);
    grid->addWidget(cb_enabled_, row++, 2);
    grid->addWidget(new QLabel(QStringLiteral("名称：")), row, 0);
    grid->addWidget(e_name_, row++, 1, 1, 2);
    grid->addWidget(lbl_url_, row, 0);
    grid->addWidget(e_url_, row++, 1, 1, 2);
    grid->addWidget(lbl_secret_, row, 0);
    grid->addWidget(e_secret_, row, 1);
    grid->addWidget(btn_clear_secret_, row++, 2);
    grid->addWidget(lbl_chat_, row, 0);
    grid->addWidget(e_chat_, row++, 1, 1, 2);
    grid->setColumnStretch(1, 1);
    right->addWidget(form_);

    lbl_hint_ = new QLabel;
    lbl_hint_->setWordWrap(true);
    lbl_hint_->setStyleSheet(HINT_STYLE);
    right->addWidget(lbl_hint_);

    right->addWidget(new QLabel(QStringLiteral("发送哪些事件：")));
    auto* events = new QGridLayout;
    int i = 0;
    for (const MachineEventKind k : alertable_kinds()) {
        auto* cb = new QCheckBox(qs(machine_event_kind_text(k)));
        cb_events_[k] = cb;
        events->addWidget(cb, i / 3, i % 3);
        ++i;
    }
    right->addLayout(events);

    lbl_problem_ = new QLabel;
    lbl_problem_->setWordWrap(true);
    lbl_problem_->setStyleSheet(QStringLiteral("color:%1;font-size:12px;").arg(RED));
    right->addWidget(lbl_problem_);
    lbl_problem_->hide();

    right->addStretch();
    lbl_answer_ = new QLabel;
    lbl_answer_->setWordWrap(true);
    lbl_answer_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    right->addWidget(lbl_answer_);

    QHBoxLayout* buttons = hbox_row(8);
    btn_test_ = new QPushButton(QStringLiteral("发送测试"));
    btn_test_->setObjectName(QStringLiteral("cyan"));
    btn_save_ = new QPushButton(QStringLiteral("保存"));
    btn_save_->setObjectName(QStringLiteral("primary"));
    btn_close_ = new QPushButton(QStringLiteral("关闭"));
    btn_close_->setObjectName(QStringLiteral("ghost"));
    for (QPushButton* b : {btn_add_, btn_remove_, btn_test_, btn_save_, btn_close_})
        b->setMinimumHeight(30);
    buttons->addWidget(btn_test_);
    buttons->addStretch();
    buttons->addWidget(btn_save_);
    buttons->addWidget(btn_close_);
    right->addLayout(buttons);
    right->addWidget(new QLabel(QStringLiteral(
        "<span style=\"color:#93a1b5;font-size:12px;\">地址中的密钥、签名密钥和 Token 加密保存在程序目录的 "
        "alert_channels.json，保存后不再显示。发送结果记入 krv_guard_log.txt。</span>")));
    root->addLayout(right, 1);

    for (const AlertChannel& c : center_.channels())
        drafts_.push_back({c, c.url, c.secret});
    show_list();
    select(drafts_.empty() ? -1 : 0);
    tell(qs(center_.load_problem()));

    connect(list_, &QListWidget::currentRowChanged, this, [this](int r) {
        if (!showing_ && r != current_)
            select(r);
    });
    connect(btn_add_, &QPushButton::clicked, this, &AlertPanel::add_channel);
    connect(btn_remove_, &QPushButton::clicked, this, &AlertPanel::remove_channel);
    for (QLineEdit* e : {e_name_, e_url_, e_secret_, e_chat_})
        connect(e, &QLineEdit::textChanged, this, &AlertPanel::take_form);
    connect(cb_enabled_, &QCheckBox::toggled, this, &AlertPanel::take_form);
    for (const auto& [kind, cb] : cb_events_)
        connect(cb, &QCheckBox::toggled, this, &AlertPanel::take_form);
    connect(btn_clear_secret_, &QPushButton::clicked, this, [this] {
        if (current_ < 0)
            return;
        drafts_[current_].kept_secret.clear();
        e_secret_->clear();
        show_draft();
        take_form();
    });
    connect(btn_save_, &QPushButton::clicked, this, [this] { static_cast<void>(save()); });
    connect(btn_test_, &QPushButton::clicked, this, &AlertPanel::send_test);
    connect(btn_close_, &QPushButton::clicked, this, &AlertPanel::reject);
}

std::vector<AlertChannel> AlertPanel::channels() const {
    std::vector<AlertChannel> out;
    for (const Draft& d : drafts_)
        out.push_back(d.channel);
    return out;
}

void AlertPanel::show_list() {
    showing_ = true;
    list_->clear();
    for (const Draft& d : drafts_)
        list_->addItem(row_text(d.channel));
    if (current_ >= 0)
        list_->setCurrentRow(current_);
    showing_ = false;
}

void AlertPanel::select(int row) {
    current_ = row >= 0 && row < static_cast<int>(drafts_.size()) ? row : -1;
    showing_ = true;
    list_->setCurrentRow(current_);
    showing_ = false;
    // A new choice starts with empty secret fields: nothing typed for one channel
    // lands in another.
    showing_ = true;
    e_url_->clear();
    e_secret_->clear();
    showing_ = false;
    lbl_answer_->clear();
    show_draft();
}

void AlertPanel::show_draft() {
    const bool any = current_ >= 0;
    form_->setEnabled(any);
    btn_remove_->setEnabled(any);
    btn_test_->setEnabled(any);
    for (const auto& [kind, cb] : cb_events_)
        cb->setEnabled(any);
    if (!any) {
        lbl_hint_->setText(
            QStringLiteral("还没有提醒通道：在左下选择类型后按「新增」。未设置通道时不发送任何提醒。"));
        return;
    }
    showing_ = true;
    const Draft& d = drafts_[current_];
    const AlertChannel& c = d.channel;
    lbl_kind_->setText(qs(channel_kind_text(c.kind)));
    if (e_name_->text() != qs(c.name))
        e_name_->setText(qs(c.name));
    cb_enabled_->setChecked(c.enabled);
    const bool telegram = c.kind == AlertChannelKind::Telegram;
    lbl_url_->setText(telegram ? QStringLiteral("服务器地址：") : QStringLiteral("Webhook 地址："));
    e_url_->setPlaceholderText(telegram && d.kept_url == TELEGRAM_API
                                   ? QStringLiteral("已保存：") + qs(TELEGRAM_API)
                                   : kept_placeholder(d.kept_url));
    const QString secret = secret_label(c.kind);
    lbl_secret_->setText(secret);
    lbl_secret_->setVisible(!secret.isEmpty());
    e_secret_->setVisible(!secret.isEmpty());
    e_secret_->setPlaceholderText(kept_placeholder(d.kept_secret));
    btn_clear_secret_->setVisible(!secret.isEmpty() && !telegram && !d.kept_secret.empty());
    lbl_chat_->setVisible(telegram);
    e_chat_->setVisible(telegram);
    if (e_chat_->text() != qs(c.chat_id))
        e_chat_->setText(qs(c.chat_id));
    for (const auto& [kind, cb] : cb_events_)
        cb->setChecked(c.events.count(kind) != 0);
    lbl_hint_->setText(kind_hint(c.kind));
    showing_ = false;
}

void AlertPanel::take_form() {
    if (showing_ || current_ < 0)
        return;
    Draft& d = drafts_[current_];
    AlertChannel& c = d.channel;
    c.name = e_name_->text().trimmed().toStdString();
    c.enabled = cb_enabled_->isChecked();
    const std::string url = e_url_->text().trimmed().toStdString();
    c.url = url.empty() ? d.kept_url : url;
    const std::string secret = e_secret_->text().trimmed().toStdString();
    c.secret = secret.empty() ? d.kept_secret : secret;
    c.chat_id = e_chat_->text().trimmed().toStdString();
    c.events.clear();
    for (const auto& [kind, cb] : cb_events_)
        if (cb->isChecked())
            c.events.insert(kind);
    dirty_ = true;
    if (QListWidgetItem* item = list_->item(current_))
        item->setText(row_text(c));
}

void AlertPanel::add_channel() {
    const auto kind = static_cast<AlertChannelKind>(cb_new_kind_->currentData().toInt());
    AlertChannel c = new_alert_channel(kind, channels());
    drafts_.push_back({c, c.url, {}});
    dirty_ = true;
    show_list();
    select(static_cast<int>(drafts_.size()) - 1);
    e_name_->setFocus();
}

void AlertPanel::remove_channel() {
    if (current_ < 0)
        return;
    if (!Prompt::instance().question(this, QString::fromUtf8(TITLE),
                                     QStringLiteral("删除提醒通道「") + qs(drafts_[current_].channel.name) +
                                         QStringLiteral("」？按「保存」后生效。")))
        return;
    drafts_.erase(drafts_.begin() + current_);
    dirty_ = true;
    const int next = std::min(current_, static_cast<int>(drafts_.size()) - 1);
    current_ = -1;
    show_list();
    select(next);
}

bool AlertPanel::save() {
    for (std::size_t i = 0; i < drafts_.size(); ++i) {
        const std::string problem = channel_problem(drafts_[i].channel);
        if (!problem.empty() && drafts_[i].channel.enabled) {
            select(static_cast<int>(i));
            tell(QStringLiteral("「") + qs(drafts_[i].channel.name) + QStringLiteral("」未保存：") +
                 qs(problem) + QStringLiteral("（或取消「启用」）"));
            return false;
        }
    }
    const os::Status saved = center_.update(channels());
    if (!saved) {
        tell(QStringLiteral("设置未能保存：") + qs(saved.message));
        return false;
    }
    for (Draft& d : drafts_) {
        d.kept_url = d.channel.url;
        d.kept_secret = d.channel.secret;
    }
    dirty_ = false;
    select(current_);
    tell({});
    lbl_answer_->setText(QStringLiteral("已保存。"));
    return true;
}

void AlertPanel::send_test() {
    if (current_ < 0)
        return;
    const AlertChannel c = drafts_[current_].channel;
    if (const std::string problem = channel_problem(c); !problem.empty()) {
        lbl_answer_->setText(QStringLiteral("无法发送测试：") + qs(problem));
        return;
    }
    btn_test_->setEnabled(false);
    lbl_answer_->setText(QStringLiteral("正在发送测试消息到「") + qs(c.name) + QStringLiteral("」…"));
    QPointer<AlertPanel> self(this);
    center_.sender().send_test(c, [self](const QString& answer) {
        if (!self)
            return;
        self->lbl_answer_->setText(answer);
        self->btn_test_->setEnabled(self->current_ >= 0);
    });
}

void AlertPanel::reject() {
    if (dirty_) {
        const QMessageBox::StandardButton answer = Prompt::instance().ask(
            this, QMessageBox::Question, QString::fromUtf8(TITLE),
            QStringLiteral("消息提醒的修改尚未保存，保存吗？"),
            QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
        if (answer == QMessageBox::Cancel || (answer == QMessageBox::Save && !save()))
            return;
    }
    QDialog::reject();
}

void AlertPanel::tell(const QString& problem) {
    lbl_problem_->setText(problem);
    lbl_problem_->setVisible(!problem.isEmpty());
}

}  // namespace krv
