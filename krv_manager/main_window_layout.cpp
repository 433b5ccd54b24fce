// The window's construction: state, layout, timers and the start-up work that runs
// before the window is first shown.

#include <exception>

#include <QCheckBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "krv_core/expert/placement.h"
#include "krv_core/os/system.h"
#include "krv_manager/main_window.h"
#include "krv_manager/stat_box.h"
#include "krv_manager/theme.h"

namespace krv {

namespace {

// Object names that pick one of the stylesheet's button classes.
constexpr const char* BUTTON_CLASSES[] = {"danger", "gold", "primary", "cyan", "orange"};

// A button with its own raised look: a vertical gradient, white bold text and a
// thicker darker bottom edge.
struct ButtonLook {
    const char* top;
    const char* bottom;
    const char* border;
    const char* edge;
    const char* hover_top;
    const char* hover_bottom;
    int font_px;
    int pad_x;
};

QString _button_look(const ButtonLook& b) {
    return QStringLiteral(
               "QPushButton { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2);"
               " color: white; border: 1px solid %3; border-bottom: 2px solid %4; border-radius: 5px;"
               " padding: 0px %7px; font-size: %8px; font-weight: bold; }"
               "QPushButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %5, stop:1 "
               "%6); }"
               "QPushButton:pressed { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %2, stop:1 "
               "%2);"
               " border-bottom: 1px solid %4; }")
        .arg(b.top, b.bottom, b.border, b.edge, b.hover_top, b.hover_bottom)
        .arg(b.pad_x)
        .arg(b.font_px);
}

constexpr int MGMT_MIN_SECTION = 20;

constexpr ButtonLook START_LOOK = {"#3fba58", "#23893a", "#1c7030", "#185f29", "#4cc668", "#2a9a43", 12, 10};
constexpr ButtonLook LOAD_LOOK = {"#ff6a5f", "#d83a32", "#b52e27", "#9c2721", "#ff7d73", "#e8483f", 14, 10};
constexpr ButtonLook NOTICE_LOOK = {"#f0a13a", "#d9821f", "#b56a15", "#9a5a10", "#f7b04c", "#e8922c", 13, 16};
constexpr ButtonLook RISK_LOOK = {"#ff6a5f", "#d83a32", "#b52e27", "#9c2721", "#ff7d73", "#e8483f", 13, 14};

void _set_font(QWidget* w, int point_size, bool bold, std::optional<double> letter_spacing = std::nullopt) {
    QFont f = w->font();
    f.setPointSize(point_size);
    f.setBold(bold);
    if (letter_spacing)
        f.setLetterSpacing(QFont::AbsoluteSpacing, *letter_spacing);
    w->setFont(f);
}

QHBoxLayout* _row(int spacing) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

}  // namespace

QSize _initial_size(const QSize& available) {
    return {static_cast<int>(available.width() * 0.67), static_cast<int>(available.height() * 0.7)};
}

MainWindow::MainWindow(Clock clock, QWidget* parent) : QMainWindow(parent), _clock(std::move(clock)) {
    setWindowTitle(QString::fromUtf8(APP_NAME.data(), static_cast<qsizetype>(APP_NAME.size())));
    setWindowIcon(QIcon(_krv_pixmap(48)));
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        resize(_initial_size(screen->availableGeometry().size()));
    setStyleSheet(STYLE);
    _build();

    timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &MainWindow::refresh);
    timer->start(REFRESH_MS);
    _risk_timer = new QTimer(this);
    connect(_risk_timer, &QTimer::timeout, this, &MainWindow::_risk_check);
    _risk_timer->start(RISK_CHECK_MS);
    _risk_blink_timer = new QTimer(this);
    connect(_risk_blink_timer, &QTimer::timeout, this, &MainWindow::_risk_blink_btn);
    _risk_blink_timer->start(RISK_BLINK_MS);
    _risk_blink_phase = false;

    _sync_terminals();
    _deploy_ex5_installed();
    refresh();
}

double MainWindow::_now() const {
    return _clock ? _clock() : os::now();
}

void MainWindow::_deploy_ex5_installed() {
    // Without an installed terminal, or when its folder refuses the file, the console
    // simply runs without it there.
    try {
        deploy_ex5_to_installed();
    } catch (const std::exception&) {
    }
}

void MainWindow::_build() {
    auto* root = new QWidget(this);
    root->setObjectName(QStringLiteral("root"));
    setCentralWidget(root);
    auto* layout = new QHBoxLayout(root);
    layout->setContentsMargins(14, 20, 14, 8);
    layout->setSpacing(12);
    layout->addWidget(_build_left(), 0);
    layout->addWidget(_build_right(), 1);

    status = new QStatusBar(this);
    setStatusBar(status);
    lbl_note = new QLabel(
        QStringLiteral("备注：此软件免费，但盈亏及交易需适配KorvelEA量化软件，方可手机、服务器等四端云控。"));
    lbl_note->setStyleSheet(QStringLiteral("color: %1; font-size: 11px; padding-right: 8px;").arg(FG2));
    status->addPermanentWidget(lbl_note);
}

QPushButton* MainWindow::_mk(const QString& text, const QString& cmd, const QString& style) {
    auto* btn = new QPushButton(text);
    for (const char* name : BUTTON_CLASSES) {
        if (style == QLatin1String(name))
            btn->setObjectName(style);
    }
    // The label is the text the button was built with, whatever it shows later.
    connect(btn, &QPushButton::clicked, this, [this, cmd, text] { group_cmd(cmd, text); });
    return btn;
}

QCheckBox* MainWindow::_mk_check_all(QWidget* header, int x, int y) {
    auto* cb = new QCheckBox(header);
    cb->setFixedSize(16, 16);
    cb->setToolTip(QStringLiteral("全选 / 全不选"));
    const QString box = QStringLiteral(
                            "width: 14px; height: 14px; background: white; border: 1px solid %1; "
                            "border-radius: 3px;")
                            .arg(BORDER2);
    cb->setStyleSheet(QStringLiteral("QCheckBox { background: transparent; }"
                                     "QCheckBox::indicator { %1 }"
                                     "QCheckBox::indicator:checked { %1 image: url(%2); }")
                          .arg(box, _CHECK));
    cb->move(x, y);
    cb->raise();
    return cb;
}

QWidget* MainWindow::_build_left() {
    auto* left = new QWidget;
    left->setObjectName(QStringLiteral("left"));
    left->setMinimumWidth(330);
    left->setMaximumWidth(360);
    auto* v = new QVBoxLayout(left);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);

    title_group = new QWidget;
    title_group->setFixedHeight(70);
    QHBoxLayout* title_row = _row(8);
    title_group->setLayout(title_row);
    auto* title = new QLabel(
        QStringLiteral("<div style=\"font-size:21px; font-weight:bold; color:%1;\">"
                       "Korvel MT5 多开管理器</div>"
                       "<div style=\"font-size:12px; color:%2;\">一台电脑 · 多账户 · 一键群控</div>")
            .arg(FG, FG2));
    title->setTextFormat(Qt::RichText);
    title_row->addWidget(title, 0, Qt::AlignVCenter);
    title_row->addStretch();
    v->addWidget(title_group, 0, Qt::AlignTop);

    QHBoxLayout* group_row = _row(6);
    btn_closeall = _mk(QStringLiteral("一键全平"), QStringLiteral("close_all"), QStringLiteral("danger"));
    btn_algo = _mk(QStringLiteral("算法交易:开"), QStringLiteral("algo_toggle"), QStringLiteral("gold"));
    btn_min = _mk(QStringLiteral("最小化"), QStringLiteral("min_cycle"), QStringLiteral("cyan"));
    _set_font(btn_closeall, 12, true, 3.0);
    _set_font(btn_algo, 11, true, 0.0);
    _set_font(btn_min, 12, true, 3.0);
    for (QPushButton* b : {btn_closeall, btn_algo, btn_min}) {
        b->setMinimumHeight(40);
        group_row->addWidget(b, 1);
    }
    v->addLayout(group_row);

    QHBoxLayout* list_row = _row(6);
    list_row->addWidget(new QLabel(QStringLiteral("账户列表")));
    btn_start = new QPushButton(QStringLiteral("一键启动"));
    btn_start->setFixedHeight(26);
    btn_start->setStyleSheet(_button_look(START_LOOK));
    connect(btn_start, &QPushButton::clicked, this, &MainWindow::start_selected);
    list_row->addWidget(btn_start);
    list_row->addStretch();
    v->addLayout(list_row);

    _build_tree();
    v->addWidget(tree, 1);

    QHBoxLayout* count_row = _row(0);
    lbl_count = new QLabel(QStringLiteral("账户 0 个 | 在线 0"));
    lbl_count->setObjectName(QStringLiteral("sub"));
    lbl_count->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    count_row->addWidget(lbl_count);
    count_row->addStretch();
    v->addLayout(count_row);

    QHBoxLayout* create_row = _row(6);
    sp_num = new QSpinBox;
    sp_num->setRange(1, 50);
    sp_num->setValue(1);
    sp_num->setFixedSize(64, 32);
    sp_num->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    sp_num->setAlignment(Qt::AlignCenter);
    if (auto* edit = sp_num->findChild<QLineEdit*>()) {
        edit->setAlignment(Qt::AlignCenter);
        QFont f = edit->font();
        f.setPixelSize(14);
        f.setBold(true);
        edit->setFont(f);
    }
    btn_create = new QPushButton(QStringLiteral("创建 N 个终端"));
    btn_create->setObjectName(QStringLiteral("primary"));
    btn_create->setFixedHeight(32);
    connect(btn_create, &QPushButton::clicked, this, &MainWindow::create_terminals);
    btn_load = new QPushButton(QStringLiteral("加载账户"));
    btn_load->setFixedHeight(32);
    btn_load->setStyleSheet(_button_look(LOAD_LOOK));
    connect(btn_load, &QPushButton::clicked, this, &MainWindow::load_terminals);
    create_row->addWidget(sp_num);
    create_row->addWidget(btn_create, 1);
    create_row->addWidget(btn_load, 1);
    v->addLayout(create_row);
    return left;
}

void MainWindow::_build_tree() {
    tree = new QTreeWidget;
    tree->setStyleSheet(
        QStringLiteral("QTreeWidget { background: %1; border: 1px solid %2; border-radius: 5px; }")
            .arg(BG2, BORDER2));
    tree->setColumnCount(6);
    tree->setHeaderLabels({QString(), QStringLiteral("终端"), QStringLiteral("账号"), QStringLiteral("EA"),
                           QStringLiteral("在线"), QStringLiteral("服务器")});
    for (int c = 0; c < tree->columnCount(); ++c)
        tree->headerItem()->setTextAlignment(c, Qt::AlignCenter);
    tree->setRootIsDecorated(false);
    tree->setIndentation(0);
    tree->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    tree->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    tree->setContextMenuPolicy(Qt::CustomContextMenu);

    QHeaderView* header = tree->header();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    header->setSectionsMovable(true);
    header->setStretchLastSection(true);
    header->setMinimumHeight(26);
    const int widths[] = {30, 34, 66, 58, 52, 72};
    for (int c = 0; c < 6; ++c)
        tree->setColumnWidth(c, widths[c]);

    connect(tree, &QTreeWidget::itemDoubleClicked, this, &MainWindow::_on_doubleclick);
    connect(tree, &QTreeWidget::itemChanged, this, &MainWindow::_on_item_checked);
    connect(header, &QHeaderView::sectionResized, this, &MainWindow::_save_headers);
    connect(header, &QHeaderView::sectionMoved, this, &MainWindow::_save_headers);
    connect(tree, &QTreeWidget::customContextMenuRequested, this, &MainWindow::_on_tree_context);

    cb_all = _mk_check_all(header, 6, 5);
    connect(cb_all, &QCheckBox::stateChanged, this, &MainWindow::_toggle_all);
}

QWidget* MainWindow::_build_right() {
    auto* right = new QWidget(centralWidget());
    right->setObjectName(QStringLiteral("right"));
    auto* v = new QVBoxLayout(right);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(6);

    v->addWidget(_build_top_bar());
    // One empty text line between the top bar and the cards, in the support label's font.
    lbl_time->ensurePolished();
    v->addSpacing(QFontMetrics(lbl_time->font()).height());

    statbox = new StatBox;
    statbox->setFixedHeight(64);
    v->addWidget(statbox, 0, Qt::AlignTop);
    v->addSpacing(18);
    v->addWidget(_build_mgmt_bar());

    _build_mgmt();
    v->addWidget(mgmt, 1);
    _restore_headers();
    return right;
}

QWidget* MainWindow::_build_top_bar() {
    auto* bar = new QWidget(centralWidget());
    QHBoxLayout* row = _row(16);
    bar->setLayout(row);
    row->addStretch();

    lbl_time = new QLabel(QStringLiteral("技术支持V：") + QString::fromUtf8(SUPPORT_CONTACT));
    lbl_time->setObjectName(QStringLiteral("sub"));
    lbl_time->setStyleSheet(QStringLiteral("color: #93a1b5; font-size: 14px;"));
    row->addWidget(lbl_time);

    btn_notice = new QPushButton(QStringLiteral("观摩"));
    btn_notice->setFixedHeight(30);
    btn_notice->setStyleSheet(_button_look(NOTICE_LOOK));
    connect(btn_notice, &QPushButton::clicked, this, &MainWindow::_show_notice);
    row->addWidget(btn_notice);

    btn_risk = new QPushButton(QStringLiteral("全局风控"));
    btn_risk->setFixedHeight(30);
    btn_risk->setStyleSheet(_button_look(RISK_LOOK));
    connect(btn_risk, &QPushButton::clicked, this, &MainWindow::_risk_btn_clicked);
    row->addWidget(btn_risk);
    return bar;
}

QWidget* MainWindow::_build_mgmt_bar() {
    auto* bar = new QWidget;
    QHBoxLayout* row = _row(8);
    bar->setLayout(row);

    auto* label = new QLabel(QStringLiteral("账户管理："));
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;").arg(FG));
    row->addWidget(label);

    btn_closelong = _mk(QStringLiteral("平多"), QStringLiteral("close_long"), QStringLiteral("primary"));
    btn_closeshort = _mk(QStringLiteral("平空"), QStringLiteral("close_short"), QStringLiteral("orange"));
    btn_closemart = _mk(QStringLiteral("平马丁"), QStringLiteral("close_mart"), QStringLiteral("gold"));
    for (QPushButton* b : {btn_closelong, btn_closeshort, btn_closemart}) {
        b->setMinimumSize(72, 30);
        _set_font(b, 11, false);
        row->addWidget(b);
    }

    btn_refresh = new QPushButton(QStringLiteral("刷新"));
    btn_refresh->setObjectName(QStringLiteral("ghost"));
    connect(btn_refresh, &QPushButton::clicked, this, &MainWindow::refresh);
    btn_exit = new QPushButton(QStringLiteral("退出终端"));
    btn_exit->setObjectName(QStringLiteral("danger"));
    connect(btn_exit, &QPushButton::clicked, this, &MainWindow::exit_selected);
    btn_arrange = new QPushButton(QStringLiteral("▦ 排列窗口 ▾"));
    btn_arrange->setObjectName(QStringLiteral("primary"));
    connect(btn_arrange, &QPushButton::clicked, this, &MainWindow::_pop_arrange_menu);
    for (QPushButton* b : {btn_refresh, btn_exit, btn_arrange}) {
        b->setMinimumHeight(30);
        _set_font(b, 11, false);
    }
    row->addWidget(btn_refresh);
    row->addStretch();
    row->addWidget(btn_exit);
    row->addWidget(btn_arrange);
    return bar;
}

void MainWindow::_build_mgmt() {
    mgmt = new QTableWidget(0, 10);
    mgmt->verticalHeader()->setVisible(false);
    mgmt->setHorizontalHeaderLabels(
        {QString(), QStringLiteral("终端"), QStringLiteral("账号"), QStringLiteral("今日盈利"),
         QStringLiteral("净值"), QStringLiteral("浮动盈亏"), QStringLiteral("打开"),
         QStringLiteral("暂停/恢复"), QStringLiteral("平仓"), QStringLiteral("详情")});
    mgmt->setSelectionBehavior(QAbstractItemView::SelectRows);
    mgmt->setSelectionMode(QAbstractItemView::ExtendedSelection);
    mgmt->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mgmt->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    mgmt->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    QHeaderView* header = mgmt->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionsMovable(true);
    header->setStretchLastSection(true);
    header->setMinimumHeight(26);
    // The style's own minimum would widen the narrow check-box column.
    header->setMinimumSectionSize(MGMT_MIN_SECTION);
    _set_font(mgmt, 11, false);
    _set_font(header, 11, false);

    cb_all_mgmt = _mk_check_all(header, 5, 5);
    connect(cb_all_mgmt, &QCheckBox::stateChanged, this, &MainWindow::_toggle_all_mgmt);
    connect(header, &QHeaderView::sectionResized, this, &MainWindow::_save_headers);
    connect(header, &QHeaderView::sectionMoved, this, &MainWindow::_save_headers);
    connect(mgmt, &QTableWidget::itemChanged, this, &MainWindow::_on_mgmt_checked);
    connect(mgmt, &QTableWidget::itemSelectionChanged, this, &MainWindow::_sync_selection);
}

}  // namespace krv
