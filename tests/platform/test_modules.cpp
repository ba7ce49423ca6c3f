// The program's modules: found in the build tree, and a missing module or entry point is refused
// with a German text that names what is unavailable.
#include "platform/modules/modules.h"

#include <gtest/gtest.h>

TEST(Modules, BuiltModulesAreFoundAndMissingOnesAreSaidInGerman)
{
    EXPECT_FALSE(modules::modulePath(QStringLiteral("video")).isEmpty());
    EXPECT_FALSE(modules::modulePath(QStringLiteral("map")).isEmpty());
    EXPECT_TRUE(modules::modulePath(QStringLiteral("gibtesnicht")).isEmpty());

    try {
        modules::resolve(QStringLiteral("gibtesnicht"), "entry", QStringLiteral("die Probe"));
        FAIL() << "a missing module was loaded";
    } catch (const modules::ModuleError &e) {
        const QString text = QString::fromStdString(e.what());
        EXPECT_TRUE(text.contains(QStringLiteral("pixelhorst-gibtesnicht.so"))) << e.what();
        EXPECT_TRUE(text.contains(QStringLiteral("die Probe ist nicht verfügbar"))) << e.what();
    }
    EXPECT_THROW(modules::resolve(QStringLiteral("video"), "kein_einsprung", QStringLiteral("Videos")),
        modules::ModuleError);
    EXPECT_NE(modules::resolve(QStringLiteral("video"), "pixelhorst_video_grab", QStringLiteral("Videos")),
        nullptr);
}
