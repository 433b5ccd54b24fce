#pragma once
// The two account views over the same rows: the account tree of the left panel and the
// management table of the right panel. They share their check marks (kept in step by
// terminal number), a one-way selection link from the table to the tree, the command
// targets, and the saved layouts of their headers. Rows are found everywhere by the
// fixed terminal number, never by their position. Texts that the fixed column widths
// may cut short (and every header) carry their full text as a tooltip, and a selected
// row keeps the green and red of its online state.

#include <functional>
#include <map>
#include <set>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QString>

#include "krv_core/console/headers.h"
#include "krv_core/console/refresh.h"

class QCheckBox;
class QHeaderView;
class QPushButton;
class QTableWidget;
class QTableWidgetItem;
class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace krv {

class AccountViews : public QObject {
    Q_OBJECT
public:
    explicit AccountViews(QObject* parent = nullptr);

    // The widgets are made by these two, in the order the window lays itself out; the
    // panels that place them own them from then on.
    QTreeWidget* build_tree();
    QTableWidget* build_mgmt();

    QTreeWidget* tree() const { return tree_; }
    QTableWidget* mgmt() const { return mgmt_; }
    QCheckBox* cb_all() const { return cb_all_; }
    QCheckBox* cb_all_mgmt() const { return cb_all_mgmt_; }

    // Both views made anew from the rows; the given numbers come back checked.
    void rebuild(const std::vector<RefreshRow>& rows, const std::set<int>& checked);
    // Rewrites only the table's number cells. False when the table's rows no longer
    // match the rows given (then the rest is left alone and the views should be made
    // anew); no widget is made either way.
    [[nodiscard]] bool update_values(const std::vector<RefreshRow>& rows);

    // The numbers checked in either view.
    std::set<int> checked_indices() const;
    // Unchecks every row and both check-all boxes without running the toggles.
    void clear_checks();
    // What a command applies to, ascending: the checked numbers; else the selected rows
    // of both views; else the tree's current row when the user made it current with a
    // click or a key (Qt makes a row current on its own when the tree gets the focus
    // back, without drawing it); possibly nothing.
    std::vector<int> selected_indices() const;

    // Table row -> terminal number, as the last rebuild made them.
    const std::map<int, int>& mgmt_idx_map() const { return mgmt_idx_map_; }
    // The table's column widths are settled (restored, or set by the first rebuild).
    bool mgmt_header_set() const { return mgmt_header_set_; }

    // Applies the stored header layouts. Header changes are announced only from here on,
    // so that the widths set while building never overwrite a stored layout.
    void restore_headers(const StoredLayouts& layouts);
    QByteArray tree_header_state() const;
    QByteArray mgmt_header_state() const;

signals:
    // A check mark changed in either view (the counter follows).
    void checks_changed();
    // A header section was resized or moved after the layouts were restored.
    void headers_changed();
    // A row button of the table: its command word and the row's terminal number.
    void account_action(const QString& cmd, int idx);
    // The row's "详情" button.
    void detail_requested(int idx);

private:
    void rebuild_tree(const std::vector<RefreshRow>& rows, const std::set<int>& checked);
    void rebuild_mgmt(const std::vector<RefreshRow>& rows, const std::set<int>& checked);
    // Puts the row button with the text, tone and command word into the cell, reusing
    // the button a cell already holds: a rebuild every few refreshes would otherwise
    // make hundreds of widgets anew.
    void set_row_button(int row, int column, const QString& text, const char* tone, const QString& cmd,
                        int idx);
    void apply_pnl_cell(int row, int column, const Figure& cell);
    // Widens each section from `first` on (but a stretched last one) to its header text
    // and its content (the widest cell, by `content`), never narrower than it is.
    static void fit_columns(QHeaderView* header, const std::function<int(int)>& content, int first);

    void toggle_all(int state);
    void toggle_all_mgmt(int state);
    void on_item_checked(QTreeWidgetItem* item, int column);
    void on_mgmt_checked(QTableWidgetItem* item);
    void sync_mgmt_from_tree();
    void sync_tree_from_mgmt();
    void sync_selection();
    void on_header_changed();

    QTreeWidget* tree_ = nullptr;
    QTableWidget* mgmt_ = nullptr;
    QCheckBox* cb_all_ = nullptr;
    QCheckBox* cb_all_mgmt_ = nullptr;
    std::map<int, int> mgmt_idx_map_;
    int user_current_ = 0;  // the terminal of the current row the user made; 0 for none
    bool mgmt_header_set_ = false;
    bool headers_ready_ = false;
};

}  // namespace krv
