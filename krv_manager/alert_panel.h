#pragma once
// The alert channels' settings panel ("消息提醒"): a list of channels, one form for the
// chosen one (name, on or off, its address and secret, which events it takes), 保存 and
// 发送测试. Edits stay in the panel until 保存 writes them; closing with edits asks.
//
// The address and the secret are never shown once stored: their fields start empty
// with a placeholder that says one is kept; typing replaces it, an empty field keeps
// it. A field shows what is typed only while it is being edited, and is emptied again
// after each save.

#include <map>
#include <string>
#include <vector>

#include <QDialog>

#include "krv_core/console/alert_channels.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace krv {

class AlertCenter;

class AlertPanel : public QDialog {
    Q_OBJECT
public:
    // The center outlives the panel.
    AlertPanel(AlertCenter& center, QWidget* parent = nullptr);

    // The channels as the panel holds them now, edits included.
    std::vector<AlertChannel> channels() const;
    bool dirty() const { return dirty_; }
    int current() const { return current_; }
    void select(int row);

    // Writes the channels; false, with the reason shown, when one is incomplete or the
    // file could not be written.
    bool save();
    // Sends the test message on the chosen channel as it stands; the answer shows
    // under the buttons.
    void send_test();

    QListWidget* list() const { return list_; }
    QComboBox* cb_new_kind() const { return cb_new_kind_; }
    QPushButton* btn_add() const { return btn_add_; }
    QPushButton* btn_remove() const { return btn_remove_; }
    QLineEdit* e_name() const { return e_name_; }
    QCheckBox* cb_enabled() const { return cb_enabled_; }
    QLineEdit* e_url() const { return e_url_; }
    QLineEdit* e_secret() const { return e_secret_; }
    QPushButton* btn_clear_secret() const { return btn_clear_secret_; }
    QLineEdit* e_chat() const { return e_chat_; }
    QCheckBox* cb_event(MachineEventKind kind) const { return cb_events_.at(kind); }
    QPushButton* btn_save() const { return btn_save_; }
    QPushButton* btn_test() const { return btn_test_; }
    QLabel* lbl_problem() const { return lbl_problem_; }
    QLabel* lbl_answer() const { return lbl_answer_; }
    QLabel* lbl_hint() const { return lbl_hint_; }

public slots:
    // Asks to save edits that are not yet saved, then closes.
    void reject() override;

private:
    // A channel with the address and secret it had when the panel opened or last saved.
    struct Draft {
        AlertChannel channel;
        std::string kept_url;
        std::string kept_secret;
    };

    void add_channel();
    void remove_channel();
    // The form shows the chosen draft.
    void show_draft();
    // The form's fields into the chosen draft.
    void take_form();
    void show_list();
    void tell(const QString& problem);

    AlertCenter& center_;
    std::vector<Draft> drafts_;
    int current_ = -1;
    bool dirty_ = false;
    bool showing_ = false;  // the form is being filled: its signals are no edits

    QListWidget* list_ = nullptr;
    QComboBox* cb_new_kind_ = nullptr;
    QPushButton* btn_add_ = nullptr;
    QPushButton* btn_remove_ = nullptr;
    QWidget* form_ = nullptr;
    QLabel* lbl_kind_ = nullptr;
    QLineEdit* e_name_ = nullptr;
    QCheckBox* cb_enabled_ = nullptr;
    QLabel* lbl_url_ = nullptr;
    QLineEdit* e_url_ = nullptr;
    QLabel* lbl_secret_ = nullptr;
    QLineEdit* e_secret_ = nullptr;
    QPushButton* btn_clear_secret_ = nullptr;
    QLabel* lbl_chat_ = nullptr;
    QLineEdit* e_chat_ = nullptr;
    std::map<MachineEventKind, QCheckBox*> cb_events_;
    QLabel* lbl_hint_ = nullptr;
    QLabel* lbl_problem_ = nullptr;
    QLabel* lbl_answer_ = nullptr;
    QPushButton* btn_save_ = nullptr;
    QPushButton* btn_test_ = nullptr;
    QPushButton* btn_close_ = nullptr;
};

}  // namespace krv
