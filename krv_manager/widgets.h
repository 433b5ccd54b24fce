#pragma once
// Small builders the console's panels share.

#include <optional>
#include <string_view>

#include <QString>

class QCheckBox;
class QHBoxLayout;
class QPushButton;
class QWidget;

namespace krv {

// A std::string's UTF-8 text as a QString.
QString qs(std::string_view utf8);

// A horizontal row without margins.
QHBoxLayout* hbox_row(int spacing);

// Point size and weight of a widget's font, and its absolute letter spacing when given.
void set_font(QWidget* w, int point_size, bool bold, std::optional<double> letter_spacing = std::nullopt);

// A push button whose object name is the style word when the stylesheet has a class of
// that name ("danger", "gold", "primary", "cyan", "orange", "green"), none otherwise.
QPushButton* class_button(const QString& text, const QString& style);

// The small "全选 / 全不选" box placed over the first column of a view's header.
QCheckBox* check_all_box(QWidget* header, int x, int y);

}  // namespace krv
