#pragma once
// The console speaks Chinese throughout, Qt's own texts included: the Yes / No / OK of
// message boxes and the entries of the standard context menus come from Qt's Chinese
// translations, embedded in the program when the build found them.

class QCoreApplication;

namespace krv {

// The resource path of Qt's Chinese translations inside the program.
inline constexpr char QT_TRANSLATIONS_RESOURCE[] = ":/translations/qtbase_zh_CN.qm";

// Installs Qt's Chinese translations into the application (they live as long as it).
// False when the program carries none (built without them) or they cannot be read; the
// console then runs with Qt's English texts.
bool install_translations(QCoreApplication& app);

}  // namespace krv
