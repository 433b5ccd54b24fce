#include "krv_manager/item_colour_delegate.h"

#include <QBrush>
#include <QVariant>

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

}  // namespace krv
