#include "app/commandline.h"
#include "mainwindow/tf_main.h"
#include "platform/settings/inifile.h"
#include "platform/settings/registry.h"
#include "settings/setupstore.h"
#include "support/temphome.h"

#include <QFile>

#include <gtest/gtest.h>

#include <memory>

using registry::Access;
using registry::Key;

namespace {

// A main window in a fresh home; its log is captured from the moment the test starts.
class SetupStoreTest : public ::testing::Test
{
protected:
    void start(const QString &cmdLine)
    {
        SetProcessCommandLine(cmdLine);
        main = std::make_unique<TF_Main>();
        SetProcessCommandLine(QStringLiteral("pixelhorst"));
        logStart = log().size();
    }
    void TearDown() override { main.reset(); }

    QString log() const
    {
        QFile f(main->LogMemo1.fileNameFor(QDate::currentDate()));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // The texts of the lines written since start(), without time, workstation and user.
    QStringList newLines() const
    {
        QStringList out;
        for (const QString &l :
            log().mid(logStart).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
            out << l.section(QLatin1Char('\t'), 3);
        return out;
    }
    static std::optional<Key> key(BaseKey root, const QString &path, bool create = true)
    {
        return Key::open(root, path, Access::Write, create);
    }

    TempHome home;
    std::unique_ptr<TF_Main> main;
    qsizetype logStart = 0;
};

TEST_F(SetupStoreTest, RegistryReadsWithTheirLogLines)
{
    {
        auto k = key(HKEY_LOCAL_MACHINE, QStringLiteral("\\Software\\Pixelhorst"));
        k->writeString(QStringLiteral("Datenbank"), QStringLiteral("server:/daten/bilder.gdb"));
        k->writeInteger(QStringLiteral("Logs Keep Days"), 14);
        k->writeInteger(QStringLiteral("Logs active"), 0);
        k->writeString(QStringLiteral("Falscher Typ"), QStringLiteral("zwölf"));
        k->writeInteger(QStringLiteral("Zahl statt Text"), 3);
        k->writeString(QStringLiteral("Export"), QStringLiteral("ftp://anna:Xy7geheim@host/pfad"));
    }
    start(QStringLiteral("pixelhorst"));
    ASSERT_FALSE(main->noregistry);
    EXPECT_EQ(GetCurrentRegKey(), QStringLiteral("\\Software\\Pixelhorst"));
    EXPECT_TRUE(KeyValid(HKEY_LOCAL_MACHINE, GetCurrentRegKey()));
    EXPECT_FALSE(KeyValid(HKEY_CURRENT_USER, GetCurrentRegKey()));

    EXPECT_EQ(SetupReadString(HKEY_LOCAL_MACHINE, QStringLiteral("datenbank"), QStringLiteral("d")),
        QStringLiteral("server:/daten/bilder.gdb"));
    EXPECT_EQ(SetupReadInteger(HKEY_LOCAL_MACHINE, QStringLiteral("Logs Keep Days"), 7), 14);
    EXPECT_EQ(SetupReadInteger(HKEY_LOCAL_MACHINE, QStringLiteral("Poll Intervall"), 10), 10);
    EXPECT_EQ(SetupReadString(HKEY_LOCAL_MACHINE, QStringLiteral("Hotfolder"), QStringLiteral("d")),
        QString());
    EXPECT_FALSE(SetupReadBool(HKEY_LOCAL_MACHINE, QStringLiteral("Logs active"), true));
    EXPECT_TRUE(SetupReadBool(HKEY_LOCAL_MACHINE, QStringLiteral("ShowHints"), true));
    EXPECT_EQ(SetupReadInteger(HKEY_LOCAL_MACHINE, QStringLiteral("Falscher Typ"), 5), 5);
    EXPECT_EQ(
        SetupReadString(HKEY_LOCAL_MACHINE, QStringLiteral("Zahl statt Text"), QStringLiteral("d")),
        QStringLiteral("d"));
    EXPECT_EQ(SetupReadString(HKEY_LOCAL_MACHINE, QStringLiteral("Export"), {}),
        QStringLiteral("ftp://anna:Xy7geheim@host/pfad"));
    // The user hive has no key: defaults, nothing logged.
    EXPECT_EQ(SetupReadInteger(HKEY_CURRENT_USER, QStringLiteral("Logs Keep Days"), 7), 7);

    EXPECT_EQ(newLines(),
        (QStringList {
            "[M04 0029] Setup gelesen [string] (Registry): datenbank server:/daten/bilder.gdb",
            "[M04 0026] Setup gelesen [integer] (Registry): Logs Keep Days 14",
            "[M04 0027] Setup aus Default [integer] (Registry): Poll Intervall 10",
            "[M04 0029] Setup gelesen [string] (Registry): Hotfolder ",
            "[M04 0023] Setup gelesen [boolean] (Registry): Logs active 0",
            "[M04 0024] Setup aus Default [boolean] (Registry): ShowHints -1",
            "[M04 0027] Setup aus Default [integer] (Registry): Falscher Typ 5",
            "[M04 0030] Setup aus Default [string] (Registry): Zahl statt Text d",
            "[M04 0029] Setup gelesen [string] (Registry): Export ftp://anna:***@host/pfad",
        }));
}

TEST_F(SetupStoreTest, RegistryWritesCreateAMissingConfigurationKey)
{
    key(HKEY_LOCAL_MACHINE, QStringLiteral("\\Software\\Pixelhorst"))
        ->writeString(QStringLiteral("Datenbank"), QStringLiteral("a.gdb"));
    start(QStringLiteral("pixelhorst -s:Büro"));
    EXPECT_EQ(GetCurrentRegKey(), QStringLiteral("\\Software\\Pixelhorst\\Büro"));
    // The setup type's key does not exist: every read gives its default.
    EXPECT_EQ(SetupReadString(HKEY_LOCAL_MACHINE, QStringLiteral("Datenbank"), QStringLiteral("d")),
        QStringLiteral("d"));
    EXPECT_FALSE(KeyValid(HKEY_LOCAL_MACHINE, GetCurrentRegKey()));

    // Every write creates it (string and boolean as well as integer).
    SetupWriteString(HKEY_CURRENT_USER, QStringLiteral("Bildname"), QStringLiteral("Feier"));
    SetupWriteBool(HKEY_CURRENT_USER, QStringLiteral("New"), false);
    SetupWriteInteger(HKEY_CURRENT_USER, QStringLiteral("Counter"), 3);
    auto k
        = Key::open(HKEY_CURRENT_USER, QStringLiteral("Software\\Pixelhorst\\Büro"), Access::Read);
    ASSERT_TRUE(k);
    EXPECT_EQ(k->readString(QStringLiteral("Bildname")), QStringLiteral("Feier"));
    EXPECT_EQ(k->readInteger(QStringLiteral("New")), 0);
    EXPECT_EQ(k->readInteger(QStringLiteral("Counter")), 3);
    EXPECT_TRUE(SetupReadBool(HKEY_CURRENT_USER, QStringLiteral("Counter"), false));

    // The machine hive refused: the write is a silent no-op.
    home.makeMachineHiveReadOnly();
    SetupWriteString(HKEY_LOCAL_MACHINE, QStringLiteral("Hotfolder"), QStringLiteral("/hot"));
    EXPECT_FALSE(Key::exists(HKEY_LOCAL_MACHINE, GetCurrentRegKey()));

    EXPECT_EQ(newLines(),
        (QStringList {
            "[M04 0032] Setup geschrieben [string] (Registry): Bildname Feier",
            "[M04 0034] Setup geschrieben [boolean] (Registry): New 0",
            "[M04 0036] Setup geschrieben [integer] (Registry): Counter 3",
            "[M04 0023] Setup gelesen [boolean] (Registry): Counter -1",
        }));
}

TEST_F(SetupStoreTest, WholeSetWriteFallsBackToUserHiveAndSparesHivesInIniMode)
{
    key(HKEY_LOCAL_MACHINE, QStringLiteral("\\Software\\Pixelhorst"))
        ->writeString(QStringLiteral("Datenbank"), QStringLiteral("a.gdb"));
    start(QStringLiteral("pixelhorst -s:Atelier"));
    EXPECT_EQ(SetupOpenWholeSetRoot(), HKEY_LOCAL_MACHINE);
    EXPECT_TRUE(Key::exists(HKEY_LOCAL_MACHINE, GetCurrentRegKey()));

    home.makeMachineHiveReadOnly();
    main->SetupTyp = QStringLiteral("Keller");
    EXPECT_EQ(SetupOpenWholeSetRoot(), HKEY_CURRENT_USER);
    EXPECT_TRUE(Key::exists(HKEY_CURRENT_USER, QStringLiteral("\\Software\\Pixelhorst\\Keller")));
    EXPECT_EQ(newLines(),
        (QStringList { "[M04 0003] Registry: schreiben Programmsetup",
            "[W04 0001] Registry: keine Adminrechte, wechseln zu HKEY_CURRENT_USER" }));

    main->noregistry = true;
    main->SetupTyp = QStringLiteral("Dachboden");
    SetupOpenWholeSetRoot();
    EXPECT_FALSE(
        Key::exists(HKEY_CURRENT_USER, QStringLiteral("\\Software\\Pixelhorst\\Dachboden")));
    EXPECT_FALSE(
        Key::exists(HKEY_LOCAL_MACHINE, QStringLiteral("\\Software\\Pixelhorst\\Dachboden")));
}

TEST_F(SetupStoreTest, IniModeSharesOneSectionAndKeepsMultiLineValues)
{
    // The registry key exists, but "-ini" wins.
    key(HKEY_LOCAL_MACHINE, QStringLiteral("\\Software\\Pixelhorst"))
        ->writeString(QStringLiteral("Datenbank"), QStringLiteral("a.gdb"));
    start(QStringLiteral("pixelhorst -ini:test.ini"));
    ASSERT_TRUE(main->noregistry);
    const QString file = home.appDataDir() + QStringLiteral("/test.ini");
    EXPECT_EQ(SetupIniFileName(), file);

    SetupWriteInteger(HKEY_LOCAL_MACHINE, QStringLiteral("Poll Intervall"), 30);
    SetupWriteBool(HKEY_CURRENT_USER, QStringLiteral("New"), true);
    const QString history = QStringLiteral("Hund and Katze\nC:\\neu\\Bilder\n@urlaub\n");
    SetupWriteString(HKEY_CURRENT_USER, QStringLiteral("Suchstrings"), history);
    SetupWriteString(
        HKEY_LOCAL_MACHINE, QStringLiteral("Hotfolder"), QStringLiteral("/home/a/hot"));

    // The root makes no difference: both name the same entry.
    EXPECT_EQ(SetupReadInteger(HKEY_CURRENT_USER, QStringLiteral("poll intervall"), 10), 30);
    EXPECT_TRUE(SetupReadBool(HKEY_LOCAL_MACHINE, QStringLiteral("New"), false));
    EXPECT_EQ(SetupReadString(HKEY_LOCAL_MACHINE, QStringLiteral("Suchstrings"), {}), history);
    EXPECT_EQ(SetupReadString(HKEY_CURRENT_USER, QStringLiteral("Hotfolder"), {}),
        QStringLiteral("/home/a/hot"));
    EXPECT_EQ(SetupReadString(HKEY_CURRENT_USER, QStringLiteral("Fehlt"), QStringLiteral("d")),
        QStringLiteral("d"));
    EXPECT_EQ(SetupReadInteger(HKEY_CURRENT_USER, QStringLiteral("Hotfolder"), 7), 7);

    IniFile ini(file);
    EXPECT_EQ(ini.keys(QStringLiteral("PIXELHORST")).size(), 4);
    EXPECT_FALSE(Key::exists(HKEY_LOCAL_MACHINE, QStringLiteral("Software\\Pixelhorst\\x")));

    const QStringList lines = newLines();
    ASSERT_EQ(lines.size(), 10);
    EXPECT_EQ(lines[0],
        QStringLiteral("[M04 0037] Setup geschrieben [integer] (Ini): Poll Intervall 30"));
    EXPECT_EQ(lines[1], QStringLiteral("[M04 0035] Setup geschrieben [boolean] (Ini): New -1"));
    EXPECT_TRUE(lines[2].startsWith(
        QStringLiteral("[M04 0033] Setup geschrieben [string] (Ini): Suchstrings Hund and Katze")));
    EXPECT_EQ(
        lines[4], QStringLiteral("[M04 0028] Setup gelesen [integer] (Ini): poll intervall 30"));
    EXPECT_EQ(lines[5], QStringLiteral("[M04 0025] Setup gelesen [boolean] (Ini): New -1"));
    EXPECT_EQ(lines[8], QStringLiteral("[M04 0031] Setup gelesen [string] (Ini): Fehlt d"));
}

TEST(SetupIniValue, EncodingIsReversibleAndLeavesPlainValuesAlone)
{
    TempHome home;
    IniFile ini(home.appDataDir() + QStringLiteral("/werte.ini"));
    const QString values[] = { QStringLiteral("C:\\neu\\Bilder"), QStringLiteral("a\nb\r\nc\\n"),
        QStringLiteral("@x"), QStringLiteral("@"), QString(), QStringLiteral("ende\\"),
        QStringLiteral("\"Berlin Mitte\""), QStringLiteral("'x'"), QStringLiteral(" vorn"),
        QStringLiteral("hinten "), QStringLiteral("\"zwei\"\n\"Zeilen\" ") };
    for (const QString &v : values) {
        const QString stored = EncodeIniValue(v);
        EXPECT_FALSE(stored.contains(QLatin1Char('\n')));
        // Through the file, whose reading trims and unquotes.
        ini.writeString(QStringLiteral("PIXELHORST"), QStringLiteral("Wert"), stored);
        EXPECT_EQ(DecodeIniValue(
                      ini.readString(QStringLiteral("PIXELHORST"), QStringLiteral("Wert"), {})),
            v)
            << v.toStdString();
    }
    EXPECT_EQ(EncodeIniValue(QStringLiteral("C:\\neu\\Bilder")), QStringLiteral("C:\\neu\\Bilder"));
}

} // namespace
