#include "krv_manager/translations.h"

#include <memory>

#include <QCoreApplication>
#include <QString>
#include <QTranslator>

// The resource of the build (translations.cmake); absent in a build without it. Outside
// every namespace: Q_INIT_RESOURCE names the resource's own global function.
static bool init_translations_resource() {
#ifdef KRV_QT_TRANSLATIONS
    Q_INIT_RESOURCE(krv_translations);
    return true;
#else
    return false;
#endif
}

namespace krv {

bool install_translations(QCoreApplication& app) {
    if (!init_translations_resource())
        return false;
    auto translator = std::make_unique<QTranslator>();
    if (!translator->load(QString::fromLatin1(QT_TRANSLATIONS_RESOURCE)) ||
        !app.installTranslator(translator.get()))
        return false;
    // Owned by the application from here on, installed until it ends.
    translator.release()->setParent(&app);
    return true;
}

}  // namespace krv
