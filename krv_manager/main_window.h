#pragma once
// The console's one window: the account tree and the management table over the
// ledger, the totals, the group buttons, and the refresh cycle that keeps them current.
// Its implementation is split by concern: layout, refresh, views, commands.

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QColor>
#include <QMainWindow>
#include <QPixmap>
#include <QString>

#include "krv_core/expert/command_channel.h"
#include "krv_core/records/ledger.h"
#include "krv_core/discovery/process_state.h"

class QCheckBox;
class QLabel;
class QPoint;
class QPushButton;
class QSpinBox;
class QStatusBar;
class QTableWidget;
class QTableWidgetItem;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace krv {

class StatBox;

// Version of the saved header layouts; a stored layout of another version is dropped.
inline constexpr int HEADER_VER = 13;

inline constexpr int REFRESH_MS = 30000;
inline constexpr int RISK_CHECK_MS = 5000;
inline constexpr int RISK_BLINK_MS = 600;
// Expert detection reads every terminal's chart files, so it runs at most this often.
inline constexpr double EA_SCAN_INTERVAL = 10.0;

// The support contact shown in the top bar.
inline constexpr char SUPPORT_CONTACT[] = "KorvelSupport";

// The application icon, a 48x48 PNG as Base64 text.
extern const char KRV_ICON_B64[];

// The icon scaled to size x size.
QPixmap _krv_pixmap(int size = 20);

// One account as the refresh hands it to the views.
struct RefreshRow {
    int idx = 0;
    Account acc;
    std::optional<AccountStatus> st;
    bool online = false;
    double pnl = 0.0;
    double equity = 0.0;
};

// What a rebuild of the views depends on; numbers that only change in place are left out.
struct SigRow {
    int idx = 0;
    std::string login;
    std::vector<std::string> eas;
    std::optional<std::string> src;
    bool online = false;
    bool paused = false;

    bool operator==(const SigRow&) const = default;
};
struct ChangeSig {
    bool weekend = false;
    std::vector<SigRow> rows;

    bool operator==(const ChangeSig&) const = default;
};

// One number cell of the table: its text and its colour (invalid: keep the default).
struct PnlCell {
    QString text;
    QColor color;
};
using PnlCells = std::array<PnlCell, 3>;  // today's P&L, equity, floating P&L

// Texts and colours of the three totals cards.
struct Totals {
    QString day, equity, flt;
    QString day_color, eq_color, flt_color;
};

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Seconds since the epoch; the window reads the time only through it.
    using Clock = std::function<double()>;

    // Loads the ledger, builds the window, starts the timers, synchronises the ledger
    // with the machine, places the expert into the installed terminal and refreshes.
    explicit MainWindow(Clock clock = {}, QWidget* parent = nullptr);

    // --- synchronisation and refresh ---
    void _sync_terminals();
    void load_terminals();
    void refresh();
    static QString _broker_name(const std::string& server);
    static bool _in_weekend_window(double now);
    bool _in_weekend_window() const;
    bool _hide_pnl(const std::optional<AccountStatus>& st = std::nullopt) const;
    static Totals _totals_texts(double day, double equity, double flt, bool weekend);
    ChangeSig _change_sig(const std::vector<RefreshRow>& rows, bool weekend) const;
    QString _ea_text(int idx) const;

    // --- the two account views ---
    void _rebuild_tree(const std::vector<RefreshRow>& rows, const std::set<int>& checked);
    void _rebuild_mgmt(const std::vector<RefreshRow>& rows,
                       std::optional<std::set<int>> checked = std::nullopt,
                       std::optional<bool> weekend = std::nullopt);
    void _update_mgmt_values(const std::vector<RefreshRow>& rows, bool weekend);
    PnlCells _pnl_cells(const std::optional<AccountStatus>& st, bool online, bool weekend) const;
    void _toggle_all(int state);
    void _toggle_all_mgmt(int state);
    void _on_item_checked(QTreeWidgetItem* item, int column);
    void _on_mgmt_checked(QTableWidgetItem* item);
    void _sync_mgmt_from_tree();
    void _sync_tree_from_mgmt();
    void _update_count();
    std::set<int> _checked_indices() const;
    void _clear_checks();
    void _sync_selection();
    std::vector<int> _selected_indices() const;
    Account* _acct(int idx);
    void _restore_headers();
    void _save_headers();

    // --- handlers of the group commands, account actions, alarm and notice board ---
    void group_cmd(const QString& cmd, const QString& label);
    void start_selected();
    void exit_selected();
    void _pop_arrange_menu();
    void create_terminals();
    void act_account(const QString& action, int idx);
    void detail_dialog(int idx);
    void _on_doubleclick(QTreeWidgetItem* item, int column);
    void _on_tree_context(const QPoint& pos);
    void _risk_check();
    void _risk_blink_btn();
    void _risk_btn_clicked();
    void _show_notice();

    // --- state (fields are open to the handlers of every console file and to tests) ---
    Config cfg;
    bool _algo_on = true;
    bool _minimized = false;
    std::map<int, std::vector<std::string>> _ea_cache;
    std::map<int, std::optional<std::string>> _ea_src;
    double _ea_last_scan = 0.0;
    bool _mgmt_header_set = false;
    bool _risk_alarming = false;
    double _risk_acked_worst = 0.0;
    double _risk_cooldown_until = 0.0;
    std::map<int, std::pair<double, std::optional<AccountStatus>>> _st_cache;
    bool _risk_blink_phase = false;
    RunningMap _run_map;
    std::optional<ChangeSig> _last_sig;
    std::map<int, int> _mgmt_idx_map;  // table row -> terminal number

    QTimer* timer = nullptr;
    QTimer* _risk_timer = nullptr;
    QTimer* _risk_blink_timer = nullptr;

    // --- widgets ---
    QWidget* title_group = nullptr;
    QPushButton* btn_closeall = nullptr;
    QPushButton* btn_algo = nullptr;
    QPushButton* btn_min = nullptr;
    QPushButton* btn_start = nullptr;
    QTreeWidget* tree = nullptr;
    QCheckBox* cb_all = nullptr;
    QLabel* lbl_count = nullptr;
    QSpinBox* sp_num = nullptr;
    QPushButton* btn_create = nullptr;
    QPushButton* btn_load = nullptr;
    QLabel* lbl_time = nullptr;
    QPushButton* btn_notice = nullptr;
    QPushButton* btn_risk = nullptr;
    StatBox* statbox = nullptr;
    QPushButton* btn_closelong = nullptr;
    QPushButton* btn_closeshort = nullptr;
    QPushButton* btn_closemart = nullptr;
    QPushButton* btn_refresh = nullptr;
    QPushButton* btn_exit = nullptr;
    QPushButton* btn_arrange = nullptr;
    QTableWidget* mgmt = nullptr;
    QCheckBox* cb_all_mgmt = nullptr;
    QStatusBar* status = nullptr;
    QLabel* lbl_note = nullptr;

private:
    double _now() const;
    void _deploy_ex5_installed();
    void _build();
    QWidget* _build_left();
    QWidget* _build_right();
    void _build_tree();
    void _build_mgmt();
    QWidget* _build_top_bar();
    QWidget* _build_mgmt_bar();
    QPushButton* _mk(const QString& text, const QString& cmd, const QString& style);
    QCheckBox* _mk_check_all(QWidget* header, int x, int y);
    QWidget* _mk_row_btn(const QString& text, const QString& style, const QString& cmd, int idx);
    QWidget* _mk_detail_btn(int idx);
    void _detect_experts(double now);
    void _apply_pnl_cell(int row, int column, const PnlCell& cell);

    Clock _clock;
    // Header changes are saved only once the stored layouts have been applied.
    bool _headers_ready = false;
};

// The window size for a primary screen's available area: 0.67 of its width and 0.7 of
// its height, each cut toward zero.
QSize _initial_size(const QSize& available);

}  // namespace krv
