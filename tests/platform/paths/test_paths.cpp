#include "platform/paths/paths.h"
#include "support/temphome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <gtest/gtest.h>

namespace {

TEST(Paths, CatalogueRelativePathsConvertBothWays)
{
    struct Case
    {
        const char *catalogue;
        const char *native;
    };
    const Case cases[] = {
        { "bilder_17_12_28\\IMG_0001.JPG", "bilder_17_12_28/IMG_0001.JPG" },
        { "bilder_17_12_28\\LoRes\\", "bilder_17_12_28/LoRes/" },
        { "Urlaub 2017\\Müller Straße\\Bild ä.jpg", "Urlaub 2017/Müller Straße/Bild ä.jpg" },
        { "", "" },
    };
    for (const Case &c : cases) {
        const QString cat = QString::fromUtf8(c.catalogue);
        const QString nat = QString::fromUtf8(c.native);
        EXPECT_EQ(paths::catalogToNative(cat), nat) << c.catalogue;
        EXPECT_EQ(paths::nativeToCatalog(nat), cat) << c.native;
    }
    EXPECT_EQ(
        paths::joinCatalogPath(QStringLiteral("/archiv"), QStringLiteral("\\bilder_1\\a b.jpg")),
        QStringLiteral("/archiv/bilder_1/a b.jpg"));
    EXPECT_EQ(paths::joinCatalogPath(QStringLiteral("/archiv/"), QStringLiteral("bilder_1")),
        QStringLiteral("/archiv/bilder_1"));
}

TEST(Paths, SplitHasEmptyDriveOnLinux)
{
    struct Case
    {
        const char *path, *folder, *name, *ext;
    };
    const Case cases[] = {
        { "/home/anna/Bilder/Tür 1.JPG", "/home/anna/Bilder/", "Tür 1.JPG", ".JPG" },
        { "/home/anna/", "/home/anna/", "", "" },
        { "datei", "", "datei", "" },
        { "/a.b/c", "/a.b/", "c", "" },
    };
    for (const Case &c : cases) {
        const auto parts = paths::splitPath(QString::fromUtf8(c.path));
        EXPECT_TRUE(parts.drive.isEmpty());
        EXPECT_EQ(parts.folder, QString::fromUtf8(c.folder)) << c.path;
        EXPECT_EQ(parts.fileName, QString::fromUtf8(c.name)) << c.path;
        EXPECT_EQ(paths::fileExtension(QString::fromUtf8(c.path)), QString::fromUtf8(c.ext));
    }
    EXPECT_EQ(paths::changeFileExtension(QStringLiteral("/x/a.tif"), QStringLiteral(".JPG")),
        QStringLiteral("/x/a.JPG"));
    EXPECT_EQ(paths::driveRoot(QStringLiteral("/gibt/es/nicht")), QStringLiteral("/"));
}

TEST(Paths, OutsideNamesBecomeOneSafeComponent)
{
    struct Case
    {
        const char *outside, *safe;
    };
    const Case cases[] = {
        { "../../etc/passwd", "passwd" },
        { "..\\..\\Windows\\win.ini", "win.ini" },
        { "bilder/../../x.jpg", "x.jpg" },
        { "..", "_" },
        { "../", "_" },
        { "", "_" },
        { "Straße mit Blanks und Ümlauten.jpg", "Straße mit Blanks und Ümlauten.jpg" },
        { "a:b*c?.jpg", "a_b_c_.jpg" },
        { "zeile\nzwei.jpg", "zeile_zwei.jpg" },
        { "ende. . ", "ende" },
        { "ftp://host/pfad/bild.jpg", "bild.jpg" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(paths::safeFileName(QString::fromUtf8(c.outside)), QString::fromUtf8(c.safe))
            << c.outside;
    const QString longName = QString(300, QChar(0x00e4)) + QStringLiteral(".jpg");
    const QString shortened = paths::safeFileName(longName);
    EXPECT_LE(shortened.toUtf8().size(), 255);
    EXPECT_TRUE(shortened.endsWith(QStringLiteral(".jpg")));
}

// A new file never gets a name the listings hide: a name that is only an extension after
// trimming gets a stem, every other name is what safeFileName makes of it.
TEST(Paths, NewFilesGetAVisibleNameWithAStem)
{
    struct Case
    {
        const char *outside, *name;
    };
    const Case cases[] = {
        { " .jpg", "_.jpg" },
        { ".jpg", "_.jpg" },
        { "\t.JPG ", "_.JPG" },
        { "ordner/ .jpg", "_.jpg" },
        { ".versteckt.jpg", "_.versteckt.jpg" },
        { "..jpg", "_..jpg" },
        { " . ", "_" },
        { "", "_" },
        { "bild.jpg", "bild.jpg" },
        { "  bild 1.jpg ", "bild 1.jpg" },
        { "a:b.jpg", "a_b.jpg" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(paths::newFileName(QString::fromUtf8(c.outside)), QString::fromUtf8(c.name))
            << c.outside;
    const QString longName = QStringLiteral(".") + QString(300, QLatin1Char('x'));
    EXPECT_LE(paths::newFileName(longName).toUtf8().size(), 255);
    EXPECT_TRUE(paths::newFileName(longName).startsWith(QLatin1Char('_')));
}

TEST(Paths, RawNamesAreNamedEscapedWhereTheyAreNoUtf8)
{
    const struct
    {
        QByteArray raw;
        const char *named;
    } cases[] = {
        { "IMG_0001.JPG", "IMG_0001.JPG" },
        { "K\xc3\xb6ln.jpg", "K\xc3\xb6ln.jpg" }, // UTF-8 stays readable
        { "K\xf6ln.jpg", "K\\xF6ln.jpg" }, // Latin-1
        { "a\xc3", "a\\xC3" }, // cut-off sequence at the end
        { "\xc0\xafx", "\\xC0\\xAFx" }, // overlong "/"
        { "\xed\xa0\x80.jpg", "\\xED\\xA0\\x80.jpg" }, // surrogate
        { "a\nb\\c\x7f", "a\\x0Ab\\x5Cc\\x7F" }, // a forged log line, the escape itself
    };
    for (const auto &c : cases)
        EXPECT_EQ(paths::escapedFileName(c.raw), QString::fromUtf8(c.named)) << c.named;
}

TEST(Paths, UndecodableNamesAreListedAsTheirBytes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const QByteArray &raw : { QByteArray("gut.jpg"), QByteArray("K\xc3\xb6ln.jpg"),
             QByteArray("K\xf6ln.jpg"), QByteArray("\xff") }) {
        const QByteArray path = QFile::encodeName(dir.path()) + '/' + raw;
        FILE *file = std::fopen(path.constData(), "w");
        ASSERT_NE(file, nullptr) << path.constData();
        std::fclose(file);
    }
    EXPECT_EQ(paths::undecodableNames(dir.path()),
        (QList<QByteArray> { QByteArray("K\xf6ln.jpg"), QByteArray("\xff") }));
    EXPECT_TRUE(paths::undecodableNames(dir.filePath("fehlt")).isEmpty());
}

TEST(Paths, SystemReasonsAreGermanWithTheSystemsOwnText)
{
    const struct
    {
        int error;
        const char *german;
    } cases[] = {
        { ENOSPC, "Kein Platz auf dem Gerät (" },
        { EDQUOT, "Speicherkontingent überschritten (" },
        { EACCES, "Keine Berechtigung (" },
        { EROFS, "Nur lesbares Dateisystem (" },
        { EXDEV, "Systemfehler 18 (" },
    };
    for (const auto &c : cases) {
        const QString text = paths::systemErrorText(c.error);
        EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.german))) << text.toStdString();
        EXPECT_TRUE(text.endsWith(QString::fromLocal8Bit(std::strerror(c.error)) + ")"))
            << text.toStdString();
    }
}

TEST(Paths, AppDataAndPrivateTempFolder)
{
    TempHome home;
    EXPECT_EQ(paths::appDataDir(), home.appDataDir() + QLatin1Char('/'));

    const QString tmp = paths::tempDir();
    EXPECT_TRUE(QFileInfo(tmp).isDir());
    EXPECT_EQ(tmp, paths::tempDir());
    const QString a = paths::uniqueTempFile(QStringLiteral("../bild.jpg"));
    const QString b = paths::uniqueTempFile(QStringLiteral("bild.jpg"));
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.startsWith(tmp));
    EXPECT_TRUE(a.endsWith(QStringLiteral("bild.jpg")));
    EXPECT_EQ(QFileInfo(a).absolutePath() + QLatin1Char('/'), tmp);

    // The folder went away with its home: the next use makes a new one.
    QDir(tmp).removeRecursively();
    const QString again = paths::tempDir();
    EXPECT_TRUE(QFileInfo(again).isDir());
    EXPECT_TRUE(QFileInfo(paths::uniqueTempFile(QStringLiteral("x.jpg"))).isFile());
}

// Relative settings paths lie in the application data folder whatever the working folder is;
// absolute paths and catalogues on a server are left alone.
TEST(Paths, SettingPathsResolveInTheApplicationDataFolder)
{
    TempHome home;
    const QString app = home.appDataDir();
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(home.tempDir()));
    const struct
    {
        const char *text;
        QString expected;
    } cases[] = {
        { "Pixelhorst.gdb", app + QStringLiteral("/Pixelhorst.gdb") },
        { "./Archiv", app + QStringLiteral("/Archiv") },
        { "Doubletten/", app + QStringLiteral("/Doubletten") },
        { "sub/../Pixelhorst.gbk", app + QStringLiteral("/Pixelhorst.gbk") },
        { "/data/bilder/Pixelhorst.gdb", QStringLiteral("/data/bilder/Pixelhorst.gdb") },
        { "server:/data/Pixelhorst.gdb", QStringLiteral("server:/data/Pixelhorst.gdb") },
        { "server/3051:Pixelhorst.gdb", QStringLiteral("server/3051:Pixelhorst.gdb") },
        // Export folders may name an FTP target instead of a folder.
        { "ftp://ich:geheim@fotoserver/presse", QStringLiteral("ftp://ich:geheim@fotoserver/presse") },
        { "FTP://ich:geheim@fotoserver", QStringLiteral("FTP://ich:geheim@fotoserver") },
        { "", QString() },
    };
    for (const auto &c : cases)
        EXPECT_EQ(paths::settingPath(QString::fromUtf8(c.text)), c.expected) << c.text;
    QDir::setCurrent(before);
}

} // namespace
