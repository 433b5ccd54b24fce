#include "krv_manager/theme.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPoint>
#include <QPolygon>

#include "krv_core/os/files.h"
#include "krv_core/os/system.h"
#include "krv_core/base/winpath.h"

namespace krv {

QString _SPIN_UP;
QString _SPIN_DN;
QString _CHECK;
QString STYLE;

namespace {

QImage _blank_image() {
    QImage img(THEME_IMAGE_SIZE, THEME_IMAGE_SIZE, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    return img;
}

// One filled triangle in opaque white, hard-edged.
QImage _triangle(const QPolygon& points) {
    QImage img = _blank_image();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 255));
    p.drawPolygon(points);
    return img;
}

QImage _up_arrow() {
    const int s = THEME_IMAGE_SIZE;
    return _triangle(QPolygon({QPoint(s / 2, 3), QPoint(s - 2, s - 3), QPoint(2, s - 3)}));
}

QImage _down_arrow() {
    const int s = THEME_IMAGE_SIZE;
    return _triangle(QPolygon({QPoint(s / 2, s - 3), QPoint(2, 3), QPoint(s - 2, 3)}));
}

// The check mark in the window background colour, hard-edged with sharp joints.
QImage _check_mark() {
    QImage img = _blank_image();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(QColor(17, 22, 31, 255), 3, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.drawPolyline(QPolygon({QPoint(4, 10), QPoint(8, 14), QPoint(16, 5)}));
    return img;
}

// Writes the image as PNG through the OS layer; a refused write leaves the image
// missing, which the stylesheet survives.
void _write_png(const QImage& img, const std::string& path) {
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    if (!img.save(&buf, "PNG"))
        return;
    os::write_file(path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

std::string _theme_dir() {
    return winpath::join(os::temp_dir(), THEME_DIR);
}

// The path a url() of the stylesheet takes: the file as this host opens it, every
// backslash turned into a forward slash.
QString _style_path(const std::string& path) {
    return QString::fromStdString(os::host_path(path)).replace(QChar('\\'), QChar('/'));
}

// Push-button classes: background stops, text, border, bottom border, hover stops,
// pressed colour. The general rule gives every button its radius and padding.
struct ButtonClass {
    const char* name;
    const char* top;
    const char* bottom;
    const char* text;
    const char* border;
    const char* edge;
    const char* hover_top;
    const char* hover_bottom;
};

constexpr ButtonClass BUTTON_CLASSES[] = {
    {"primary", "#4c9aff", "#2b6fe0", "white", "#1f5fbf", "#1a4f9e", "#5faaff", "#3883f0"},
    {"danger", "#ff6a5f", "#d83a32", "white", "#b52e27", "#9c2721", "#ff7d73", "#e8483f"},
    {"gold", "#f0c040", "#c8900f", "#1a1a1a", "#a67c0e", "#8f6a0c", "#f5cc55", "#d49a12"},
    {"cyan", "#16b8c9", "#0a8598", "white", "#086e7e", "#075d6b", "#1cc5d6", "#0c94a8"},
    {"orange", "#f0963a", "#c96a06", "white", "#a85a05", "#914d04", "#f4a54e", "#d57608"},
};

QString _gradient(const char* top, const char* bottom) {
    return QStringLiteral("qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2)").arg(top, bottom);
}

QString _button_class_rules(const ButtonClass& c) {
    const QString sel = QStringLiteral("QPushButton#") + c.name;
    return QStringLiteral(
               "%1 { background: %2; color: %3; border: 1px solid %4; border-bottom: 3px solid %5; }\n"
               "%1:hover { background: %6; }\n"
               "%1:pressed { background: %7; border-bottom: 1px solid %5; }\n")
        .arg(sel, _gradient(c.top, c.bottom), c.text, c.border, c.edge,
             _gradient(c.hover_top, c.hover_bottom), _gradient(c.bottom, c.bottom));
}

// The general rules; {NAME} marks a palette colour or an image path.
constexpr char GENERAL_RULES[] = R"css(
* { font-family: "Microsoft YaHei", "Segoe UI"; }
QMainWindow, QWidget#root { background: {BG}; }
QDialog { background: {BG}; }
QLabel { color: {FG}; }
QLabel#sub { color: {FG2}; }
QLineEdit { background: #ffffff; color: #1a1a1a; border: 1px solid {BORDER2}; border-radius: 5px; padding: 5px 8px; }
QLineEdit:focus { border: 1px solid {BLUE}; }
QSpinBox, QDoubleSpinBox { background: {BG3}; color: {FG}; border: 1px solid {BORDER2}; border-radius: 5px; padding: 2px 6px; }
QSpinBox:focus, QDoubleSpinBox:focus { border: 1px solid {BLUE}; }
QSpinBox::up-button { subcontrol-origin: border; subcontrol-position: top right; width: 26px; height: 15px; background: {BG2}; border: none; border-left: 1px solid {BORDER2}; }
QSpinBox::up-button:hover { background: #39485f; }
QSpinBox::down-button { subcontrol-origin: border; subcontrol-position: bottom right; width: 26px; height: 15px; background: {BG2}; border: none; border-left: 1px solid {BORDER2}; }
QSpinBox::down-button:hover { background: #39485f; }
QSpinBox::up-arrow { image: url({SPIN_UP}); width: 11px; height: 11px; }
QSpinBox::down-arrow { image: url({SPIN_DN}); width: 11px; height: 11px; }
QTableWidget, QTreeWidget { background: {BG2}; color: {FG}; border: 1px solid {BORDER}; gridline-color: {BORDER}; }
QTableWidget::item:selected, QTreeWidget::item:selected { background: #2c4a6e; }
QTreeWidget::indicator, QTableWidget::indicator { width: 16px; height: 16px; background: white; border: 1px solid {BORDER2}; border-radius: 3px; }
QTreeWidget::indicator:checked, QTableWidget::indicator:checked { width: 16px; height: 16px; background: white; border: 1px solid {BORDER2}; border-radius: 3px; image: url({CHECK}); }
QTreeWidget::item { padding: 4px 2px; }
QHeaderView::section { background: {BG3}; color: {FG2}; border: none; padding: 6px; }
QScrollBar:vertical { background: {BG}; width: 10px; }
QScrollBar::handle:vertical { background: {BORDER2}; border-radius: 5px; min-height: 30px; }
QScrollBar:horizontal { background: {BG}; height: 10px; }
QScrollBar::handle:horizontal { background: {BORDER2}; border-radius: 5px; min-width: 30px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
QStatusBar { background: {BG3}; color: {FG2}; }
QGroupBox { border: 1px solid {BORDER}; border-radius: 6px; margin-top: 12px; color: {FG}; font-weight: bold; }
QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0px 4px; }
QPushButton { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #2c3a50, stop:1 #1a2230); color: {FG}; border: 1px solid {BORDER2}; border-bottom: 3px solid #101826; border-radius: 6px; padding: 6px 12px; }
QPushButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #39485f, stop:1 #232f42); }
QPushButton:pressed { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #1f2836, stop:1 #1a2230); border-bottom: 1px solid #101826; }
)css";

constexpr char GHOST_RULES[] =
    R"css(QPushButton#ghost { background: transparent; color: {FG2}; border: 1px solid {BORDER2}; }
QPushButton#ghost:hover { background: #2a3648; color: {FG}; }
)css";

}  // namespace

std::string _theme_image(const char* file) {
    return winpath::join(_theme_dir(), file);
}

std::pair<QString, QString> _spin_arrows() {
    os::make_dirs(_theme_dir());
    const std::string up = _theme_image(SPIN_UP_FILE);
    const std::string dn = _theme_image(SPIN_DN_FILE);
    if (!os::exists(up) || !os::exists(dn)) {
        _write_png(_up_arrow(), up);
        _write_png(_down_arrow(), dn);
    }
    return {_style_path(up), _style_path(dn)};
}

QString _check_icon() {
    os::make_dirs(_theme_dir());
    const std::string check = _theme_image(CHECK_FILE);
    if (!os::exists(check))
        _write_png(_check_mark(), check);
    return _style_path(check);
}

QString _build_style(const QString& spin_up, const QString& spin_dn, const QString& check) {
    QString css = QString::fromUtf8(GENERAL_RULES);
    for (const ButtonClass& c : BUTTON_CLASSES)
        css += _button_class_rules(c);
    css += QString::fromUtf8(GHOST_RULES);
    const std::pair<const char*, QString> fills[] = {
        {"{BG}", BG},           {"{BG2}", BG2},         {"{BG3}", BG3},     {"{BORDER}", BORDER},
        {"{BORDER2}", BORDER2}, {"{FG}", FG},           {"{FG2}", FG2},     {"{BLUE}", BLUE},
        {"{SPIN_UP}", spin_up}, {"{SPIN_DN}", spin_dn}, {"{CHECK}", check},
    };
    for (const auto& [token, value] : fills)
        css.replace(QLatin1String(token), value);
    return css;
}

void init_theme() {
    std::tie(_SPIN_UP, _SPIN_DN) = _spin_arrows();
    _CHECK = _check_icon();
    STYLE = _build_style(_SPIN_UP, _SPIN_DN, _CHECK);
}

}  // namespace krv
