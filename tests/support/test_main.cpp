// Shared main for test programs that need a QApplication (widgets run offscreen).
#include "platform/db/connection.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <unistd.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    // The embedded engine's lock folder is chosen once, from the real environment: the temporary
    // homes of the tests replace and remove their runtime folders while the engine lives on. The
    // listing of the tests during the build needs none, so it makes none.
    if (!GTEST_FLAG_GET(list_tests))
        db::EmbeddedLockFolder();
    // As the program does: the map's browser shares graphics contexts, and runs without its
    // sandbox for root.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (::geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
