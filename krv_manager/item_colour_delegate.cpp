#include "krv_manager/item_colour_delegate.h"

#include <QBrush>
#include <QColor>
#include <QPainter>
#include <QPen>
#include <QVariant>

#include "krv_manager/theme.h"

namespace krv {

void ItemColourDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    const QVariant foreground = index.data(Qt::ForegroundRole);
    if (!foreground.isValid())
        return;
    const QBrush brush = qvariant_cast<QBrush>(foreground);
    if (brush.style() == Qt::NoBrush)
        return;
    // Every colour group, as the base class does for the plain text colour.
    option->palette.setBrush(QPalette::Text, brush);
    option->palette.setBrush(QPalette::HighlightedText, brush);
}

void ItemColourDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    QStyledItemDelegate::paint(painter, option, index);
    if (!outlined(index))
        return;
    painter->save();
    painter->setPen(QPen(QColor(BLUE), 1));
    painter->setBrush(Qt::NoBrush);
    // The row's outline, cell by cell: top and bottom, and the outer sides.
    const QRect r = option.rect.adjusted(0, 0, -1, -1);
    painter->drawLine(r.topLeft(), r.topRight());
    painter->drawLine(r.bottomLeft(), r.bottomRight());
    if (index.column() == 0)
        painter->drawLine(r.topLeft(), r.bottomLeft());
    if (index.model() && index.column() == index.model()->columnCount(index.parent()) - 1)
        painter->drawLine(r.topRight(), r.bottomRight());
    painter->restore();
}

}  // namespace krv
