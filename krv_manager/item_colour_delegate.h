#pragma once
// Item views paint a selected row in the palette's highlighted-text colour, which would
// turn the green and red of the online column (and the table's green online login)
// white exactly when the user picks a row. This delegate keeps an item's own text
// colour in the selected state too; items without one keep the usual colours.

#include <functional>

#include <QStyledItemDelegate>

namespace krv {

class ItemColourDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Public, so that the chosen colours can be checked without painting.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

    // Items for which this is true get an outline in the theme's blue: a row that is
    // chosen without being selected.
    void set_outlined(std::function<bool(const QModelIndex&)> outlined) { outlined_ = std::move(outlined); }
    bool outlined(const QModelIndex& index) const { return outlined_ && outlined_(index); }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    std::function<bool(const QModelIndex&)> outlined_;
};

}  // namespace krv
