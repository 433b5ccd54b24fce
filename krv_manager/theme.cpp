#include "krv_manager/theme.h"

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPoint>
#include <QPolygon>

#include "krv_core/base/winpath.h"
#include "krv_core/os/files.h"
#include "krv_core/os/system.h"

namespace krv {

namespace {

Theme& theme_state() {
    static Theme state;
    return state;
}

QImage blank_image() {
    QImage img(THEME_IMAGE_SIZE, THEME_IMAGE_SIZE, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    return img;
}

// One filled triangle in opaque white, hard-edged.
QImage triangle(const QPolygon& points) {
    QImage img = blank_image();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 255));
    p.drawPolygon(points);
    return img;
}

QImage up_arrow() {
    const int s = THEME_IMAGE_SIZE;
    return triangle(QPolygon({QPoint(s / 2, 3), QPoint(s - 2, s - 3), QPoint(2, s - 3)}));
}

QImage down_arrow() {
    const int s = THEME_IMAGE_SIZE;
    return triangle(QPolygon({QPoint(s / 2, s - 3), QPoint(2, 3), QPoint(s - 2, 3)}));
}

// The check mark in the window background colour, hard-edged with sharp joints.
QImage check_mark() {
    QImage img = blank_image();
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(QColor(BG), 3, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.drawPolyline(QPolygon({QPoint(4, 10), QPoint(8, 14), QPoint(16, 5)}));
    return img;
}

// Writes the image as PNG through the OS layer. An image that cannot be written simply
// does not show; the rest of the stylesheet still applies, so nobody is told.
void write_png(const QImage& img, const std::string& path) {
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    if (!img.save(&buf, "PNG"))
        return;
    const os::Status written =
        os::write_file(path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    static_cast<void>(written);
}

std::string theme_dir() {
    return winpath::join(os::temp_dir(), THEME_DIR);
}

// A missing theme folder shows up as missing images, which the stylesheet survives.
void make_theme_dir() {
    const os::Status made = os::make_dirs(theme_dir());
    static_cast<void>(made);
}

// The path a url() of the stylesheet takes: the file as this host opens it, every
// backslash turned into a forward slash.
QString style_path(const std::string& path) {
    return QString::fromStdString(os::host_path(path)).replace(QChar('\\'), QChar('/'));
}

// Push-button classes by object name.
struct ButtonClass {
    const char* name;
    ButtonColours colours;
};

constexpr ButtonClass BUTTON_CLASSES[] = {
    {"primary", PRIMARY_BUTTON}, {"danger", DANGER_BUTTON}, {"gold", GOLD_BUTTON},
    {"cyan", CYAN_BUTTON},       {"orange", ORANGE_BUTTON}, {"green", GREEN_BUTTON},
};

// The row buttons of the management table by their style word.
struct RowButtonClass {
    const char* style;
    ButtonColours colours;
};

constexpr RowButtonClass ROW_BUTTON_CLASSES[] = {
    {"primary", PRIMARY_BUTTON}, {"danger", DANGER_BUTTON}, {"green", GREEN_BUTTON},
    {"orange", ORANGE_BUTTON},   {"cyan", CYAN_BUTTON},
};

QString gradient(const char* top, const char* bottom) {
    return QStringLiteral("qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2)").arg(top, bottom);
}

QString button_class_rules(const ButtonClass& c) {
    const QString sel = QStringLiteral("QPushButton#") + c.name;
    const ButtonColours& b = c.colours;
    return QStringLiteral(
               "%1 { background: %2; color: %3; border: 1px solid %4; border-bottom: 3px solid %5; }\n"
               "%1:hover { background: %6; }\n"
               "%1:pressed { background: %7; border-bottom: 1px solid %5; }\n")
        .arg(sel, gradient(b.top, b.bottom), b.text, b.border, b.edge, gradient(b.hover_top, b.hover_bottom),
             gradient(b.bottom, b.bottom));
}

// The general rules; {NAME} marks a palette colour or an image path.
constexpr char GENERAL_RULES[] = R"css(
* { font-family: "Microsoft YaHei", "Segoe UI"; }
QMainWindow, QWidget#root { background: {BG}; }
QDialog { background: {BG}; }
QLabel { color: {FG}; }
QLabel#sub { color: {FG2}; }
QLineEdit { background: {INPUT_BG}; color: {INPUT_FG}; border: 1px solid {BORDER2}; border-radius: 5px; padding: 5px 8px; }
QLineEdit:focus { border: 1px solid {BLUE}; }
QSpinBox, QDoubleSpinBox { background: {BG3}; color: {FG}; border: 1px solid {BORDER2}; border-radius: 5px; padding: 2px 6px; }
QSpinBox:focus, QDoubleSpinBox:focus { border: 1px solid {BLUE}; }
QSpinBox::up-button, QDoubleSpinBox::up-button { subcontrol-origin: border; subcontrol-position: top right; width: 26px; height: 15px; background: {BG2}; border: none; border-left: 1px solid {BORDER2}; }
QSpinBox::up-button:hover, QDoubleSpinBox::up-button:hover { background: {HOVER_BG}; }
QSpinBox::down-button, QDoubleSpinBox::down-button { subcontrol-origin: border; subcontrol-position: bottom right; width: 26px; height: 15px; background: {BG2}; border: none; border-left: 1px solid {BORDER2}; }
QSpinBox::down-button:hover, QDoubleSpinBox::down-button:hover { background: {HOVER_BG}; }
QSpinBox::up-arrow, QDoubleSpinBox::up-arrow { image: url({SPIN_UP}); width: 11px; height: 11px; }
QSpinBox::down-arrow, QDoubleSpinBox::down-arrow { image: url({SPIN_DN}); width: 11px; height: 11px; }
QTableWidget, QTreeWidget { background: {BG2}; color: {FG}; border: 1px solid {BORDER}; gridline-color: {BORDER}; }
QTableWidget::item:selected, QTreeWidget::item:selected { background: {SELECTED_BG}; }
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
QMessageBox { background: {BG}; }
QMessageBox QLabel { color: {FG}; }
QMenu { background: {BG2}; color: {FG}; border: 1px solid {BORDER2}; padding: 4px 0px; }
QMenu::item { padding: 6px 24px 6px 24px; background: transparent; }
QMenu::item:selected { background: {SELECTED_BG}; color: {FG}; }
QMenu::item:disabled { color: {FG2}; }
QMenu::separator { height: 1px; background: {BORDER2}; margin: 4px 8px; }
QMenu::indicator { width: 14px; height: 14px; left: 6px; }
QMenu::indicator:checked { image: url({CHECK}); background: white; border: 1px solid {BORDER2}; border-radius: 3px; }
QToolTip { background: {BG3}; color: {FG}; border: 1px solid {BORDER2}; padding: 4px; }
QProgressDialog { background: {BG}; }
QProgressBar { background: {BG2}; color: {FG}; border: 1px solid {BORDER2}; border-radius: 4px; text-align: center; }
QProgressBar::chunk { background: {BLUE}; border-radius: 3px; }
QGroupBox { border: 1px solid {BORDER}; border-radius: 6px; margin-top: 12px; color: {FG}; font-weight: bold; }
QGroupBox::title { subcontrol-origin: margin; left: 10px; padding: 0px 4px; }
QPushButton { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 {BTN_TOP}, stop:1 {BTN_BOTTOM}); color: {FG}; border: 1px solid {BORDER2}; border-bottom: 3px solid {BTN_EDGE}; border-radius: 6px; padding: 6px 12px; }
QPushButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 {BTN_HOVER_TOP}, stop:1 {BTN_HOVER_BOTTOM}); }
QPushButton:pressed { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 {BTN_PRESSED}, stop:1 {BTN_BOTTOM}); border-bottom: 1px solid {BTN_EDGE}; }
)css";

constexpr char GHOST_RULES[] =
    R"css(QPushButton#ghost { background: transparent; color: {FG2}; border: 1px solid {BORDER2}; }
QPushButton#ghost:hover { background: {GHOST_HOVER}; color: {FG}; }
)css";

}  // namespace

QString raised_style(const RaisedLook& look) {
    const ButtonColours& b = look.colours;
    return QStringLiteral(
               "QPushButton { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %1, stop:1 %2);"
               " color: %9; border: 1px solid %3; border-bottom: 2px solid %4; border-radius: 5px;"
               " padding: 0px %7px; font-size: %8px; font-weight: bold; }"
               "QPushButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %5, stop:1 "
               "%6); }"
               "QPushButton:pressed { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 %2, stop:1 "
               "%2);"
               " border-bottom: 1px solid %4; }")
        .arg(b.top, b.bottom, b.border, b.edge, b.hover_top, b.hover_bottom)
        .arg(look.pad_x)
        .arg(look.font_px)
        .arg(b.text);
}

const ButtonColours* row_button_colours(const QString& style) {
    for (const RowButtonClass& c : ROW_BUTTON_CLASSES) {
        if (style == QLatin1String(c.style))
            return &c.colours;
    }
    return nullptr;
}

QColor tone_colour(Tone tone) {
    switch (tone) {
        case Tone::plain:
            return {};
        case Tone::neutral:
            return QColor(FG);
        case Tone::muted:
            return QColor(FG2);
        case Tone::gain:
            return QColor(GREEN);
        case Tone::loss:
            return QColor(RED);
    }
    return {};
}

QString tone_css(Tone tone) {
    switch (tone) {
        case Tone::plain:
            return {};
        case Tone::neutral:
            return QString::fromLatin1(FG);
        case Tone::muted:
            return QString::fromLatin1(FG2);
        case Tone::gain:
            return QString::fromLatin1(GREEN);
        case Tone::loss:
            return QString::fromLatin1(RED);
    }
    return {};
}

const Theme& theme() {
    return theme_state();
}

std::string theme_image(const char* file) {
    return winpath::join(theme_dir(), file);
}

std::pair<QString, QString> spin_arrows() {
    make_theme_dir();
    const std::string up = theme_image(SPIN_UP_FILE);
    const std::string dn = theme_image(SPIN_DN_FILE);
    if (!os::exists(up) || !os::exists(dn)) {
        write_png(up_arrow(), up);
        write_png(down_arrow(), dn);
    }
    return {style_path(up), style_path(dn)};
}

QString check_icon() {
    make_theme_dir();
    const std::string check = theme_image(CHECK_FILE);
    if (!os::exists(check))
        write_png(check_mark(), check);
    return style_path(check);
}

QString build_style(const QString& spin_up, const QString& spin_dn, const QString& check) {
    QString css = QString::fromUtf8(GENERAL_RULES);
    for (const ButtonClass& c : BUTTON_CLASSES)
        css += button_class_rules(c);
    css += QString::fromUtf8(GHOST_RULES);
    const std::pair<const char*, QString> fills[] = {
        {"{BG}", BG},
        {"{BG2}", BG2},
        {"{BG3}", BG3},
        {"{BORDER}", BORDER},
        {"{BORDER2}", BORDER2},
        {"{FG}", FG},
        {"{FG2}", FG2},
        {"{BLUE}", BLUE},
        {"{HOVER_BG}", HOVER_BG},
        {"{SELECTED_BG}", SELECTED_BG},
        {"{GHOST_HOVER}", GHOST_HOVER},
        {"{INPUT_BG}", INPUT_BG},
        {"{INPUT_FG}", INPUT_FG},
        {"{BTN_TOP}", PLAIN_BUTTON.top},
        {"{BTN_BOTTOM}", PLAIN_BUTTON.bottom},
        {"{BTN_EDGE}", PLAIN_BUTTON.edge},
        {"{BTN_HOVER_TOP}", PLAIN_BUTTON.hover_top},
        {"{BTN_HOVER_BOTTOM}", PLAIN_BUTTON.hover_bottom},
        {"{BTN_PRESSED}", PLAIN_BUTTON_PRESSED},
        {"{SPIN_UP}", spin_up},
        {"{SPIN_DN}", spin_dn},
        {"{CHECK}", check},
    };
    for (const auto& [token, value] : fills)
        css.replace(QLatin1String(token), value);
    return css;
}

QPalette theme_palette() {
    QPalette p;
    const QColor bg(BG), bg2(BG2), bg3(BG3), fg(FG), fg2(FG2), border(BORDER2);
    p.setColor(QPalette::Window, bg);
    p.setColor(QPalette::WindowText, fg);
    p.setColor(QPalette::Base, bg2);
    p.setColor(QPalette::AlternateBase, bg3);
    p.setColor(QPalette::Text, fg);
    p.setColor(QPalette::Button, bg3);
    p.setColor(QPalette::ButtonText, fg);
    p.setColor(QPalette::BrightText, QColor(RED));
    p.setColor(QPalette::Highlight, QColor(SELECTED_BG));
    p.setColor(QPalette::HighlightedText, fg);
    p.setColor(QPalette::ToolTipBase, bg3);
    p.setColor(QPalette::ToolTipText, fg);
    p.setColor(QPalette::PlaceholderText, fg2);
    p.setColor(QPalette::Link, QColor(BLUE));
    p.setColor(QPalette::Light, border);
    p.setColor(QPalette::Midlight, bg3);
    p.setColor(QPalette::Mid, border);
    p.setColor(QPalette::Dark, bg);
    p.setColor(QPalette::Shadow, QColor(Qt::black));
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, fg2);
    return p;
}

void apply_theme(QApplication& app) {
    app.setPalette(theme_palette());
    app.setStyleSheet(theme().style);
}

void init_theme() {
    Theme& t = theme_state();
    std::tie(t.spin_up, t.spin_dn) = spin_arrows();
    t.check = check_icon();
    t.style = build_style(t.spin_up, t.spin_dn, t.check);
}

}  // namespace krv
