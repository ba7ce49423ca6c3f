#include "app/commandline.h"
#include "app/formcreation.h"
#include "database/tdm.h"
#include "mainwindow/tf_main.h"
#include "settings/tf_setup.h"
#include "support/temphome.h"

#include <QDate>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

TEST(FormCreation, MainWindowComesFirstAndEveryObjectGoesAgain)
{
    const auto &order = FormCreationOrder();
    ASSERT_EQ(order.size(), 59u);
    EXPECT_STREQ(order[0].name, "TF_Main");
    EXPECT_STREQ(order[1].name, "TF_Setup");
    EXPECT_STREQ(order[3].name, "TDM");
    EXPECT_STREQ(order.back().name, "TF_KeyWordTree");

    TempHome home;
    SetProcessCommandLine(QStringLiteral("pixelhorst"));
    {
        ApplicationForms forms;
        ASSERT_FALSE(forms.created().isEmpty());
        EXPECT_EQ(forms.created().mid(0, 4),
            (QStringList { QStringLiteral("TF_Main"), QStringLiteral("TF_Setup"),
                QStringLiteral("TF_DaBaUpdateDialog"), QStringLiteral("TDM") }));
        ASSERT_NE(F_Main, nullptr);
        ASSERT_NE(F_Setup, nullptr);
        ASSERT_NE(DM, nullptr);
    }
    EXPECT_EQ(F_Main, nullptr);
    EXPECT_EQ(F_Setup, nullptr);
    EXPECT_EQ(DM, nullptr);
}

// What the program does when started as "pixelhorst -ini:t.ini" in a fresh home: the day's log
// file with its header and the INI-mode line.
TEST(FormCreation, StartInIniModeWritesTheDayLog)
{
    TempHome home;
    SetProcessCommandLine(QStringLiteral("/usr/bin/pixelhorst -ini:t.ini"));
    {
        ApplicationForms forms;
        EXPECT_TRUE(F_Main->noregistry);
        EXPECT_EQ(F_Main->IniFile, QStringLiteral("t.ini"));
    }
    QFile log(home.appDataDir() + QStringLiteral("/Pixelhorst")
        + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.startsWith(QStringLiteral("File Create Date  : ")));
    EXPECT_TRUE(text.contains(QStringLiteral("\t[M01 0132] Parameter noregistry: -1\r\n")));
    SetProcessCommandLine(QString());
}

} // namespace
