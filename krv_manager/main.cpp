// The console's entry: the start-up sequence, in the order that matters.

#include <QApplication>

#include "krv_core/expert/terminal_client.h"
#include "krv_core/os/clock.h"
#include "krv_core/os/system.h"
#include "krv_core/records/ledger.h"
#include "krv_manager/fonts.h"
#include "krv_manager/main_window.h"
#include "krv_manager/startup.h"
#include "krv_manager/theme.h"
#include "krv_manager/ui_map.h"
#include "krv_manager/translations.h"

int main(int argc, char** argv) {
    // The images and the stylesheet come first, even when the version gate then ends
    // the program.
    krv::init_theme();
    if (!krv::windows_supported(krv::os::windows_version()))
        return 0;

    QApplication app(argc, argv);
    krv::add_font_fallbacks();
    // Only for a driver that asks for it through the environment; nothing otherwise.
    static_cast<void>(krv::install_ui_map());
    // Qt's own texts in Chinese and its own windows in the dark theme, from the first box on.
    static_cast<void>(krv::install_translations(app));
    krv::apply_theme(app);
    if (!krv::startup_write_guard())
        return 1;
    // Before the window: a second console would synchronise the same ledger.
    krv::SingleInstance instance(krv::app_dir());
    if (!krv::startup_single_instance(instance))
        return 0;

    // The constructor synchronises the ledger, places the expert into the installed
    // terminal and runs the first refresh before the window is shown. The client
    // interface is the transport this program links.
    krv::MainWindow window(krv::os::system_clock(), krv::make_terminal_client);
    instance.set_window(&window);
    window.show();
    return app.exec();
}
