// Relative path settings, as a new account has them ("./Archiv"), used from a working folder that
// is not the application data folder: the import, the lookup, the picture cache and the archive
// windows must all mean the same folder.
#include "../database/dbhelpers.h"
#include "archive/archivewindows.h"
#include "cache/tbildcachelist.h"
#include "database/tdm.h"
#include "mainwindow/tf_main.h"
#include "settings/tf_setup.h"
#include "support/cataloguefixture.h"
#include "support/importsession.h"
#include "support/picturefixtures.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class RelativeSettings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        catalogue.connect();
        appData = catalogue.home().appDataDir();
        ASSERT_TRUE(QDir().mkpath(appData + QStringLiteral("/Archiv")));
        PrepareImport(appData + QStringLiteral("/Archiv"));
        setup.setSettingPath(settings::PathSetting::ArchiveRoot, QStringLiteral("./Archiv"));
        F_Main->LogMemo1.setLevel(2);
        F_Main->dtpVorgaben->setDate(QDate(2021, 3, 4));
        // The user starts the program from a folder of his own.
        previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(work.path()));
    }
    void TearDown() override
    {
        F_Main->StopCaching();
        QDir::setCurrent(previous);
    }

    // Imports a JPEG from the working folder; its row id.
    int importPicture(const QString &name)
    {
        const QString file = fixtures::writeFile(work.filePath(QStringLiteral("Quelle/") + name),
            fixtures::jpeg());
        return F_Main->MovePicToDatabase(file, QFileInfo(file).size(), true, 0, {});
    }

    CatalogueFixture catalogue;
    TF_Setup setup;
    QTemporaryDir work;
    QString appData;
    QString previous;
};

} // namespace

TEST_F(RelativeSettings, AnImportedPictureIsFoundByTheLookupTheCacheAndTheArchiveWindows)
{
    const int id = importPicture(QStringLiteral("Möwe.jpg"));
    ASSERT_GT(id, 0);
    const QString expected = QDir::cleanPath(appData + QStringLiteral("/Archiv/")
        + F_Main->Active_Directory + QStringLiteral("/Möwe.jpg"));
    ASSERT_TRUE(QFileInfo(expected).isFile());
    EXPECT_FALSE(QFileInfo::exists(work.filePath(QStringLiteral("Archiv"))));

    // The lookup every window uses.
    QString found;
    ASSERT_TRUE(F_Main->APictureDataViaID(id, found));
    EXPECT_EQ(QDir::cleanPath(found), expected);

    // The archive windows' lookup of the directory's pictures.
    found.clear();
    EXPECT_TRUE(archive::ArchiveFolderLookup(DM->IBDS_SinglePicture, found, true));
    EXPECT_EQ(QDir::cleanPath(found), expected);

    // The picture cache's thread reads the setting on its own.
    setup.CB_CachingEnabled->setChecked(true);
    setup.E_CachingFiles->setValue(10);
    setup.E_CachingDelay->setValue(0);
    F_Main->FillCache(id, 0);
    const QDeadlineTimer deadline(20000);
    while (F_Main->CacheBusy() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(F_Main->CacheList->IsPictureCachedByID(id));
    EXPECT_EQ(QDir::cleanPath(F_Main->CacheList->GetPictureNameByID(id)), expected);
}

TEST_F(RelativeSettings, EveryFolderSettingLiesInTheApplicationDataFolder)
{
    const struct
    {
        settings::PathSetting setting;
        const char *text;
        const char *expected; // below the application data folder
    } cases[] = {
        { settings::PathSetting::Catalogue, "", "Pixelhorst.gdb" },
        { settings::PathSetting::Catalogue, "Bilder.gdb", "Bilder.gdb" },
        { settings::PathSetting::ArchiveRoot, "./Archiv", "Archiv" },
        { settings::PathSetting::HotFolder, "Eingang", "Eingang" },
        { settings::PathSetting::Duplicates, "Doubletten", "Doubletten" },
        { settings::PathSetting::Backup, "Sicherung/", "Sicherung" },
        { settings::PathSetting::Restore, "./Restore", "Restore" },
        { settings::PathSetting::Export, "Export", "Export" },
        { settings::PathSetting::PressExport, "Presse", "Presse" },
        { settings::PathSetting::VirtualRoot, "Quellen", "Quellen" },
    };
    for (const auto &c : cases) {
        setup.setSettingPath(c.setting, QString::fromUtf8(c.text));
        EXPECT_EQ(settings::settingPath(c.setting),
            QDir::cleanPath(appData + QLatin1Char('/') + QString::fromUtf8(c.expected)))
            << c.text;
    }
    // The archive windows' folders are the same folders.
    setup.setSettingPath(settings::PathSetting::Backup, QStringLiteral("Sicherung"));
    setup.setSettingPath(settings::PathSetting::Restore, QStringLiteral("Restore"));
    EXPECT_EQ(QDir::cleanPath(archive::BackupFolderSetting()),
        QDir::cleanPath(appData + QStringLiteral("/Sicherung")));
    EXPECT_EQ(QDir::cleanPath(archive::RestoreFolderSetting()),
        QDir::cleanPath(appData + QStringLiteral("/Restore")));
    // An absolute folder and an empty setting stay as they are.
    setup.setSettingPath(settings::PathSetting::Export, work.path());
    EXPECT_EQ(settings::settingPath(settings::PathSetting::Export), work.path());
    setup.setSettingPath(settings::PathSetting::HotFolder, QString());
    EXPECT_EQ(settings::settingPath(settings::PathSetting::HotFolder), QString());
}
