#pragma once
// The panel behind "无人值守": the event history ("事件记录": time, terminal, event, what
// happened and what was done, newest first, filterable by terminal), what each terminal
// costs the machine ("资源占用": sorted by memory, with the machine's totals), and the
// unattended settings ("设置", every switch off until the trader turns it on). It follows
// each refresh while it is open.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTableWidget;
class QTabWidget;

namespace krv {

class MainWindow;
class UnattendedRunner;
struct UnattendedSettings;

class UnattendedPanel : public QDialog {
    Q_OBJECT
public:
    UnattendedPanel(MainWindow& window, UnattendedRunner& runner);

    // Fills the history and the resources from the model as it is now.
    void show_current();

    QTabWidget* tabs() const { return tabs_; }
    QTableWidget* history() const { return history_; }
    QComboBox* cb_terminal() const { return cb_terminal_; }
    QTableWidget* usage() const { return usage_; }
    QLabel* lbl_totals() const { return lbl_totals_; }
    QLabel* lbl_message() const { return lbl_message_; }
    QCheckBox* cb_frozen() const { return cb_frozen_; }
    QCheckBox* cb_stale() const { return cb_stale_; }
    QCheckBox* cb_stale_restart() const { return cb_stale_restart_; }
    QCheckBox* cb_daily() const { return cb_daily_; }
    QCheckBox* cb_skip_weekend() const { return cb_skip_weekend_; }
    QSpinBox* sp_frozen() const { return sp_frozen_; }
    QSpinBox* sp_stale() const { return sp_stale_; }
    QSpinBox* sp_pause() const { return sp_pause_; }
    QSpinBox* sp_memory() const { return sp_memory_; }
    QLineEdit* ed_time() const { return ed_time_; }
    QLineEdit* ed_terminals() const { return ed_terminals_; }

    // "保存设置": takes the fields, or says in the message line which one is not valid.
    void save_settings();

private:
    QWidget* build_history();
    QWidget* build_usage();
    QWidget* build_settings();
    void show_settings(const UnattendedSettings& s);
    void fill_history();
    void fill_terminal_filter();

    MainWindow& window_;
    UnattendedRunner& runner_;
    QTabWidget* tabs_ = nullptr;
    QTableWidget* history_ = nullptr;
    QComboBox* cb_terminal_ = nullptr;
    QTableWidget* usage_ = nullptr;
    QLabel* lbl_totals_ = nullptr;
    QLabel* lbl_message_ = nullptr;
    QCheckBox* cb_frozen_ = nullptr;
    QCheckBox* cb_stale_ = nullptr;
    QCheckBox* cb_stale_restart_ = nullptr;
    QCheckBox* cb_daily_ = nullptr;
    QCheckBox* cb_skip_weekend_ = nullptr;
    QSpinBox* sp_frozen_ = nullptr;
    QSpinBox* sp_stale_ = nullptr;
    QSpinBox* sp_pause_ = nullptr;
    QSpinBox* sp_memory_ = nullptr;
    QLineEdit* ed_time_ = nullptr;
    QLineEdit* ed_terminals_ = nullptr;
};

}  // namespace krv
