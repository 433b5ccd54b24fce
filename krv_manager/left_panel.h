#pragma once
// The fixed-width left panel: the title, the three big group buttons, the account tree
// with its start button and counter, and the row that creates terminals and reloads
// the accounts. The tree itself belongs to the account views; the panel only places it.

#include <QWidget>

class QLabel;
class QPushButton;
class QSpinBox;
class QTreeWidget;

namespace krv {

class GroupBar;

class LeftPanel : public QWidget {
    Q_OBJECT
public:
    explicit LeftPanel(QTreeWidget* tree, QWidget* parent = nullptr);

    QWidget* title_group() const { return title_group_; }
    GroupBar* group_bar() const { return group_bar_; }
    QPushButton* btn_start() const { return btn_start_; }
    QLabel* lbl_count() const { return lbl_count_; }
    QSpinBox* sp_num() const { return sp_num_; }
    QPushButton* btn_create() const { return btn_create_; }
    QPushButton* btn_load() const { return btn_load_; }

private:
    QWidget* title_group_ = nullptr;
    GroupBar* group_bar_ = nullptr;
    QPushButton* btn_start_ = nullptr;
    QLabel* lbl_count_ = nullptr;
    QSpinBox* sp_num_ = nullptr;
    QPushButton* btn_create_ = nullptr;
    QPushButton* btn_load_ = nullptr;
};

}  // namespace krv
