#include "krv_manager/widgets.h"

#include <QCheckBox>
#include <QFont>
#include <QHBoxLayout>
#include <QPushButton>

#include "krv_manager/theme.h"

namespace krv {

namespace {

// Object names that pick one of the stylesheet's button classes.
constexpr const char* BUTTON_CLASSES[] = {"danger", "gold", "primary", "cyan", "orange", "green"};

}  // namespace

QString qs(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

QHBoxLayout* hbox_row(int spacing) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

void set_font(QWidget* w, int point_size, bool bold, std::optional<double> letter_spacing) {
    QFont f = w->font();
    f.setPointSize(point_size);
    f.setBold(bold);
    if (letter_spacing)
        f.setLetterSpacing(QFont::AbsoluteSpacing, *letter_spacing);
    w->setFont(f);
}

QPushButton* class_button(const QString& text, const QString& style) {
    auto* btn = new QPushButton(text);
    for (const char* name : BUTTON_CLASSES) {
        if (style == QLatin1String(name))
            btn->setObjectName(style);
    }
    return btn;
}

QCheckBox* check_all_box(QWidget* header, int x, int y) {
    auto* cb = new QCheckBox(header);
    cb->setFixedSize(16, 16);
    cb->setToolTip(QStringLiteral("全选 / 全不选"));
    const QString box = QStringLiteral(
                            "width: 14px; height: 14px; background: white; border: 1px solid %1; "
                            "border-radius: 3px;")
                            .arg(BORDER2);
    cb->setStyleSheet(QStringLiteral("QCheckBox { background: transparent; }"
                                     "QCheckBox::indicator { %1 }"
                                     "QCheckBox::indicator:checked { %1 image: url(%2); }")
                          .arg(box, theme().check));
    cb->move(x, y);
    cb->raise();
    return cb;
}

}  // namespace krv
