#pragma once
// A picture of the console's visible widgets for a driver outside the process. Qt draws
// its own widgets, so a program that drives the console through real mouse and key
// input (on Windows or under Wine, where there are no child controls to find) cannot
// see where a button is; this tells it.
//
// When the environment variable KRV_UI_MAP names a file, the console rewrites that file
// every UI_MAP_INTERVAL_MS with one JSON object: the visible top-level windows and, in
// each, the visible buttons, edit boxes, spin boxes, labels, text views, the rows of
// trees and tables, the tabs of tab bars, the actions of an open menu, a message box's
// text and the status bar's message, each with its place in global screen coordinates. The text of a
// password box is never written, only whether it holds any. The file is written
// under a temporary name and renamed, so a reader never meets half a picture. Without
// the variable nothing is installed and nothing is written.

#include <QJsonObject>
#include <QString>

class QTimer;

namespace krv {

inline constexpr int UI_MAP_INTERVAL_MS = 300;
inline constexpr char UI_MAP_VARIABLE[] = "KRV_UI_MAP";

// The picture of the application's visible top-level windows as it stands now.
[[nodiscard]] QJsonObject ui_map_now();

// Starts the rewriting of the file that KRV_UI_MAP names, for as long as the
// application runs (or its timer, which the application owns, is deleted); does nothing
// and gives no timer when the variable is not set or empty. Call it once, after the
// QApplication exists.
QTimer* install_ui_map();

}  // namespace krv
