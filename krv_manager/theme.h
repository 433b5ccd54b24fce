#pragma once
// The console's one dark theme: the palette, the application stylesheet and the three
// small images the stylesheet needs. Qt style sheets take no inline image data, so the
// images are drawn into <temp>\krv_manager at program start and referenced by path.

#include <string>
#include <utility>

#include <QString>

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

inline constexpr char THEME_DIR[] = "krv_manager";
inline constexpr char SPIN_UP_FILE[] = "spin_up.png";
inline constexpr char SPIN_DN_FILE[] = "spin_down.png";
inline constexpr char CHECK_FILE[] = "check.png";
inline constexpr int THEME_IMAGE_SIZE = 20;

// Paths of the generated images as the stylesheet names them (forward slashes), and the
// stylesheet itself. Empty until init_theme() has run.
extern QString _SPIN_UP;
extern QString _SPIN_DN;
extern QString _CHECK;
extern QString STYLE;

// Draws what is missing of the images, then assembles STYLE. Runs once, first thing at
// program start (before the version gate and before any window exists).
void init_theme();

// Makes sure both arrow images exist (both are drawn again when either is missing) and
// returns their paths, up first.
std::pair<QString, QString> _spin_arrows();

// Makes sure the check-mark image exists and returns its path.
QString _check_icon();

// The stylesheet with the palette and the three image paths filled in.
QString _build_style(const QString& spin_up, const QString& spin_dn, const QString& check);

// The Windows path of an image file in the theme folder.
std::string _theme_image(const char* file);

}  // namespace krv
