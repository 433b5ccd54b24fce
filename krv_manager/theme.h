#pragma once
// The console's one dark theme: the palette (every colour the console paints with is
// named here), the application stylesheet and the three small images the stylesheet
// needs. Qt style sheets take no inline image data, so the images are drawn into
// <temp>\krv_manager at program start and referenced by path.

#include <string>
#include <utility>

#include <QColor>
#include <QPalette>
#include <QString>

class QApplication;

#include "krv_core/console/tone.h"

namespace krv {

inline constexpr char BG[] = "#11161f";
inline constexpr char BG2[] = "#1a2230";
inline constexpr char BG3[] = "#212b3b";
inline constexpr char BORDER[] = "#2e3a4d";
inline constexpr char BORDER2[] = "#3a4a63";
inline constexpr char FG[] = "#e8eef7";
inline constexpr char FG2[] = "#93a1b5";
inline constexpr char GREEN[] = "#2ea043";
inline constexpr char RED[] = "#f85149";
inline constexpr char BLUE[] = "#388bfd";

// The few shades the stylesheet needs besides the palette above.
inline constexpr char HOVER_BG[] = "#39485f";     // a dark control under the mouse
inline constexpr char SELECTED_BG[] = "#2c4a6e";  // selected rows of the two views
inline constexpr char GHOST_HOVER[] = "#2a3648";  // the ghost button under the mouse
inline constexpr char INPUT_BG[] = "#ffffff";     // line edits are white
inline constexpr char INPUT_FG[] = "#1a1a1a";

// The colours of one push-button look: a vertical gradient, the text, the border and
// the thicker darker bottom edge, and the gradient on hover. Pressed, a button shows its
// bottom colour flat.
struct ButtonColours {
    const char* top;
    const char* bottom;
    const char* text;
    const char* border;
    const char* edge;
    const char* hover_top;
    const char* hover_bottom;
};

// The plain button of the stylesheet; its pressed look has a gradient of its own.
inline constexpr ButtonColours PLAIN_BUTTON = {"#2c3a50", BG2, FG, BORDER2, "#101826", HOVER_BG, "#232f42"};
inline constexpr char PLAIN_BUTTON_PRESSED[] = "#1f2836";

// The five colour classes of the stylesheet, and the raised buttons and table-row
// buttons that carry their own style in the same colours.
inline constexpr ButtonColours PRIMARY_BUTTON = {"#4c9aff", "#2b6fe0", "white",  "#1f5fbf",
                                                 "#1a4f9e", "#5faaff", "#3883f0"};
inline constexpr ButtonColours DANGER_BUTTON = {"#ff6a5f", "#d83a32", "white",  "#b52e27",
                                                "#9c2721", "#ff7d73", "#e8483f"};
inline constexpr ButtonColours GOLD_BUTTON = {"#f0c040", "#c8900f", "#1a1a1a", "#a67c0e",
                                              "#8f6a0c", "#f5cc55", "#d49a12"};
inline constexpr ButtonColours CYAN_BUTTON = {"#16b8c9", "#0a8598", "white",  "#086e7e",
                                              "#075d6b", "#1cc5d6", "#0c94a8"};
inline constexpr ButtonColours ORANGE_BUTTON = {"#f0963a", "#c96a06", "white",  "#a85a05",
                                                "#914d04", "#f4a54e", "#d57608"};
inline constexpr ButtonColours GREEN_BUTTON = {"#3fba58", "#23893a", "white",  "#1c7030",
                                               "#185f29", "#4cc668", "#2a9a43"};
inline constexpr ButtonColours AMBER_BUTTON = {"#f0a13a", "#d9821f", "white",  "#b56a15",
                                               "#9a5a10", "#f7b04c", "#e8922c"};

// A raised button with its own style: its colours, text size and side padding.
struct RaisedLook {
    ButtonColours colours;
    int font_px;
    int pad_x;
};
inline constexpr RaisedLook START_LOOK = {GREEN_BUTTON, 12, 10};
inline constexpr RaisedLook LOAD_LOOK = {DANGER_BUTTON, 14, 10};
inline constexpr RaisedLook NOTICE_LOOK = {AMBER_BUTTON, 13, 16};
inline constexpr RaisedLook RISK_LOOK = {DANGER_BUTTON, 13, 14};

// The stylesheet of a raised button.
QString raised_style(const RaisedLook& look);

// The colours of a table-row button by its style word ("primary", "danger", "green",
// "orange", "cyan"); nullptr for another word.
const ButtonColours* row_button_colours(const QString& style);

// The colour of a tone; an invalid colour for Tone::plain (keep the foreground).
QColor tone_colour(Tone tone);
// The same as stylesheet text; empty for Tone::plain.
QString tone_css(Tone tone);

inline constexpr char THEME_DIR[] = "krv_manager";
inline constexpr char SPIN_UP_FILE[] = "spin_up.png";
inline constexpr char SPIN_DN_FILE[] = "spin_down.png";
inline constexpr char CHECK_FILE[] = "check.png";
inline constexpr int THEME_IMAGE_SIZE = 20;

// The generated images as the stylesheet names them (forward slashes), and the
// stylesheet itself. All empty until init_theme() has run.
struct Theme {
    QString spin_up;
    QString spin_dn;
    QString check;
    QString style;
};

// The theme of this process, as init_theme() made it.
const Theme& theme();

// Draws what is missing of the images, then assembles the stylesheet. Runs once, first
// thing at program start (before the version gate and before any window exists).
void init_theme();

// The theme's palette for Qt's own windows and controls (message boxes, menus, tooltips,
// the progress dialog): dark like the rest of the console.
QPalette theme_palette();

// Gives the application the palette and the stylesheet, so that a message box or a
// context menu, with a parent window or without one (the start-up boxes), is dark like
// the console. After init_theme().
void apply_theme(QApplication& app);

// Makes sure both arrow images exist (both are drawn again when either is missing) and
// returns their paths, up first.
std::pair<QString, QString> spin_arrows();

// Makes sure the check-mark image exists and returns its path.
QString check_icon();

// The stylesheet with the palette and the three image paths filled in.
QString build_style(const QString& spin_up, const QString& spin_dn, const QString& check);

// The Windows path of an image file in the theme folder.
std::string theme_image(const char* file);

}  // namespace krv
