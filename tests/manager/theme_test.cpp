// The theme's generated images: drawn into <temp>\krv_manager when missing, reused
// otherwise, and named in the stylesheet with forward slashes.

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QMessageBox>
#include <QRegularExpression>

#include "krv_core/base/winpath.h"
#include "krv_core/os/files.h"
#include "krv_core/os/system.h"
#include "krv_manager/theme.h"
#include "krv_manager/translations.h"
#include "tests/manager/console_fixture.h"

namespace krv::test {
namespace {

class ThemeTest : public MachineTest {
protected:
    std::string image(const char* file) { return winpath::join(os::temp_dir(), THEME_DIR, file); }
    // Decodes the file's bytes as PNG. Bytes that are no PNG give a null image rather than an
    // error, which is how the tests below tell a redrawn file from a stale one.
    QImage load(const char* file) {
        const std::string bytes = machine().read(image(file));
        return QImage::fromData(QByteArray::fromStdString(bytes), "PNG");
    }
    static QRgb opaque(int r, int g, int b) { return qRgba(r, g, b, 255); }
};

TEST_F(ThemeTest, FirstStartDrawsTheThreeImages) {
    // Without this check, images left by an earlier run would pass for freshly drawn ones.
    ASSERT_FALSE(os::exists(winpath::join(os::temp_dir(), THEME_DIR)));
    init_theme();

    const QImage up = load(SPIN_UP_FILE);
    const QImage down = load(SPIN_DN_FILE);
    const QImage check = load(CHECK_FILE);
    for (const QImage* img : {&up, &down, &check}) {
        ASSERT_EQ(img->size(), QSize(20, 20));
        EXPECT_TRUE(img->hasAlphaChannel());
        EXPECT_EQ(qAlpha(img->pixel(0, 0)), 0) << "corners stay transparent";
    }
    // The up arrow's tip is at the top, the down arrow's at the bottom; both white.
    EXPECT_EQ(up.pixel(10, 15), opaque(255, 255, 255));
    // The same height is used near the left edge, where the arrow is still narrow: y = 5 lies
    // close to the upper tip. The down arrow is probed at the mirrored heights, 15 for 5 and 5 for
    // 15.
    EXPECT_EQ(qAlpha(up.pixel(3, 5)), 0);
    EXPECT_EQ(down.pixel(10, 5), opaque(255, 255, 255));
    EXPECT_EQ(qAlpha(down.pixel(3, 15)), 0);
    // The check mark is drawn in the window background colour, without blending.
    EXPECT_EQ(check.pixel(8, 14), opaque(17, 22, 31));
    // Both points lie on the rising stroke: from (8,14) to (12,10) it goes four pixels right and
    // four up.
    EXPECT_EQ(check.pixel(12, 10), opaque(17, 22, 31));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            // Smoothed edges would leave alpha values between 0 and 255, so a single such pixel
            // shows that the mark was drawn with antialiasing.
            const int a = qAlpha(check.pixel(x, y));
            EXPECT_TRUE(a == 0 || a == 255) << "blended pixel at " << x << "," << y;
        }
}

TEST_F(ThemeTest, MissingArrowRedrawsBothButCheckMarkOnlyItself) {
    init_theme();
    // The text serves as a marker: a file that still holds it was not redrawn, and one that
    // decodes as an image was. Existence alone decides, so the broken content does not cause a
    // redraw.
    const std::string stale = "not a png";
    machine().write(image(SPIN_UP_FILE), stale);
    machine().write(image(CHECK_FILE), stale);
    ASSERT_TRUE(os::remove_file(image(SPIN_DN_FILE)).ok());

    init_theme();
    EXPECT_FALSE(load(SPIN_UP_FILE).isNull()) << "both arrows are drawn again";
    EXPECT_FALSE(load(SPIN_DN_FILE).isNull());
    EXPECT_EQ(machine().read(image(CHECK_FILE)), stale) << "an existing check mark is kept";

    // Now the other way round: the check mark is missing while both arrow files exist, one of them
    // stale.
    ASSERT_TRUE(os::remove_file(image(CHECK_FILE)).ok());
    machine().write(image(SPIN_UP_FILE), stale);
    init_theme();
    EXPECT_FALSE(load(CHECK_FILE).isNull());
    EXPECT_EQ(machine().read(image(SPIN_UP_FILE)), stale) << "both arrows present: none redrawn";
}

TEST_F(ThemeTest, StylesheetNamesTheImagesWithForwardSlashes) {
    init_theme();
    const QString check_host = QString::fromStdString(os::host_path(image(CHECK_FILE)));
    // replace() edits the string in place, so it works on a copy of the constant.
    EXPECT_EQ(theme().check, QString(check_host).replace('\\', '/'));
    for (const QString& path : {theme().spin_up, theme().spin_dn, theme().check}) {
        EXPECT_FALSE(path.contains('\\')) << path.toStdString();
        EXPECT_TRUE(theme().style.contains(QStringLiteral("url(%1)").arg(path))) << path.toStdString();
    }
    // Matches an unfilled placeholder such as {NAME_1}, capitals, digits and underscores directly
    // between braces. An ordinary rule body has spaces, colons or small letters there and does not
    // match.
    EXPECT_FALSE(theme().style.contains(QRegularExpression(QStringLiteral("\\{[A-Z_0-9]+\\}"))))
        << "every palette name and image path was filled in";
}

// Every colour class a dialog button names has its rule (the detail dialog's "恢复" is
// green), and the decimal inputs get the same arrow images as the whole-number ones.
TEST_F(ThemeTest, EveryButtonClassAndBothSpinBoxesHaveTheirRules) {
    init_theme();
    const QString& css = theme().style;
    for (const char* name : {"primary", "danger", "gold", "cyan", "orange", "green"})
        EXPECT_TRUE(css.contains(QStringLiteral("QPushButton#%1 {").arg(QLatin1String(name)))) << name;
    EXPECT_TRUE(css.contains(QString::fromLatin1(GREEN_BUTTON.top)));
    for (const char* sub : {"up-arrow", "down-arrow", "up-button", "down-button"}) {
        EXPECT_TRUE(css.contains(QStringLiteral("QDoubleSpinBox::%1").arg(QLatin1String(sub)))) << sub;
        EXPECT_TRUE(css.contains(QStringLiteral("QSpinBox::%1").arg(QLatin1String(sub)))) << sub;
    }
    EXPECT_TRUE(
        css.contains(QStringLiteral("QDoubleSpinBox::up-arrow { image: url(%1)").arg(theme().spin_up)));
}

// Message boxes, menus and tooltips are dark like the console, not the system's light.
TEST_F(ThemeTest, QtsOwnWindowsTakeTheThemesPalette) {
    init_theme();
    const QPalette p = theme_palette();
    EXPECT_EQ(p.color(QPalette::Window), QColor(BG));
    EXPECT_EQ(p.color(QPalette::WindowText), QColor(FG));
    EXPECT_EQ(p.color(QPalette::Base), QColor(BG2));
    EXPECT_EQ(p.color(QPalette::ButtonText), QColor(FG));
    EXPECT_EQ(p.color(QPalette::ToolTipBase), QColor(BG3));
    for (const char* rule : {"QMenu {", "QMenu::item:selected {", "QMessageBox {", "QToolTip {"})
        EXPECT_TRUE(theme().style.contains(QLatin1String(rule))) << rule;
}

// The buttons of message boxes speak Chinese when the program carries Qt's translations.
TEST_F(ThemeTest, MessageBoxButtonsAreChinese) {
#ifndef KRV_QT_TRANSLATIONS
    GTEST_SKIP() << "built without Qt's Chinese translations (qt6-translations-l10n)";
#else
    ASSERT_TRUE(install_translations(*qApp));
    QMessageBox box(QMessageBox::Question, QStringLiteral("确认"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok);
    EXPECT_EQ(box.button(QMessageBox::Yes)->text(), QStringLiteral("是(&Y)"));
    EXPECT_EQ(box.button(QMessageBox::No)->text(), QStringLiteral("否(&N)"));
    EXPECT_EQ(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
#endif
}

}  // namespace
}  // namespace krv::test
