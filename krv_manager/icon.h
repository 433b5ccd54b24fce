#pragma once
// The application icon.

#include <QPixmap>

namespace krv {

// The icon, a 48x48 PNG as Base64 text.
extern const char KRV_ICON_B64[];

// The icon scaled to size x size (the window takes 48, the small dialogs 32).
QPixmap krv_pixmap(int size = 20);

}  // namespace krv
