#include "platform/settings/inifile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString writeFile(const QTemporaryDir &dir, const char *name, const QByteArray &bytes)
{
    const QString path = dir.filePath(QString::fromLatin1(name));
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

TEST(IniFile, ProfileRulesForNamesValuesAndMissingKeys)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, "a.ini",
        "; Kommentar\r\n[Pixelhorst]\r\n  Hotfolder =  /home/a/hot  \r\nZahl=0x1F\r\n"
        "Name=\"  mit Blanks \"\r\nKaputt=12a\r\nNeg=-3\r\n\r\n[Andere]\r\nHotfolder=x\r\n");
    IniFile ini(path);

    EXPECT_EQ(ini.readString(QStringLiteral("PIXELHORST"), QStringLiteral("hotFOLDER"), {}),
        QStringLiteral("/home/a/hot"));
    EXPECT_EQ(ini.readString(QStringLiteral("pixelhorst"), QStringLiteral("Name"), {}),
        QStringLiteral("  mit Blanks "));
    EXPECT_EQ(ini.readInteger(QStringLiteral("Pixelhorst"), QStringLiteral("Zahl"), 0), 31);
    EXPECT_EQ(ini.readInteger(QStringLiteral("Pixelhorst"), QStringLiteral("Neg"), 0), -3);
    EXPECT_EQ(ini.readInteger(QStringLiteral("Pixelhorst"), QStringLiteral("Kaputt"), 5), 5);
    EXPECT_EQ(ini.readInteger(QStringLiteral("Pixelhorst"), QStringLiteral("Fehlt"), 10), 10);
    EXPECT_TRUE(ini.readBool(QStringLiteral("Pixelhorst"), QStringLiteral("Neg"), false));
    EXPECT_TRUE(ini.readBool(QStringLiteral("Pixelhorst"), QStringLiteral("Fehlt"), true));
    EXPECT_EQ(
        ini.readString(QStringLiteral("Fehlt"), QStringLiteral("Hotfolder"), QStringLiteral("d")),
        QStringLiteral("d"));
    EXPECT_FALSE(ini.valueExists(QStringLiteral("Pixelhorst"), QStringLiteral("Fehlt")));
    EXPECT_EQ(ini.keys(QStringLiteral("PIXELHORST")).size(), 5);

    // Writing keeps the existing spelling, the other lines and the CR LF line ends.
    ini.writeString(
        QStringLiteral("pixelhorst"), QStringLiteral("HOTFOLDER"), QStringLiteral("/neu"));
    ini.writeInteger(QStringLiteral("PixelHorst"), QStringLiteral("Counter"), 4);
    ini.writeString(QStringLiteral("Neu"), QStringLiteral("Wert"), QStringLiteral("äöü€\nzweite"));
    const QByteArray got = contents(path);
    EXPECT_TRUE(got.contains("Hotfolder=/neu\r\n"));
    EXPECT_TRUE(got.contains("Neg=-3\r\nCounter=4\r\n\r\n[Andere]\r\nHotfolder=x\r\n"));
    EXPECT_TRUE(got.endsWith("[Neu]\r\nWert=\xC3\xA4\xC3\xB6\xC3\xBC\xE2\x82\xAC\r\n"));
    EXPECT_EQ(ini.readString(QStringLiteral("andere"), QStringLiteral("hotfolder"), {}),
        QStringLiteral("x"));

    ini.deleteKey(QStringLiteral("PIXELHORST"), QStringLiteral("zahl"));
    EXPECT_FALSE(ini.valueExists(QStringLiteral("Pixelhorst"), QStringLiteral("Zahl")));
    ini.eraseSection(QStringLiteral("ANDERE"));
    EXPECT_EQ(
        ini.sections(), (QStringList { QStringLiteral("Pixelhorst"), QStringLiteral("Neu") }));
}

TEST(IniFile, MissingFileReadsDefaultsAndIsCreatedOnWrite)
{
    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("sub/neu.ini")));
    EXPECT_EQ(ini.readString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("d")),
        QStringLiteral("d"));
    EXPECT_FALSE(ini.sectionExists(QStringLiteral("S")));
    ini.writeBool(QStringLiteral("S"), QStringLiteral("K"), true);
    EXPECT_EQ(contents(ini.fileName()), QByteArray("[S]\nK=1\n"));

    IniFile blocked(dir.filePath(QStringLiteral("sub/neu.ini/x.ini")));
    EXPECT_THROW(blocked.writeString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("v")),
        IniFile::WriteError);
}

TEST(IniFile, DeferredWritesReachTheFileOnceAtCommit)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, "a.ini", "[S]\nalt=1\n");
    IniFile ini(path);
    {
        IniFile::DeferredWrites once;
        for (int i = 0; i < 50; ++i)
            IniFile(path).writeInteger(QStringLiteral("S"), QStringLiteral("K%1").arg(i), i);
        ini.deleteKey(QStringLiteral("S"), QStringLiteral("alt"));
        EXPECT_EQ(contents(path), QByteArray("[S]\nalt=1\n")); // nothing written yet
        EXPECT_EQ(ini.readInteger(QStringLiteral("S"), QStringLiteral("K7"), -1), 7);
        EXPECT_FALSE(ini.valueExists(QStringLiteral("S"), QStringLiteral("alt")));
        once.commit();
        EXPECT_TRUE(contents(path).startsWith("[S]\nK0=0\nK1=1\n"));
    }
    EXPECT_EQ(IniFile(path).readInteger(QStringLiteral("S"), QStringLiteral("K49"), -1), 49);
    // Afterwards every change is written at once again; a failed file is reported at commit.
    ini.writeString(QStringLiteral("S"), QStringLiteral("K0"), QStringLiteral("x"));
    EXPECT_TRUE(contents(path).contains("K0=x"));
    IniFile::DeferredWrites once;
    IniFile(dir.filePath(QStringLiteral("a.ini/x.ini")))
        .writeString(QStringLiteral("S"), QStringLiteral("K"), QStringLiteral("v"));
    EXPECT_THROW(once.commit(), IniFile::WriteError);
}

TEST(IniFile, AFileOfSecretsIsTheOwnersAloneHowEverItIsWritten)
{
    QTemporaryDir dir;
    const mode_t previous = ::umask(022);
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
        | QFileDevice::ExeOther;
    // Made new, rewritten, made within deferred writes, and an existing file that others could
    // read: every one ends up 0600. A shared file keeps the user's mode.
    const QString fresh = dir.filePath(QStringLiteral("neu.ini"));
    IniFile(fresh, IniFile::Mode::OwnerOnly).writeString("Export", "Ziel", "ftp://a:geheim@host");
    IniFile(fresh, IniFile::Mode::OwnerOnly).writeString("Export", "Name", "Sommer");
    const QString deferred = dir.filePath(QStringLiteral("spaeter.ini"));
    {
        IniFile::DeferredWrites once;
        IniFile(deferred, IniFile::Mode::OwnerOnly).writeString("Export", "Ziel", "ftp://a:b@c");
        once.commit();
    }
    const QString open = writeFile(dir, "offen.ini", "[Export]\nZiel=x\n");
    QFile::setPermissions(open, QFile::permissions(open) | QFileDevice::ReadOther);
    IniFile(open, IniFile::Mode::OwnerOnly).writeString("Export", "Ziel", "ftp://a:b@c");
    const QString shared = dir.filePath(QStringLiteral("formulare.ini"));
    IniFile(shared).writeString("Fenster", "Links", "10");
    ::umask(previous);

    for (const QString &file : { fresh, deferred, open })
        EXPECT_EQ(QFile::permissions(file) & others, QFileDevice::Permissions()) << file.toStdString();
    EXPECT_EQ(IniFile(fresh).readString("Export", "Ziel", {}), QStringLiteral("ftp://a:geheim@host"));
    EXPECT_EQ(IniFile(open).readString("Export", "Ziel", {}), QStringLiteral("ftp://a:b@c"));
    EXPECT_TRUE(QFile::permissions(shared) & QFileDevice::ReadOther);
}

TEST(IniFile, Windows1252FileIsReadToo)
{
    QTemporaryDir dir;
    const QString path = writeFile(dir, "alt.ini",
        "[Vorgaben]\r\nStichworte=M\xFC"
        "nchen \x80\r\n");
    EXPECT_EQ(
        IniFile(path).readString(QStringLiteral("vorgaben"), QStringLiteral("Stichworte"), {}),
        QStringLiteral("München €"));
}

} // namespace
