// The console tests share one QApplication, offscreen, and never show a message box:
// every box is answered from the test's script.

#include <QApplication>

#include <gtest/gtest.h>

#include "krv_manager/prompt.h"

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    krv::Prompt::instance().set_scripted(true);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
