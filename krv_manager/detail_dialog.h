#pragma once
// The account-detail dialog: the account's live status as read just before it opened,
// and single commands to the expert of its terminal. The commands go into the
// terminal's command file directly, also on a terminal without the Korvel expert: these
// buttons never close through the client interface. No answer of the expert is awaited;
// the message line only confirms that the line was written, or says why it was not.

#include <optional>
#include <string_view>

#include <QDialog>
#include <QString>

#include "krv_core/base/account_status.h"
#include "krv_core/console/terminal_health.h"
#include "krv_core/console/terminal_usage.h"
#include "krv_core/records/ledger.h"

class QLabel;
class QPushButton;

namespace krv {

class DetailDialog : public QDialog {
    Q_OBJECT
public:
    // The status is the one read just before (absent: no data); weekend tells whether
    // the P&L figures are hidden. The ledger must outlive the dialog.
    DetailDialog(QWidget* parent, int idx, const Account& acc, const std::optional<AccountStatus>& st,
                 const Config& cfg, bool weekend);

    // Adds the box of what the terminal costs the machine (memory, CPU over the last
    // refresh, uptime) and, for an unwell terminal, what is wrong with it.
    void show_usage(const std::optional<TerminalUsage>& usage, TerminalHealth health, double now);

    // Appends the command word to the terminal's command file and confirms it in the
    // message line; a line that cannot be written is reported there instead.
    void send(std::string_view cmd);
    // Runs the parameter dialog over this one and, when it is accepted, sends set_param
    // with its values. Cancelled, nothing is sent and the message line stays.
    void param();

    QLabel* lbl() const { return lbl_; }
    // The command button with the text, or nullptr.
    QPushButton* button(const QString& text) const;
    // The value shown in the status grid beside the name, or an empty text.
    QString value(const QString& name) const;

private:
    // Writes one command line; false (and the reason in the message line) when it fails.
    bool write(std::string_view cmd, std::string_view arg);

    int idx_;
    const Config& cfg_;
    QLabel* lbl_ = nullptr;
};

}  // namespace krv
