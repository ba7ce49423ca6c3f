// Folder functions of the archive tree on plain folders: names of previews and links, sizes and
// counts without recursion, the clash numbering of new directory names, copying and emptiness.
#include "importer/archivedirectory.h"
#include "importer/importerrors.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace archive;

namespace {

void writeFile(const QString &path, qsizetype bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(bytes, 'x'));
}

} // namespace

TEST(ArchiveNames, PreviewAndLinkNames)
{
    struct Case
    {
        const char *file, *jpg, *html, *htmlJpg;
    };
    const Case cases[] = {
        { "a.jpg", "a.JPG", "a.jpg", "a.JPG" },
        { "Mein Bild 1.tif", "Mein Bild 1.JPG", "Mein%20Bild%201.tif", "Mein%20Bild%201.JPG" },
        { "scan.2024.pdf", "scan.2024.JPG", "scan.2024.pdf", "scan.2024.JPG" },
        { "ohne", "ohne.JPG", "ohne", "ohne.JPG" },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(GetJPGName(QString::fromUtf8(c.file)), QString::fromUtf8(c.jpg)) << c.file;
        EXPECT_EQ(GetHtmlName(QString::fromUtf8(c.file)), QString::fromUtf8(c.html)) << c.file;
        EXPECT_EQ(GetHtmlJPGName(QString::fromUtf8(c.file)), QString::fromUtf8(c.htmlJpg))
            << c.file;
    }
}

TEST(ArchiveFolders, SizeAndCountTakeOnlyTheDirectEntries)
{
    QTemporaryDir dir;
    writeFile(dir.filePath("a.jpg"), 1000);
    writeFile(dir.filePath("b.tif"), 2000);
    writeFile(dir.filePath(".hidden"), 24);
    ASSERT_TRUE(QDir(dir.path()).mkpath("LoRes"));
    writeFile(dir.filePath("LoRes/a.JPG"), 5000);
    writeFile(dir.filePath("Archiv.htm"), 100);

    EXPECT_EQ(GetDirectorySize(dir.path()), 3124);
    // The count is of the pictures the directory holds: not its previews' folder, its index or
    // a hidden file.
    EXPECT_EQ(GetDirectoryFileCount(dir.path()), 2);
    EXPECT_EQ(GetFileSize(dir.filePath("LoRes/a.JPG")), 5000);
    EXPECT_EQ(GetFileSize(dir.filePath("fehlt.jpg")), 0);
    EXPECT_THROW(GetDirectorySize(dir.filePath("fehlt")), EPictureError);
}

TEST(ArchiveFolders, NewDirectoryNamesCountOnAClash)
{
    QTemporaryDir root;
    const QString today
        = QStringLiteral("bilder_") + QDate::currentDate().toString(QStringLiteral("yy_MM_dd"));
    EXPECT_EQ(GetNewArchivDirName(root.path(), QString()), today);
    QDir(root.path()).mkdir(today);
    EXPECT_EQ(GetNewArchivDirName(root.path(), QString()), today + "#1");
    QDir(root.path()).mkdir(today + "#1");
    EXPECT_EQ(GetNewArchivDirName(root.path() + "/", QString()), today + "#2");

    EXPECT_EQ(GetNewArchivDirName(root.path(), "17_12_28"), "bilder_17_12_28");
    // A forced name is one folder below the root, whatever it contains.
    EXPECT_EQ(GetNewArchivDirName(root.path(), "../../etc"), "bilder_etc");
    EXPECT_EQ(GetNewArchivDirName(root.path(), "x\\..\\y"), "bilder_y");
}

TEST(ArchiveFolders, EmptinessAndCopy)
{
    QTemporaryDir dir;
    const QString from = dir.filePath("from");
    ASSERT_TRUE(QDir().mkpath(from));
    EXPECT_TRUE(IsDirEmpty(from));
    writeFile(from + "/a.JPG", 10);
    writeFile(from + "/b.JPG", 20);
    EXPECT_FALSE(IsDirEmpty(from));
    EXPECT_FALSE(IsDirEmpty(dir.filePath("fehlt")));

    ASSERT_TRUE(QDir().mkpath(from + "/unter"));
    writeFile(from + "/unter/c.JPG", 30);

    // Files only, into a folder that is made; a second copy finds identical files and is fine.
    const QString to = dir.filePath("to/LoRes");
    EXPECT_TRUE(CopyDir(from, to));
    EXPECT_EQ(GetFileSize(to + "/a.JPG"), 10);
    EXPECT_EQ(GetFileSize(to + "/b.JPG"), 20);
    EXPECT_FALSE(QFileInfo::exists(to + "/unter"));
    EXPECT_TRUE(CopyDir(from, to));

    // A different file of the same name is never overwritten.
    writeFile(to + "/a.JPG", 99);
    QStringList notCopied;
    EXPECT_FALSE(CopyDir(from, to, &notCopied));
    EXPECT_EQ(notCopied, QStringList { "a.JPG" });
    EXPECT_EQ(GetFileSize(to + "/a.JPG"), 99);
    EXPECT_FALSE(CopyDir(dir.filePath("fehlt"), to));
}
