#pragma once
// The two rows of command buttons: the three big group buttons of the left panel and
// the account-management bar above the table. Their commands go out as signals; the
// window wires them to the group commands.

#include <QString>
#include <QWidget>

class QPushButton;

namespace krv {

class GroupBar : public QWidget {
    Q_OBJECT
public:
    explicit GroupBar(QWidget* parent = nullptr);

    QPushButton* btn_closeall() const { return btn_closeall_; }
    QPushButton* btn_algo() const { return btn_algo_; }
    QPushButton* btn_min() const { return btn_min_; }

signals:
    // A group button was pressed: its command word and the text it was built with,
    // whatever it shows later.
    void command(const QString& cmd, const QString& label);

private:
    QPushButton* btn_closeall_ = nullptr;
    QPushButton* btn_algo_ = nullptr;
    QPushButton* btn_min_ = nullptr;
};

class ManagementBar : public QWidget {
    Q_OBJECT
public:
    explicit ManagementBar(QWidget* parent = nullptr);

    QPushButton* btn_closelong() const { return btn_closelong_; }
    QPushButton* btn_closeshort() const { return btn_closeshort_; }
    QPushButton* btn_closemart() const { return btn_closemart_; }
    QPushButton* btn_refresh() const { return btn_refresh_; }
    QPushButton* btn_exit() const { return btn_exit_; }
    QPushButton* btn_arrange() const { return btn_arrange_; }

signals:
    // One of the three close buttons: its command word and the text it was built with.
    void command(const QString& cmd, const QString& label);

private:
    QPushButton* btn_closelong_ = nullptr;
    QPushButton* btn_closeshort_ = nullptr;
    QPushButton* btn_closemart_ = nullptr;
    QPushButton* btn_refresh_ = nullptr;
    QPushButton* btn_exit_ = nullptr;
    QPushButton* btn_arrange_ = nullptr;
};

}  // namespace krv
