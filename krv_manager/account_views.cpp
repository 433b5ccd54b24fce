#include "krv_manager/account_views.h"

#include <algorithm>
#include <functional>

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QTableWidget>
#include <QTreeWidget>

#include "krv_core/console/row_texts.h"
#include "krv_manager/item_colour_delegate.h"
#include "krv_manager/theme.h"
#include "krv_manager/widgets.h"

namespace krv {

namespace {

constexpr int TREE_ROW_HEIGHT = 40;
constexpr int TREE_WIDTHS[] = {30, 34, 66, 58, 52, 72};
constexpr int MGMT_ROW_HEIGHT = 44;
constexpr int MGMT_WIDTHS[] = {28, 40, 80, 80, 95, 80, 66, 66, 66, 66};
constexpr int MGMT_MIN_SECTION = 20;
constexpr int COL_DAY = 3;  // the three number columns of the table: 3, 4 and 5

// The property that picks a row button's look from the table's one style sheet: a sheet
// per button would be parsed again for each of the hundreds of buttons a rebuild makes.
constexpr char ROW_TONE[] = "rowTone";
constexpr char DETAIL_TONE[] = "detail";
// A row button's command word and terminal number, read when it is pressed; the detail
// button's word opens the detail dialog.
constexpr char ROW_CMD[] = "rowCommand";
constexpr char ROW_IDX[] = "rowTerminal";
constexpr char DETAIL_CMD[] = "detail";
// The row buttons' colour classes.
constexpr const char* ROW_TONES[] = {"primary", "cyan", "orange", "green", "danger"};

QString row_button_rules(const QString& tone, const char* bg, const char* hover, const char* text,
                         const char* border, const char* pressed) {
    const QString sel = QStringLiteral("QPushButton[%1=\"%2\"]").arg(QLatin1String(ROW_TONE), tone);
    return QStringLiteral(
               "%6 { background: %1; color: %3; border: 1px solid %4; border-radius: 4px; "
               "font-size: 14px; padding: 0px; }"
               "%6:hover { background: %2; }"
               "%6:pressed { background: %5; }")
        .arg(bg, hover, text, border, pressed, sel);
}

// Every row button's look, set once on the table.
QString row_buttons_sheet() {
    QString sheet;
    for (const char* tone : ROW_TONES) {
        if (const ButtonColours* c = row_button_colours(QLatin1String(tone)))
            sheet += row_button_rules(QLatin1String(tone), c->bottom, c->top, c->text, c->bottom, c->bottom);
    }
    sheet += row_button_rules(QLatin1String(DETAIL_TONE), PLAIN_BUTTON.top, PLAIN_BUTTON.hover_top, FG,
                              BORDER2, PLAIN_BUTTON_PRESSED);
    return sheet;
}

// A plain cell widget that centres its one button.
QWidget* button_cell(QPushButton* btn) {
    auto* cell = new QWidget;
    auto* row = new QHBoxLayout(cell);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(btn, 0, Qt::AlignCenter);
    return cell;
}

// Fixed widths cut long texts short: the full text is always at hand as a tooltip.
void set_tree_text(QTreeWidgetItem* item, int column, const QString& text) {
    item->setText(column, text);
    item->setToolTip(column, text);
}

void set_header_tips(QTreeWidget* tree) {
    QTreeWidgetItem* header = tree->headerItem();
    for (int c = 0; c < tree->columnCount(); ++c)
        header->setToolTip(c, header->text(c));
}

void set_header_tips(QTableWidget* table) {
    for (int c = 0; c < table->columnCount(); ++c) {
        if (QTableWidgetItem* header = table->horizontalHeaderItem(c))
            header->setToolTip(header->text());
    }
}

int item_index(const QTreeWidgetItem* item) {
    return item->data(0, Qt::UserRole).toInt();
}

QTableWidgetItem* number_item(const Figure& cell) {
    auto* item = new QTableWidgetItem(qs(cell.text));
    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (const QColor colour = tone_colour(cell.tone); colour.isValid())
        item->setForeground(colour);
    return item;
}

// The account tree, which tells a current row the user made (a click or a key) from one
// Qt made on its own: when the tree gets the focus back it makes a row current without
// drawing it as chosen, and a command must never reach a terminal nobody chose.
class AccountTree : public QTreeWidget {
public:
    using QTreeWidget::QTreeWidget;

    // True while the tree handles the user's click or key.
    bool in_user_input() const { return in_user_input_; }

protected:
    void mousePressEvent(QMouseEvent* e) override {
        by_user([&] { QTreeWidget::mousePressEvent(e); });
    }
    void keyPressEvent(QKeyEvent* e) override {
        by_user([&] { QTreeWidget::keyPressEvent(e); });
    }

private:
    template <typename Handle>
    void by_user(Handle handle) {
        const bool was = in_user_input_;
        in_user_input_ = true;
        handle();
        in_user_input_ = was;
    }

    bool in_user_input_ = false;
};

}  // namespace

AccountViews::AccountViews(QObject* parent) : QObject(parent) {}

QTreeWidget* AccountViews::build_tree() {
    auto* tree = new AccountTree;
    tree_ = tree;
    tree_->setStyleSheet(
        QStringLiteral("QTreeWidget { background: %1; border: 1px solid %2; border-radius: 5px; }")
            .arg(BG2, BORDER2));
    tree_->setColumnCount(6);
    tree_->setHeaderLabels({QString(), QStringLiteral("终端"), QStringLiteral("账号"), QStringLiteral("EA"),
                            QStringLiteral("在线"), QStringLiteral("服务器")});
    for (int c = 0; c < tree_->columnCount(); ++c)
        tree_->headerItem()->setTextAlignment(c, Qt::AlignCenter);
    set_header_tips(tree_);
    auto* delegate = new ItemColourDelegate(tree_);
    // The current row the user chose is drawn as chosen also when it is not selected.
    delegate->set_outlined([this](const QModelIndex& index) {
        if (user_current_ == 0 || index.parent().isValid())
            return false;
        const QTreeWidgetItem* item = tree_->topLevelItem(index.row());
        return item && !item->isSelected() && item_index(item) == user_current_;
    });
    tree_->setItemDelegate(delegate);
    tree_->setRootIsDecorated(false);
    tree_->setIndentation(0);
    tree_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    tree_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    tree_->setContextMenuPolicy(Qt::CustomContextMenu);

    QHeaderView* header = tree_->header();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionResizeMode(0, QHeaderView::Fixed);
    header->setSectionsMovable(true);
    header->setStretchLastSection(true);
    header->setMinimumHeight(26);
    for (int c = 0; c < 6; ++c)
        tree_->setColumnWidth(c, TREE_WIDTHS[c]);

    connect(tree_, &QTreeWidget::itemChanged, this, &AccountViews::on_item_checked);
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this, tree](QTreeWidgetItem* current) {
        // Only the user's own click or key makes a current row a command target.
        user_current_ = current && tree->in_user_input() ? item_index(current) : 0;
        tree_->viewport()->update();
    });
    connect(header, &QHeaderView::sectionResized, this, &AccountViews::on_header_changed);
    connect(header, &QHeaderView::sectionMoved, this, &AccountViews::on_header_changed);

    cb_all_ = check_all_box(header, 6, 5);
    connect(cb_all_, &QCheckBox::stateChanged, this, &AccountViews::toggle_all);
    return tree_;
}

QTableWidget* AccountViews::build_mgmt() {
    mgmt_ = new QTableWidget(0, 10);
    mgmt_->verticalHeader()->setVisible(false);
    mgmt_->setHorizontalHeaderLabels(
        {QString(), QStringLiteral("终端"), QStringLiteral("账号"), QStringLiteral("今日盈利"),
         QStringLiteral("净值"), QStringLiteral("浮动盈亏"), QStringLiteral("打开"),
         QStringLiteral("暂停/恢复"), QStringLiteral("平仓"), QStringLiteral("详情")});
    set_header_tips(mgmt_);
    mgmt_->setItemDelegate(new ItemColourDelegate(mgmt_));
    mgmt_->setStyleSheet(row_buttons_sheet());
    mgmt_->setSelectionBehavior(QAbstractItemView::SelectRows);
    mgmt_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    mgmt_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mgmt_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    mgmt_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    QHeaderView* header = mgmt_->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setSectionsMovable(true);
    header->setStretchLastSection(true);
    header->setMinimumHeight(26);
    // The style's own minimum would widen the narrow check-box column.
    header->setMinimumSectionSize(MGMT_MIN_SECTION);
    set_font(mgmt_, 11, false);
    set_font(header, 11, false);

    cb_all_mgmt_ = check_all_box(header, 5, 5);
    connect(cb_all_mgmt_, &QCheckBox::stateChanged, this, &AccountViews::toggle_all_mgmt);
    connect(header, &QHeaderView::sectionResized, this, &AccountViews::on_header_changed);
    connect(header, &QHeaderView::sectionMoved, this, &AccountViews::on_header_changed);
    connect(mgmt_, &QTableWidget::itemChanged, this, &AccountViews::on_mgmt_checked);
    connect(mgmt_, &QTableWidget::itemSelectionChanged, this, &AccountViews::sync_selection);
    return mgmt_;
}

// --- rows ---

void AccountViews::rebuild(const std::vector<RefreshRow>& rows, const std::set<int>& checked) {
    rebuild_tree(rows, checked);
    rebuild_mgmt(rows, checked);
}

void AccountViews::rebuild_tree(const std::vector<RefreshRow>& rows, const std::set<int>& checked) {
    tree_->clear();
    const QSignalBlocker block(tree_);
    for (const RefreshRow& r : rows) {
        auto* item = new QTreeWidgetItem;
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, checked.count(r.idx) ? Qt::Checked : Qt::Unchecked);
        item->setData(0, Qt::UserRole, r.idx);
        item->setText(1, qs(terminal_label(r.idx)));
        item->setTextAlignment(1, Qt::AlignCenter);
        set_tree_text(item, 2, qs(r.acc.login));
        item->setTextAlignment(2, Qt::AlignLeft | Qt::AlignVCenter);
        set_tree_text(item, 3, qs(r.expert));
        item->setTextAlignment(3, Qt::AlignLeft | Qt::AlignVCenter);
        const Figure online = online_figure(r.online, r.health);
        set_tree_text(item, 4, qs(online.text));
        item->setForeground(4, tone_colour(online.tone));
        set_tree_text(item, 5, qs(r.broker));
        item->setTextAlignment(5, Qt::AlignCenter);
        item->setSizeHint(0, QSize(0, TREE_ROW_HEIGHT));
        tree_->addTopLevelItem(item);
    }
}

void AccountViews::fit_columns(QHeaderView* header, const std::function<int(int)>& content, int first) {
    // The last section stretches over what is left anyway.
    const int end = header->stretchLastSection() ? header->count() - 1 : header->count();
    for (int c = first; c < end; ++c) {
        const int wanted = std::max(header->sectionSizeHint(c), content(c));
        if (wanted > header->sectionSize(c)) {
            header->resizeSection(c, wanted);
        }
    }
}

void AccountViews::set_row_button(int row, int column, const QString& text, const char* tone,
                                  const QString& cmd, int idx) {
    QPushButton* btn = nullptr;
    if (QWidget* cell = mgmt_->cellWidget(row, column))
        btn = cell->findChild<QPushButton*>();
    if (btn == nullptr) {
        btn = new QPushButton;
        btn->setFixedSize(64, 30);
        // What a press does is read from the button at the moment, as the cell may have
        // been given to another terminal or command since.
        connect(btn, &QPushButton::clicked, this, [this, btn] {
            const QString word = btn->property(ROW_CMD).toString();
            const int number = btn->property(ROW_IDX).toInt();
            if (word == QLatin1String(DETAIL_CMD))
                emit detail_requested(number);
            else
                emit account_action(word, number);
        });
        mgmt_->setCellWidget(row, column, button_cell(btn));
    }
    btn->setText(text);
    btn->setProperty(ROW_CMD, cmd);
    btn->setProperty(ROW_IDX, idx);
    if (btn->property(ROW_TONE).toString() != QLatin1String(tone)) {
        btn->setProperty(ROW_TONE, QLatin1String(tone));
        // A polished button takes a new look only when polished again.
        if (btn->testAttribute(Qt::WA_WState_Polished)) {
            btn->style()->unpolish(btn);
            btn->style()->polish(btn);
        }
    }
}

void AccountViews::rebuild_mgmt(const std::vector<RefreshRow>& rows, const std::set<int>& checked) {
    // Only the table's own signals are blocked: the header's stay live, so that the
    // default widths of the first rebuild are saved.
    const QSignalBlocker block(mgmt_);
    mgmt_->setRowCount(static_cast<int>(rows.size()));
    mgmt_idx_map_.clear();
    const bool first_layout = !mgmt_header_set_;
    if (first_layout) {
        for (int c = 0; c < mgmt_->columnCount(); ++c)
            mgmt_->setColumnWidth(c, MGMT_WIDTHS[c]);
        mgmt_header_set_ = true;
    }

    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const RefreshRow& row = rows[static_cast<std::size_t>(r)];
        const int t = row.idx;
        mgmt_idx_map_[r] = t;

        auto* check = new QTableWidgetItem;
        check->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        check->setCheckState(checked.count(t) ? Qt::Checked : Qt::Unchecked);
        check->setData(Qt::UserRole, t);
        check->setTextAlignment(Qt::AlignCenter);
        mgmt_->setItem(r, 0, check);

        auto* number = new QTableWidgetItem(qs(terminal_label(row.acc.term_index ? row.acc.term_index : t)));
        number->setTextAlignment(Qt::AlignCenter);
        mgmt_->setItem(r, 1, number);

        // The table has no online column: an unwell terminal says so beside its login, so
        // that the stored column layouts stay as they are.
        auto* login = new QTableWidgetItem(qs(login_cell_text(row.acc.login, row.health)));
        login->setToolTip(login->text());
        login->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        if (row.online)
            login->setForeground(tone_colour(row.health == TerminalHealth::ok ? Tone::gain : Tone::loss));
        mgmt_->setItem(r, 2, login);

        for (std::size_t i = 0; i < row.cells.size(); ++i)
            mgmt_->setItem(r, COL_DAY + static_cast<int>(i), number_item(row.cells[i]));

        if (row.online)
            set_row_button(r, 6, QStringLiteral("排列"), "cyan", QStringLiteral("arrange_one"), t);
        else
            set_row_button(r, 6, QStringLiteral("打开"), "primary", QStringLiteral("open"), t);
        if (row.paused)
            set_row_button(r, 7, QStringLiteral("恢复"), "green", QStringLiteral("resume"), t);
        else
            set_row_button(r, 7, QStringLiteral("暂停"), "orange", QStringLiteral("pause"), t);
        // The row's close is the martingale basket close, as the group button "平马丁".
        set_row_button(r, 8, QStringLiteral("平仓"), "danger", QStringLiteral("close_mart"), t);
        set_row_button(r, 9, QStringLiteral("详情"), DETAIL_TONE, QLatin1String(DETAIL_CMD), t);
        mgmt_->setRowHeight(r, MGMT_ROW_HEIGHT);
    }
    // Without a stored layout the default widths would cut logins and headers short:
    // each column grows to its content once, and the layout saved from then on keeps
    // what the user makes of it.
    if (first_layout)
        fit_columns(
            mgmt_->horizontalHeader(),
            [this](int c) { return static_cast<const QAbstractItemView*>(mgmt_)->sizeHintForColumn(c); }, 1);
}

void AccountViews::apply_pnl_cell(int row, int column, const Figure& cell) {
    QTableWidgetItem* item = mgmt_->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        mgmt_->setItem(row, column, item);
    }
    // An unchanged text keeps its colour; a cell without a colour keeps its foreground.
    const QString text = qs(cell.text);
    if (item->text() == text)
        return;
    item->setText(text);
    if (const QColor colour = tone_colour(cell.tone); colour.isValid())
        item->setForeground(colour);
}

bool AccountViews::update_values(const std::vector<RefreshRow>& rows) {
    if (mgmt_->rowCount() != static_cast<int>(rows.size()) || mgmt_idx_map_.empty())
        return false;
    const QSignalBlocker block(mgmt_);
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const RefreshRow& row = rows[static_cast<std::size_t>(r)];
        const auto mapped = mgmt_idx_map_.find(r);
        if (mapped == mgmt_idx_map_.end() || mapped->second != row.idx)
            return false;
        for (std::size_t i = 0; i < row.cells.size(); ++i)
            apply_pnl_cell(r, COL_DAY + static_cast<int>(i), row.cells[i]);
    }
    return true;
}

// --- check boxes ---

void AccountViews::toggle_all(int state) {
    const Qt::CheckState target = state == Qt::Checked ? Qt::Checked : Qt::Unchecked;
    {
        const QSignalBlocker block(tree_);
        for (int i = 0; i < tree_->topLevelItemCount(); ++i)
            tree_->topLevelItem(i)->setCheckState(0, target);
    }
    sync_mgmt_from_tree();
    emit checks_changed();
}

void AccountViews::toggle_all_mgmt(int state) {
    const Qt::CheckState target = state == Qt::Checked ? Qt::Checked : Qt::Unchecked;
    {
        const QSignalBlocker block(mgmt_);
        for (int r = 0; r < mgmt_->rowCount(); ++r) {
            if (QTableWidgetItem* item = mgmt_->item(r, 0))
                item->setCheckState(target);
        }
    }
    sync_tree_from_mgmt();
    emit checks_changed();
}

void AccountViews::on_item_checked(QTreeWidgetItem* /*item*/, int column) {
    if (column != 0)
        return;
    sync_mgmt_from_tree();
    emit checks_changed();
}

void AccountViews::on_mgmt_checked(QTableWidgetItem* item) {
    if (!item || item->column() != 0)
        return;
    sync_tree_from_mgmt();
    emit checks_changed();
}

void AccountViews::sync_mgmt_from_tree() {
    const QSignalBlocker block(mgmt_);
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = tree_->topLevelItem(i);
        if (!item->data(0, Qt::UserRole).isValid())
            continue;
        const int t = item_index(item);
        for (const auto& [row, number] : mgmt_idx_map_) {
            if (number != t)
                continue;
            if (QTableWidgetItem* cell = mgmt_->item(row, 0))
                cell->setCheckState(item->checkState(0));
            break;
        }
    }
}

void AccountViews::sync_tree_from_mgmt() {
    const QSignalBlocker block(tree_);
    for (int r = 0; r < mgmt_->rowCount(); ++r) {
        const QTableWidgetItem* cell = mgmt_->item(r, 0);
        const auto mapped = mgmt_idx_map_.find(r);
        if (!cell || mapped == mgmt_idx_map_.end())
            continue;
        for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = tree_->topLevelItem(i);
            if (item_index(item) == mapped->second) {
                item->setCheckState(0, cell->checkState());
                break;
            }
        }
    }
}

std::set<int> AccountViews::checked_indices() const {
    std::set<int> checked;
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = tree_->topLevelItem(i);
        if (item->checkState(0) == Qt::Checked && item->data(0, Qt::UserRole).isValid())
            checked.insert(item_index(item));
    }
    for (const auto& [row, number] : mgmt_idx_map_) {
        const QTableWidgetItem* cell = mgmt_->item(row, 0);
        if (cell && cell->checkState() == Qt::Checked)
            checked.insert(number);
    }
    return checked;
}

void AccountViews::clear_checks() {
    {
        const QSignalBlocker block(tree_);
        for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = tree_->topLevelItem(i);
            if (item->checkState(0) != Qt::Unchecked)
                item->setCheckState(0, Qt::Unchecked);
        }
    }
    {
        const QSignalBlocker block(mgmt_);
        for (int r = 0; r < mgmt_->rowCount(); ++r) {
            QTableWidgetItem* cell = mgmt_->item(r, 0);
            if (cell && cell->checkState() != Qt::Unchecked)
                cell->setCheckState(Qt::Unchecked);
        }
    }
    for (QCheckBox* box : {cb_all_, cb_all_mgmt_}) {
        const QSignalBlocker block(box);
        box->setCheckState(Qt::Unchecked);
    }
    emit checks_changed();
}

// --- selection ---

void AccountViews::sync_selection() {
    std::set<int> numbers;
    for (const QModelIndex& index : mgmt_->selectionModel()->selectedRows()) {
        if (const auto mapped = mgmt_idx_map_.find(index.row()); mapped != mgmt_idx_map_.end())
            numbers.insert(mapped->second);
    }
    if (numbers.empty())
        return;
    const QSignalBlocker block(tree_);
    tree_->clearSelection();
    for (int i = 0; i < tree_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree_->topLevelItem(i);
        if (numbers.count(item_index(item)))
            item->setSelected(true);
    }
}

std::vector<int> AccountViews::selected_indices() const {
    std::set<int> targets = checked_indices();
    if (targets.empty()) {
        for (const QTreeWidgetItem* item : tree_->selectedItems())
            targets.insert(item_index(item));
        for (const QModelIndex& index : mgmt_->selectionModel()->selectedRows()) {
            if (const auto mapped = mgmt_idx_map_.find(index.row()); mapped != mgmt_idx_map_.end())
                targets.insert(mapped->second);
        }
    }
    if (targets.empty() && user_current_ != 0) {
        if (const QTreeWidgetItem* current = tree_->currentItem();
            current && item_index(current) == user_current_)
            targets.insert(user_current_);
    }
    return {targets.begin(), targets.end()};
}

// --- header layouts ---

void AccountViews::on_header_changed() {
    if (headers_ready_)
        emit headers_changed();
}

QByteArray AccountViews::tree_header_state() const {
    return tree_->header()->saveState();
}

QByteArray AccountViews::mgmt_header_state() const {
    return mgmt_->horizontalHeader()->saveState();
}

void AccountViews::restore_headers(const StoredLayouts& layouts) {
    if (layouts.tree && !layouts.tree->empty())
        tree_->header()->restoreState(QByteArray::fromStdString(*layouts.tree));
    if (layouts.mgmt && !layouts.mgmt->empty()) {
        if (mgmt_->horizontalHeader()->restoreState(QByteArray::fromStdString(*layouts.mgmt)))
            mgmt_header_set_ = true;
    }
    headers_ready_ = true;
}

}  // namespace krv
