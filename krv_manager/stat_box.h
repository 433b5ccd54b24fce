#pragma once
// The three totals cards at the top of the right panel: today's P&L, total equity and
// floating P&L. The value font follows the widget's width.

#include <array>

#include <QFrame>
#include <QString>

class QLabel;
class QResizeEvent;

namespace krv {

class StatBox : public QFrame {
    Q_OBJECT
public:
    static constexpr int CARDS = 3;

    explicit StatBox(QWidget* parent = nullptr);

    // Stores the three texts and colours (day, equity, floating) and shows them.
    void set_vals(const QString& pnl, const QString& equity, const QString& flt, const QString& pnl_color,
                  const QString& eq_color, const QString& flt_color);

    // The value font size in pixels for a widget of the given width.
    static int value_px(int width);

    const std::array<QLabel*, CARDS>& values() const { return vals_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void apply();

    std::array<QLabel*, CARDS> vals_{};
    std::array<QString, CARDS> texts_;
    std::array<QString, CARDS> colors_;
};

}  // namespace krv
