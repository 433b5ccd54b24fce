// The two account views: tree rows, table rows with their buttons, the number cells
// and their in-place update, the check boxes kept in step between the views, the
// selection link, command targets, and the saved header layouts.

#include <algorithm>
#include <cctype>

#include <QByteArray>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTreeWidget>

#include "krv_core/text/numbers.h"
#include "krv_manager/main_window.h"
#include "krv_manager/theme.h"

namespace krv {

namespace {

constexpr int TREE_ROW_HEIGHT = 40;
constexpr int MGMT_ROW_HEIGHT = 44;
// One width per table column, 0 to 9. _rebuild_mgmt reads this array by column number, so a table
// with an eleventh column needs an eleventh width here.
constexpr int MGMT_WIDTHS[] = {28, 40, 80, 80, 95, 80, 66, 66, 66, 66};
constexpr int COL_DAY = 3;  // the three number columns of the table: 3, 4 and 5

// Colours of a row button: background and border, hover background, text.
struct RowButtonLook {
    const char* style;
    const char* bg;
    const char* hover;
    const char* text;
};
constexpr RowButtonLook ROW_BUTTON_LOOKS[] = {
    {"primary", "#2b6fe0", "#4c9aff", "#ffffff"}, {"danger", "#d83a32", "#ff6a5f", "#ffffff"},
    {"green", "#23893a", "#3fba58", "#ffffff"},   {"orange", "#c96a06", "#f0963a", "#ffffff"},
    {"cyan", "#0a8598", "#16b8c9", "#ffffff"},
};

// The arguments fill the placeholders by position: %1 background, %2 hover, %3 text, %4 border, %5
// pressed. Swapping two of them still compiles and only shows up on screen.
QString _row_button_style(const char* bg, const char* hover, const char* text, const char* border,
                          const char* pressed) {
    return QStringLiteral(
               "QPushButton { background: %1; color: %3; border: 1px solid %4; border-radius: 4px; "
               "font-size: 14px; padding: 0px; }"
               "QPushButton:hover { background: %2; }"
               "QPushButton:pressed { background: %5; }")
        .arg(bg, hover, text, border, pressed);
}

// A plain cell widget that centres its one button.
QWidget* _button_cell(QPushButton* btn) {
    auto* cell = new QWidget;
    auto* row = new QHBoxLayout(cell);
    row->setContentsMargins(0, 0, 0, 0);
    // The layout reparents the button to the cell, so deleting the cell deletes the button as
    // well. The cell itself has no parent until setCellWidget takes it over.
    row->addWidget(btn, 0, Qt::AlignCenter);
    return cell;
}

// Index 1 gets a word instead of its digit: 1 gives "主", 2 gives "2".
QString _number_label(int idx) {
    return idx == 1 ? QStringLiteral("主") : QString::number(idx);
}

QString _status_text(const AccountStatus& st, const char* key) {
    const auto it = st.find(key);
    // A missing key and an empty value both come back as an empty string, so callers need a single
    // isEmpty() test for "no figure".
    return it == st.end() ? QString() : QString::fromStdString(it->second);
}

// Carries a valid colour, unlike the equity cell, so writing a dash over a green or red figure
// also recolours it.
const PnlCell DASH_CELL{QStringLiteral("—"), QColor(FG2)};

// A signed figure with two decimals and thousands separators, green from zero up.
PnlCell _gain_cell(double v) {
    // Zero counts as a gain: 0 is green, -0.5 is red.
    return {QString::fromStdString(text::format_money(v, text::Sign::always)), QColor(v >= 0 ? GREEN : RED)};
}

std::optional<double> _as_number(const QString& s) {
    return text::parse_number(s.toStdString());
}

// An item without stored data yields 0 here, which looks like a real index. Callers that may meet
// such an item test isValid() first.
int _item_index(const QTreeWidgetItem* item) {
    return item->data(0, Qt::UserRole).toInt();
}

// Decodes strictly, because QByteArray::fromHex skips characters that are not hex digits and would
// turn a damaged text into other bytes. "4f0a" gives two bytes; "4f0" (odd length) and "4g" give
// nullopt. An empty text passes both tests and gives an empty array, so the caller still has to
// check for that.
std::optional<QByteArray> _from_hex(const std::string& text) {
    if (text.size() % 2 != 0 || !std::all_of(text.begin(), text.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c));
        }))
        return std::nullopt;
    return QByteArray::fromHex(QByteArray::fromStdString(text));
}

}  // namespace

// --- tree ---

void MainWindow::_rebuild_tree(const std::vector<RefreshRow>& rows, const std::set<int>& checked) {
    // clear() deletes the old items along with their check marks. The marks come back only through
    // `checked`, which therefore has to be collected before this call.
    tree->clear();
    // Blocks the widget's own signals only. Its model still informs the view, so rows appear as
    // usual while no check handler runs on a half-filled tree.
    const QSignalBlocker block(tree);
    for (const RefreshRow& r : rows) {
        auto* item = new QTreeWidgetItem;
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, checked.count(r.idx) ? Qt::Checked : Qt::Unchecked);
        // This stored index, not the row position, ties the item to its account. The sync,
        // selection and command-target methods read it back through _item_index.
        item->setData(0, Qt::UserRole, r.idx);
        item->setText(1, _number_label(r.idx));
        item->setTextAlignment(1, Qt::AlignCenter);
        item->setText(2, QString::fromStdString(r.acc.login));
        item->setTextAlignment(2, Qt::AlignLeft | Qt::AlignVCenter);
        const QString ea = _ea_text(r.idx);
        item->setText(3, ea);
        // The same text as a tooltip keeps a long entry readable when the column is too narrow for
        // it.
        item->setToolTip(3, ea);
        item->setTextAlignment(3, Qt::AlignLeft | Qt::AlignVCenter);
        item->setText(4, r.online ? QStringLiteral("● 在线") : QStringLiteral("○ 离线"));
        item->setForeground(4, QColor(r.online ? GREEN : RED));
        item->setText(5, _broker_name(r.acc.server));
        item->setTextAlignment(5, Qt::AlignCenter);
        // A row is as tall as its tallest size hint, so setting column 0 is enough for the whole
        // row.
        item->setSizeHint(0, QSize(0, TREE_ROW_HEIGHT));
        tree->addTopLevelItem(item);
    }
}

// --- management table ---

PnlCells MainWindow::_pnl_cells(const std::optional<AccountStatus>& st, bool online, bool weekend) const {
    // Returns day, equity and floating figures in that order, which callers map to columns 3, 4
    // and 5. An offline account shows three dashes even if an old status is at hand.
    if (!online)
        return {DASH_CELL, DASH_CELL, DASH_CELL};
    // Stands in for a missing status, so each lookup below finds nothing and each cell becomes a
    // dash. It has to outlive `s`, which may refer to it.
    const AccountStatus empty;
    const AccountStatus& s = st ? *st : empty;
    const QString day = _status_text(s, "day_pnl");
    const QString balance = _status_text(s, "balance");
    const QString equity = _status_text(s, "equity");
    const bool hidden = weekend || _hide_pnl(st);

    PnlCell day_cell = DASH_CELL;
    if (!hidden && !day.isEmpty()) {
        const std::optional<double> v = _as_number(day);
        // A text that does not parse as a number is shown as it came, in the neutral colour,
        // rather than dropped.
        day_cell = v ? _gain_cell(*v) : PnlCell{day, QColor(FG)};
    }
    // Equity is shown as the expert writes it, and also inside the weekend window.
    const PnlCell equity_cell = equity.isEmpty() ? DASH_CELL : PnlCell{equity, QColor()};

    // Floating result is equity minus balance, and stays a dash unless both are present and parse.
    // Balance 1000 and equity 985.5 give -14.5 in red; equity 1000 gives a green zero.
    PnlCell floating_cell = DASH_CELL;
    if (!hidden && !balance.isEmpty() && !equity.isEmpty()) {
        const std::optional<double> b = _as_number(balance);
        const std::optional<double> e = _as_number(equity);
        if (b && e)
            floating_cell = _gain_cell(*e - *b);
    }
    return {day_cell, equity_cell, floating_cell};
}

QWidget* MainWindow::_mk_row_btn(const QString& text, const QString& style, const QString& cmd, int idx) {
    auto* btn = new QPushButton(text);
    btn->setFixedSize(64, 30);
    // The style is matched by name. A name that is not in the table leaves the button with Qt's
    // default look.
    for (const RowButtonLook& look : ROW_BUTTON_LOOKS) {
        if (style == QLatin1String(look.style))
            btn->setStyleSheet(_row_button_style(look.bg, look.hover, look.text, look.bg, look.bg));
    }
    // The command and index are captured by value, so a button keeps acting on the account it was
    // built for. If a row comes to stand for another account, its buttons must be built anew.
    connect(btn, &QPushButton::clicked, this, [this, cmd, idx] { act_account(cmd, idx); });
    return _button_cell(btn);
}

QWidget* MainWindow::_mk_detail_btn(int idx) {
    auto* btn = new QPushButton(QStringLiteral("详情"));
    btn->setFixedSize(64, 30);
    btn->setStyleSheet(_row_button_style("#2c3a50", "#39485f", FG, BORDER2, "#1f2836"));
    connect(btn, &QPushButton::clicked, this, [this, idx] { detail_dialog(idx); });
    return _button_cell(btn);
}

void MainWindow::_rebuild_mgmt(const std::vector<RefreshRow>& rows, std::optional<std::set<int>> checked,
                               std::optional<bool> weekend) {
    // Read the current marks before any row is touched: _checked_indices() looks at the table's
    // own items, which the loop below replaces.
    if (!checked)
        checked = _checked_indices();
    if (!weekend)
        weekend = _in_weekend_window();

    // Only the table's own signals are blocked: the header's stay live, so that the
    // default widths of the first rebuild are saved.
    const QSignalBlocker block(mgmt);
    mgmt->setRowCount(static_cast<int>(rows.size()));
    // Row numbers from the previous build no longer hold. The sync methods, the selection link and
    // the in-place update all rely on this map, so it is refilled together with the rows.
    _mgmt_idx_map.clear();
    // Default widths are applied once at most. A layout restored by _restore_headers sets the same
    // flag, which keeps later rebuilds from overwriting the user's widths.
    if (!_mgmt_header_set) {
        for (int c = 0; c < mgmt->columnCount(); ++c)
            mgmt->setColumnWidth(c, MGMT_WIDTHS[c]);
        _mgmt_header_set = true;
    }

    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const RefreshRow& row = rows[static_cast<std::size_t>(r)];
        const int t = row.idx;
        _mgmt_idx_map[r] = t;
        const PnlCells cells = _pnl_cells(row.st, row.online, *weekend);

        auto* check = new QTableWidgetItem;
        check->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        check->setCheckState(checked->count(t) ? Qt::Checked : Qt::Unchecked);
        check->setData(Qt::UserRole, t);
        check->setTextAlignment(Qt::AlignCenter);
        mgmt->setItem(r, 0, check);

        // A non-zero term_index is preferred for the label only: term_index 1 with index 4 shows
        // "主". The map, the stored data and the buttons go on using index 4.
        auto* number = new QTableWidgetItem(_number_label(row.acc.term_index ? row.acc.term_index : t));
        number->setTextAlignment(Qt::AlignCenter);
        mgmt->setItem(r, 1, number);

        auto* login = new QTableWidgetItem(QString::fromStdString(row.acc.login));
        login->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        if (row.online)
            login->setForeground(QColor(GREEN));
        mgmt->setItem(r, 2, login);

        for (std::size_t i = 0; i < cells.size(); ++i) {
            auto* cell = new QTableWidgetItem(cells[i].text);
            cell->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The equity cell comes with an invalid colour, which means "leave the table's default
            // text colour".
            if (cells[i].color.isValid())
                cell->setForeground(cells[i].color);
            mgmt->setItem(r, COL_DAY + static_cast<int>(i), cell);
        }

        // The table owns cell widgets and deletes the one it replaces, so repeated rebuilds do not
        // pile up buttons. Column 6 offers arranging for a running terminal and opening for one
        // that is not.
        mgmt->setCellWidget(r, 6,
                            row.online ? _mk_row_btn(QStringLiteral("排列"), QStringLiteral("cyan"),
                                                     QStringLiteral("arrange_one"), t)
                                       : _mk_row_btn(QStringLiteral("打开"), QStringLiteral("primary"),
                                                     QStringLiteral("open"), t));
        // Only the exact value "1" counts as paused. With no status, or without the key, the row
        // offers the pause button.
        const bool paused = row.st && row.st->count("paused") && row.st->at("paused") == "1";
        mgmt->setCellWidget(
            r, 7,
            paused
                ? _mk_row_btn(QStringLiteral("恢复"), QStringLiteral("green"), QStringLiteral("resume"), t)
                : _mk_row_btn(QStringLiteral("暂停"), QStringLiteral("orange"), QStringLiteral("pause"), t));
        // The row's close is the martingale basket close, as the group button "平马丁".
        mgmt->setCellWidget(
            r, 8,
            _mk_row_btn(QStringLiteral("平仓"), QStringLiteral("danger"), QStringLiteral("close_mart"), t));
        mgmt->setCellWidget(r, 9, _mk_detail_btn(t));
        mgmt->setRowHeight(r, MGMT_ROW_HEIGHT);
    }
}

void MainWindow::_apply_pnl_cell(int row, int column, const PnlCell& cell) {
    QTableWidgetItem* item = mgmt->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        mgmt->setItem(row, column, item);
    }
    // An unchanged text keeps its colour; a cell without a colour keeps its foreground.
    if (item->text() == cell.text)
        return;
    item->setText(cell.text);
    if (cell.color.isValid())
        item->setForeground(cell.color);
}

void MainWindow::_update_mgmt_values(const std::vector<RefreshRow>& rows, bool weekend) {
    // Updating in place is valid only while the table still has the shape of the last rebuild. On
    // a different row count or an empty map nothing is written, and the remembered signature is
    // dropped.
    if (mgmt->rowCount() != static_cast<int>(rows.size()) || _mgmt_idx_map.empty()) {
        _last_sig.reset();
        return;
    }
    const QSignalBlocker block(mgmt);
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        const RefreshRow& row = rows[static_cast<std::size_t>(r)];
        const auto mapped = _mgmt_idx_map.find(r);
        // Each row must still belong to the same account, or one account's figures would land
        // beside another's login. With the map {0: 1, 1: 4} and incoming indices 1 and 5, row 0 is
        // updated, then row 1 drops the signature and ends the pass.
        if (mapped == _mgmt_idx_map.end() || mapped->second != row.idx) {
            _last_sig.reset();
            return;
        }
        const PnlCells cells = _pnl_cells(row.st, row.online, weekend);
        // Only the three number cells are refreshed. Login colour, check mark and buttons keep
        // what the last rebuild gave them.
        for (std::size_t i = 0; i < cells.size(); ++i)
            _apply_pnl_cell(r, COL_DAY + static_cast<int>(i), cells[i]);
    }
}

// --- check boxes ---

void MainWindow::_toggle_all(int state) {
    // A partially checked box counts as unchecked, so the rows only ever receive one of the two
    // plain states.
    const Qt::CheckState target = state == Qt::Checked ? Qt::Checked : Qt::Unchecked;
    {
        // Without the block, each row changed would set off its own sync and recount. The inner
        // scope ends the block before the single sync below.
        const QSignalBlocker block(tree);
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            tree->topLevelItem(i)->setCheckState(0, target);
    }
    _sync_mgmt_from_tree();
    _update_count();
}

void MainWindow::_toggle_all_mgmt(int state) {
    const Qt::CheckState target = state == Qt::Checked ? Qt::Checked : Qt::Unchecked;
    {
        const QSignalBlocker block(mgmt);
        for (int r = 0; r < mgmt->rowCount(); ++r) {
            if (QTableWidgetItem* item = mgmt->item(r, 0))
                item->setCheckState(target);
        }
    }
    // The table was the side changed here, so it is the source. Syncing the other way would undo
    // the user's click.
    _sync_tree_from_mgmt();
    _update_count();
}

void MainWindow::_on_item_checked(QTreeWidgetItem* /*item*/, int column) {
    // A change of text or colour in another column raises the same signal and must not start a
    // sync.
    if (column != 0)
        return;
    _sync_mgmt_from_tree();
    _update_count();
}

void MainWindow::_on_mgmt_checked(QTableWidgetItem* item) {
    // Column 0 holds the check boxes; edits to number cells end here.
    if (!item || item->column() != 0)
        return;
    _sync_tree_from_mgmt();
    _update_count();
}

void MainWindow::_sync_mgmt_from_tree() {
    // Blocking the receiving view stops the echo: otherwise each mark written here would start a
    // sync back into the tree.
    const QSignalBlocker block(mgmt);
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = tree->topLevelItem(i);
        // An item without an index would read as 0 and could match an account by mistake.
        if (!item->data(0, Qt::UserRole).isValid())
            continue;
        const int t = _item_index(item);
        // The map runs from row to account, so finding a row by account means walking it. The
        // first match ends the search.
        for (const auto& [row, number] : _mgmt_idx_map) {
            if (number != t)
                continue;
            if (QTableWidgetItem* cell = mgmt->item(row, 0))
                cell->setCheckState(item->checkState(0));
            break;
        }
    }
}

void MainWindow::_sync_tree_from_mgmt() {
    const QSignalBlocker block(tree);
    for (int r = 0; r < mgmt->rowCount(); ++r) {
        const QTableWidgetItem* cell = mgmt->item(r, 0);
        const auto mapped = _mgmt_idx_map.find(r);
        // Rows without a check item or a known account are passed over, leaving the tree's marks
        // as they are.
        if (!cell || mapped == _mgmt_idx_map.end())
            continue;
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = tree->topLevelItem(i);
            if (_item_index(item) == mapped->second) {
                item->setCheckState(0, cell->checkState());
                break;
            }
        }
    }
}

// Takes the union of both views: 1 marked in the tree and 1 and 3 in the table give {1, 3}. A mark
// left in either view therefore still counts, which is why unchecking has to reach both.
std::set<int> MainWindow::_checked_indices() const {
    std::set<int> checked;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = tree->topLevelItem(i);
        if (item->checkState(0) == Qt::Checked && item->data(0, Qt::UserRole).isValid())
            checked.insert(_item_index(item));
    }
    for (const auto& [row, number] : _mgmt_idx_map) {
        const QTableWidgetItem* cell = mgmt->item(row, 0);
        if (cell && cell->checkState() == Qt::Checked)
            checked.insert(number);
    }
    return checked;
}

void MainWindow::_clear_checks() {
    {
        // Both views and both "all" boxes are cleared under a block, so no toggle or sync handler
        // runs in between and the counter is refreshed once at the end.
        const QSignalBlocker block(tree);
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            QTreeWidgetItem* item = tree->topLevelItem(i);
            if (item->checkState(0) != Qt::Unchecked)
                item->setCheckState(0, Qt::Unchecked);
        }
    }
    {
        const QSignalBlocker block(mgmt);
        for (int r = 0; r < mgmt->rowCount(); ++r) {
            QTableWidgetItem* cell = mgmt->item(r, 0);
            if (cell && cell->checkState() != Qt::Unchecked)
                cell->setCheckState(Qt::Unchecked);
        }
    }
    for (QCheckBox* box : {cb_all, cb_all_mgmt}) {
        const QSignalBlocker block(box);
        box->setCheckState(Qt::Unchecked);
    }
    _update_count();
}

void MainWindow::_update_count() {
    // Uses the stored running map when it has entries, and otherwise asks for a fresh one, so the
    // online figure does not depend on a refresh having come first.
    const RunningMap run = _run_map.empty() ? running_map(cfg) : _run_map;
    // The map also holds accounts that are not running: {1: true, 2: false, 3: true} counts as 2
    // online.
    const auto online = std::count_if(run.begin(), run.end(), [](const auto& entry) { return entry.second; });
    lbl_count->setText(QStringLiteral("账户 %1 个 | 在线 %2 | 选中 %3")
                           .arg(cfg.accounts.size())
                           .arg(online)
                           .arg(_checked_indices().size()));
}

// --- selection ---

void MainWindow::_sync_selection() {
    std::set<int> numbers;
    // selectedRows() lists only rows selected across all their columns; a single selected cell
    // does not count.
    for (const QModelIndex& index : mgmt->selectionModel()->selectedRows()) {
        if (const auto mapped = _mgmt_idx_map.find(index.row()); mapped != _mgmt_idx_map.end())
            numbers.insert(mapped->second);
    }
    // The link runs from table to tree only. An empty table selection leaves the tree's selection
    // alone instead of clearing it.
    if (numbers.empty())
        return;
    const QSignalBlocker block(tree);
    tree->clearSelection();
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tree->topLevelItem(i);
        if (numbers.count(_item_index(item)))
            item->setSelected(true);
    }
}

std::vector<int> MainWindow::_selected_indices() const {
    // Targets are chosen in steps, each used only if the one before found nothing: checked
    // accounts, then rows selected in either view, then the tree's current item. With 2 checked
    // and 5 selected the result is just 2. The set removes duplicates and gives ascending order;
    // the result may be empty.
    std::set<int> targets = _checked_indices();
    if (targets.empty()) {
        for (const QTreeWidgetItem* item : tree->selectedItems())
            targets.insert(_item_index(item));
        for (const QModelIndex& index : mgmt->selectionModel()->selectedRows()) {
            if (const auto mapped = _mgmt_idx_map.find(index.row()); mapped != _mgmt_idx_map.end())
                targets.insert(mapped->second);
        }
    }
    if (targets.empty()) {
        if (const QTreeWidgetItem* current = tree->currentItem())
            targets.insert(_item_index(current));
    }
    return {targets.begin(), targets.end()};
}

Account* MainWindow::_acct(int idx) {
    return _acct_by_index(cfg, idx);
}

// --- header layouts ---

void MainWindow::_save_headers() {
    // Header signals raised before the restore has run would otherwise replace the saved layouts
    // with the start-up ones.
    if (!_headers_ready)
        return;
    cfg.header_ver = HEADER_VER;
    // saveState() returns raw bytes; hex turns them into plain text for the configuration, and
    // _from_hex reverses it.
    cfg.tree_header = tree->header()->saveState().toHex().toStdString();
    cfg.mgmt_header = mgmt->horizontalHeader()->saveState().toHex().toStdString();
    cfg.save();
}

void MainWindow::_restore_headers() {
    if (cfg.header_ver != HEADER_VER) {
        // A layout of another version is dropped; the next save writes the new one.
        cfg.tree_header.clear();
        cfg.mgmt_header.clear();
    } else {
        // Empty or malformed text is skipped and the header keeps its present layout.
        if (const std::optional<QByteArray> state = _from_hex(cfg.tree_header); state && !state->isEmpty())
            tree->header()->restoreState(*state);
        if (const std::optional<QByteArray> state = _from_hex(cfg.mgmt_header); state && !state->isEmpty()) {
            // The flag is set only when Qt accepts the state. After a refusal the first rebuild
            // still applies the default widths.
            if (mgmt->horizontalHeader()->restoreState(*state))
                _mgmt_header_set = true;
        }
    }
    // Set last: restoring the tree header can raise change signals, and a save at that point would
    // overwrite mgmt_header before it has been read.
    _headers_ready = true;
}

}  // namespace krv
