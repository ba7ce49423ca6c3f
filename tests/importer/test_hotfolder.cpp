// Rules of the import doors without windows: watched-folder safety, base-name groups, preset
// names, the dialog filter and the database split's limit and file names.
#include "importer/hotfolder.h"
#include "mainwindow/databasesplit.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace hotfolder;

// Each case gives the watch folder, archive root and duplicates folder in that order. An empty or
// absent watch folder is Missing. One that equals, lies inside, contains or links to the archive
// or duplicates folder is ArchiveRelated, with or without a trailing slash. An empty archive path
// sets no limit.
TEST(HotFolderRules, WatchFolderMustExistAndStayOutOfTheArchive)
{
    QTemporaryDir tmp;
    const QString t = tmp.path();
    // Every folder the cases name is created except "fehlt", so only that case fails for absence;
    // "hot/archiv" puts the archive inside the watch folder.
    for (const char *d : { "hot", "archiv/sub", "hot/archiv", "Import", "Import2", "dup" })
        QDir(t).mkpath(QString::fromLatin1(d));
    // A symbolic link to the archive is still expected to be ArchiveRelated, so comparing the path
    // text alone would not pass.
    QFile::link(t + "/archiv", t + "/link-to-archiv");
    const struct
    {
        QString hot, archive, duplicates;
        WatchCheck expected;
    } cases[] = {
        { "", t + "/archiv", "", WatchCheck::Missing },
        { t + "/fehlt", t + "/archiv", "", WatchCheck::Missing },
        { t + "/hot", t + "/archiv", t + "/dup", WatchCheck::Ok },
        { t + "/archiv", t + "/archiv", "", WatchCheck::ArchiveRelated },
        { t + "/archiv/sub", t + "/archiv/", "", WatchCheck::ArchiveRelated },
        { t + "/link-to-archiv", t + "/archiv", "", WatchCheck::ArchiveRelated },
        { t + "/hot", t + "/hot/archiv", "", WatchCheck::ArchiveRelated },
        { t + "/dup", t + "/archiv", t + "/dup/", WatchCheck::ArchiveRelated },
        // Sharing the beginning of a name is not lying inside.
        { t + "/Import2", t + "/Import", "", WatchCheck::Ok },
        { t + "/hot", "", "", WatchCheck::Ok },
    };
    for (const auto &c : cases)
        EXPECT_EQ(checkWatchFolder(c.hot, c.archive, c.duplicates), c.expected)
            << c.hot.toStdString() << " / " << c.archive.toStdString();
    // A folder equal to the archive or to the duplicates folder is protected; with both paths
    // empty, it is not.
    EXPECT_TRUE(isProtectedFolder(t + "/hot/archiv", t + "/hot/archiv", ""));
    EXPECT_TRUE(isProtectedFolder(t + "/dup", "", t + "/dup"));
    EXPECT_FALSE(isProtectedFolder(t + "/hot", "", ""));
}

// "IMG_1.JPG" groups names with the same stem up to the first dot, ignoring case: "img_1.TXT",
// "IMG_1" without extension and "IMG_1.tar.gz" join, but not "IMG_10.JPG". "*" and "?" are taken
// literally, so "axb.jpg" and "ab.jpg" stay out.
TEST(HotFolderRules, BaseNameGroupsCompareNamesNotPatterns)
{
    const QStringList names { "IMG_1.JPG", "IMG_1.png", "img_1.TXT", "IMG_10.JPG", "IMG_1",
        "IMG_1.tar.gz", "a*b.jpg", "a*b.png", "axb.jpg", "a?.jpg", "ab.jpg" };
    EXPECT_EQ(baseNameGroup(names, "IMG_1.JPG"),
        (QStringList { "IMG_1.JPG", "IMG_1.png", "img_1.TXT", "IMG_1", "IMG_1.tar.gz" }));
    EXPECT_EQ(baseNameGroup(names, "a*b.jpg"), (QStringList { "a*b.jpg", "a*b.png" }));
    EXPECT_EQ(baseNameGroup(names, "a?.jpg"), (QStringList { "a?.jpg" }));

    const QDateTime t0(QDate(2024, 1, 1), QTime(10, 0));
    QList<GroupFile> group { { "/h/IMG_1.png", ".png", t0.addSecs(5), 1, 1 },
        { "/h/IMG_1.cr2", ".cr2", t0, 1, 1 }, { "/h/IMG_1.JPG", ".JPG", t0.addSecs(9), 0, 1 } };
    // Expected order: the JPG first although it is the newest of the three, then the cr2 at t0
    // before the png five seconds later.
    sortGroup(group);
    EXPECT_EQ(group[0].FileName, "/h/IMG_1.JPG");
    EXPECT_EQ(group[1].FileName, "/h/IMG_1.cr2");
    EXPECT_EQ(group[2].FileName, "/h/IMG_1.png");
}

TEST(HotFolderRules, PresetNamesAndDialogFilter)
{
    // Each name is compared as a whole and without regard to case; 1 is the txt name, 2 the xml
    // name, 0 anything else, including when both names are empty.
    EXPECT_EQ(presetKind("PRESET.TXT", "Preset.txt", "Preset.xml"), 1);
    EXPECT_EQ(presetKind("preset.XML", "Preset.txt", "Preset.xml"), 2);
    EXPECT_EQ(presetKind("Preset.txt.jpg", "Preset.txt", "Preset.xml"), 0);
    EXPECT_EQ(presetKind("x", "", ""), 0);
    const QString filter = importDialogFilter();
    EXPECT_TRUE(filter.startsWith("Alle Bilder ("));
    for (const char *pattern : { "*.jpg", "*.JPG", "*.tif", "*.TIFF", "*.png", "*.PNG" })
        EXPECT_TRUE(filter.contains(QString::fromLatin1(pattern))) << pattern;
    EXPECT_TRUE(filter.endsWith("Alle Dateien (*)"));
}

// The dialog opens with its first filter: every kind of file an import takes is listed there,
// under the names cameras and scanners give them (the file system tells the cases apart).
TEST(HotFolderRules, FirstDialogFilterOffersEveryImportedKind)
{
    // The first filter runs up to ";;". Its patterns sit between the first '(' and the closing
    // bracket, which chopped(1) drops, and are split on blanks.
    const QString first = importDialogFilter().section(QStringLiteral(";;"), 0, 0);
    const QStringList patterns
        = first.section(QLatin1Char('('), 1).chopped(1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A name is offered if it matches any pattern taken as a wildcard. The regular expression is
    // case-sensitive by default, so every spelling a camera uses needs its own pattern.
    const auto offered = [&](const QString &name) {
        return std::any_of(patterns.begin(), patterns.end(), [&](const QString &pattern) {
            return QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern))
                .match(name)
                .hasMatch();
        });
    };
    for (const char *name :
        { "IMG_0001.JPG", "foto.jpeg", "scan.TIF", "scan.tiff", "bild.png", "anleitung.pdf",
            "Rechnung.PDF", "clip.mp4", "MVI_0001.MOV", "film.avi", "urlaub.mkv", "00001.MTS" })
        EXPECT_TRUE(offered(QString::fromLatin1(name))) << name;
    // The wildcard must match the whole name, so "IMG_0001.JPG.part" fails although it begins like
    // a picture.
    for (const char *name : { "notiz.txt", "Preset.xml", "IMG_0001.JPG.part" })
        EXPECT_FALSE(offered(QString::fromLatin1(name))) << name;
}

TEST(DatabaseSplitRules, LimitAndSecondaryFileNames)
{
    // The limit rises with the size given and has a floor: 50 gives 104857600, more than 650
    // would. 4700 and 100000 give the same ceiling, which lies above what a 32-bit int can hold.
    EXPECT_EQ(DatabaseSizeLimit(650), 647495680);
    EXPECT_EQ(DatabaseSizeLimit(4700), 4252017623LL);
    EXPECT_EQ(DatabaseSizeLimit(50), 104857600);
    EXPECT_EQ(DatabaseSizeLimit(100000), 4252017623LL); // beyond 2 GiB: no wrap
    // Index 0 inserts "_2" before the extension and index 1 inserts "_3". Backslash paths work
    // too, and a name without extension gets the suffix at its end.
    EXPECT_EQ(SecondaryFileName("C:\\Daten\\Pixelhorst.gdb", 0), "C:\\Daten\\Pixelhorst_2.gdb");
    EXPECT_EQ(SecondaryFileName("/data/Pixelhorst.gdb", 1), "/data/Pixelhorst_3.gdb");
    EXPECT_EQ(SecondaryFileName("/data/katalog", 0), "/data/katalog_2");
    // With "_2" and "_3" reported as taken, the next free "_4" is chosen. The dot in the folder
    // "p.fdb.old" is not read as the file's extension.
    const QStringList taken { "/d/p.fdb.old/c_2.fdb", "/d/p.fdb.old/c_3.fdb" };
    EXPECT_EQ(SecondaryFileName("/d/p.fdb.old/c.fdb", 0,
                  [&](const QString &name) { return taken.contains(name); }),
        "/d/p.fdb.old/c_4.fdb");
}
