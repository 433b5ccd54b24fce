#include "krv_manager/fonts.h"

#include <QFont>
#include <QString>
#include <QStringList>

namespace krv {

void add_font_fallbacks() {
    const QStringList sans_cjk = {
        QStringLiteral("Microsoft YaHei UI"), QStringLiteral("Noto Sans CJK SC"),
        QStringLiteral("Source Han Sans SC"), QStringLiteral("WenQuanYi Micro Hei"),
        QStringLiteral("PingFang SC"),        QStringLiteral("Segoe UI Symbol"),
        QStringLiteral("DejaVu Sans"),
    };
    // Used only when the family itself is not installed.
    QFont::insertSubstitutions(QStringLiteral("Microsoft YaHei"), sans_cjk);
    QFont::insertSubstitutions(QStringLiteral("Segoe UI"), sans_cjk);
}

}  // namespace krv
