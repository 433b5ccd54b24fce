// The window's construction: the layout of the panels, the wiring of every control to
// the class of its concern, the timers and the start-up work that runs before the
// window is first shown.

#include "krv_manager/main_window.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "krv_core/console/sync.h"
#include "krv_manager/alert_center.h"
#include "krv_manager/close_during_work.h"
#include "krv_manager/command_bars.h"
#include "krv_manager/icon.h"
#include "krv_manager/left_panel.h"
#include "krv_manager/risk_guard_panel.h"
#include "krv_manager/stat_box.h"
#include "krv_manager/theme.h"
#include "krv_manager/top_bar.h"
#include "krv_manager/unattended_runner.h"
#include "krv_manager/widgets.h"

namespace krv {

QSize initial_size(const QSize& available) {
    return {static_cast<int>(available.width() * 0.67), static_cast<int>(available.height() * 0.7)};
}

MainWindow::MainWindow(Clock clock, ConsoleModel::ClientFactory make_client, QWidget* parent)
    : QMainWindow(parent),
      model_(std::move(clock), std::move(make_client)),
      group_commands_(*this),
      account_actions_(*this),
      notice_board_(this, notice_url()),
      watchdog_(*this) {
    setWindowTitle(qs(APP_NAME));
    setWindowIcon(QIcon(krv_pixmap(48)));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        resize(initial_size(screen->availableGeometry().size()));
    setStyleSheet(theme().style);
    close_during_work_ = new CloseDuringWork(*this);
    build();
    wire();

    refresh_timer_ = new QTimer(this);
    connect(refresh_timer_, &QTimer::timeout, this, &MainWindow::refresh);
    refresh_timer_->start(REFRESH_MS);
    follow_up_timer_ = new QTimer(this);
    follow_up_timer_->setSingleShot(true);
    follow_up_timer_->setInterval(FOLLOW_UP_MS);
    connect(follow_up_timer_, &QTimer::timeout, this, &MainWindow::follow_up);
    risk_alarm_->start();

    sync_terminals();
    // Without an installed terminal, or when its folder refuses the file, the console
    // simply runs without the expert there.
    const Result placed = place_installed_expert();
    static_cast<void>(placed);
    refresh();
    // After the first refresh, so that a settings file it cannot read is the last word
    // in the status bar.
    risk_guard_->start();
    alerts_->start();
}

MainWindow::~MainWindow() = default;

void MainWindow::closeEvent(QCloseEvent* event) {
    if (close_during_work_->allow_close())
        QMainWindow::closeEvent(event);
    else
        event->ignore();
}

void MainWindow::build() {
    auto* root = new QWidget(this);
    root->setObjectName(QStringLiteral("root"));
    setCentralWidget(root);
    auto* layout = new QHBoxLayout(root);
    layout->setContentsMargins(14, 20, 14, 8);
    layout->setSpacing(12);
    left_ = new LeftPanel(views_.build_tree());
    layout->addWidget(left_, 0);
    layout->addWidget(build_right(), 1);

    status_ = new QStatusBar(this);
    setStatusBar(status_);
    lbl_note_ = new QLabel(
        QStringLiteral("备注：此软件免费，但盈亏及交易需适配KorvelEA量化软件，方可手机、服务器等四端云控。"));
    lbl_note_->setStyleSheet(QStringLiteral("color: %1; font-size: 11px; padding-right: 8px;").arg(FG2));
    status_->addPermanentWidget(lbl_note_);

    risk_alarm_ = std::make_unique<RiskAlarm>(*this);
    // The whole-machine risk guard opens from the alarm's settings panel and, when it
    // fires, raises the same alarm.
    risk_guard_ = new RiskGuardRunner(*this);
    risk_guard_->set_alarm_hook([this] { risk_alarm_->raise_guard_alarm(); });
    risk_alarm_->set_guard_opener([this] { risk_guard_->show_panel(); });
    // After the watchdog, so that its look at a refresh comes first.
    unattended_ = new UnattendedRunner(*this);
    // The alert channels open from the same panel; they hear of every event the
    // console records.
    alerts_ = new AlertCenter(*this);
    risk_alarm_->set_alerts_opener([this] { alerts_->show_panel(); });
}

QWidget* MainWindow::build_right() {
    auto* right = new QWidget(centralWidget());
    right->setObjectName(QStringLiteral("right"));
    auto* v = new QVBoxLayout(right);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);

    top_bar_ = new TopBar(centralWidget());
    v->addWidget(top_bar_);
    // One empty text line between the top bar and the cards, in the support label's font.
    QLabel* support = top_bar_->lbl_time();
    support->ensurePolished();
    v->addSpacing(QFontMetrics(support->font()).height());

    statbox_ = new StatBox;
    statbox_->setFixedHeight(64);
    v->addWidget(statbox_, 0, Qt::AlignTop);
    v->addSpacing(18);
    mgmt_bar_ = new ManagementBar;
    v->addWidget(mgmt_bar_);

    v->addWidget(views_.build_mgmt(), 1);
    views_.restore_headers(model_.take_stored_layouts());
    return right;
}

void MainWindow::wire() {
    // Group commands: the big buttons, the management bar, start, exit and arrange.
    connect(left_->group_bar(), &GroupBar::command, &group_commands_, &GroupCommands::group_cmd);
    connect(mgmt_bar_, &ManagementBar::command, &group_commands_, &GroupCommands::group_cmd);
    connect(left_->btn_start(), &QPushButton::clicked, &group_commands_, &GroupCommands::start_selected);
    connect(mgmt_bar_->btn_exit(), &QPushButton::clicked, &group_commands_, &GroupCommands::exit_selected);
    connect(mgmt_bar_->btn_arrange(), &QPushButton::clicked, &group_commands_,
            &GroupCommands::pop_arrange_menu);

    // Account actions: the table's row buttons, the tree, terminal creation.
    connect(&views_, &AccountViews::account_action, &account_actions_, &AccountActions::act_account);
    connect(&views_, &AccountViews::detail_requested, &account_actions_, &AccountActions::detail_dialog);
    connect(views_.tree(), &QTreeWidget::itemDoubleClicked, &account_actions_,
            &AccountActions::on_doubleclick);
    connect(views_.tree(), &QTreeWidget::customContextMenuRequested, &account_actions_,
            &AccountActions::on_tree_context);
    connect(left_->btn_create(), &QPushButton::clicked, &account_actions_, &AccountActions::create_terminals);

    // The window's own: reload, refresh, the counter and the header layouts.
    connect(left_->btn_load(), &QPushButton::clicked, this, &MainWindow::load_terminals);
    connect(mgmt_bar_->btn_refresh(), &QPushButton::clicked, this, &MainWindow::refresh);
    connect(&views_, &AccountViews::checks_changed, this, &MainWindow::update_count);
    connect(&views_, &AccountViews::headers_changed, this, &MainWindow::save_headers);

    connect(top_bar_->btn_notice(), &QPushButton::clicked, &notice_board_, &NoticeBoard::show_notice);
    connect(top_bar_->btn_unattended(), &QPushButton::clicked, unattended_, &UnattendedRunner::show_panel);
}

}  // namespace krv
