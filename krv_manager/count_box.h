#pragma once
// The count box of "创建 N 个终端". A plain spin box bends what is typed into its range
// without a word (100 shows 10, 0 keeps the last value), and the creation then makes
// terminals nobody asked for. This one shows whatever whole number is typed, so that the
// number used is the number shown and the caller can refuse one out of range; its
// arrows stay within the range.

#include <QSpinBox>

namespace krv {

class CountBox : public QSpinBox {
    Q_OBJECT
public:
    // The arrows' range; typing takes any whole number of up to three digits.
    CountBox(int minimum, int maximum, QWidget* parent = nullptr);

    int allowed_min() const { return min_; }
    int allowed_max() const { return max_; }

    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override;

private:
    int min_;
    int max_;
};

}  // namespace krv
