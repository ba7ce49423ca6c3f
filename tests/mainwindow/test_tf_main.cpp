/*
 * Checks how the main window starts and how it logs. say() writes the time, workstation, user and
 * text into a daily file in the application data folder. A failed write comes out as
 * LogWriteError, even from the constructor. The constructor reads the process command line and the
 * base keys that exist to choose between the registry and an INI file; the tests then check the
 * fields, caption and log lines this produces. User defaults go through whichever store was
 * chosen: they are read at construction and written by WriteUserDefaults and on close. Further
 * tests cover the plug-in library lookup and how StatusFileName shortens long names.
 */
#include "mainwindow/tf_main.h"
#include "support/temphome.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Reads the day's log file that LogMemo1 names and splits it into lines; if the file cannot be
// opened the list is empty, so the size check fails.
QStringList logLines(const TF_Main &w, const QDate &day)
{
    QFile f(w.LogMemo1.fileNameFor(day));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // Each entry ends in CRLF; SkipEmptyParts drops the empty piece after the last one, so the
    // count equals the number of entries.
    return QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

TEST(TF_MainLog, SayWritesWorkstationUserAndTextAfterTheTime)
{
    TempHome home;
    TF_Main w;
    // Constructing the window makes it the global F_Main.
    EXPECT_EQ(F_Main, &w);
    // A fixed clock makes the prefix predictable: 23:59:01 and 5 ms print as "23:59:01:005",
    // followed by two spaces and a tab.
    w.LogMemo1.setClock([] { return QDateTime(QDate(2026, 3, 1), QTime(23, 59, 1, 5)); });
    w.WS_Name = QStringLiteral("PC-7");
    // User_Name is still empty here, so the user column between the two tabs stays blank.
    w.say(0, QStringLiteral("[M01 0087] Programm gestartet"));
    w.User_Name = QStringLiteral("anna");
    // The free say() writes into the same file, with anna in the user column, as the last expected
    // line shows.
    say(1, QStringLiteral("[M07 0001] mit Benutzer"));

    const QStringList got = logLines(w, QDate(2026, 3, 1));
    // The two lines the test writes come third and fourth; two lines written earlier in the
    // window's life precede them.
    ASSERT_EQ(got.size(), 4);
    EXPECT_EQ(got[2], QStringLiteral("23:59:01:005  \tPC-7\t\t[M01 0087] Programm gestartet"));
    EXPECT_EQ(got[3], QStringLiteral("23:59:01:005  \tPC-7\tanna\t[M07 0001] mit Benutzer"));
    // The day's log file sits directly in the application data folder that TempHome provides.
    EXPECT_EQ(QFileInfo(w.LogMemo1.fileNameFor(QDate(2026, 3, 1))).absolutePath(),
        QDir(home.appDataDir()).absolutePath());
}

TEST(TF_MainLog, FailedWriteReachesTheCaller)
{
    TempHome home;
    {
        TF_Main w;
        // With the log pointed at a folder that does not exist, the next write fails, and say()
        // must pass that on as LogWriteError.
        w.LogMemo1.setDirectory(home.root() + QStringLiteral("/gibt-es-nicht"));
        EXPECT_THROW(w.say(0, QStringLiteral("x")), LogWriteError);
    }

    // The application data folder cannot be made (its parent is a file): the creation fails with
    // the first log line and leaves no main window behind.
    home.writeFile(QStringLiteral("keinordner"), "x");
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.root() + QStringLiteral("/keinordner/share")));
    EXPECT_THROW(TF_Main(), LogWriteError);
    EXPECT_EQ(F_Main, nullptr);
}

} // namespace

#include "app/commandline.h"
#include "platform/settings/inifile.h"
#include "platform/settings/registry.h"
#include "settings/setupstore.h"
#include "settings/tf_setup.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QSpinBox>

namespace {

// Which base key, if any, createBaseKey makes before the window starts; None leaves both hives
// without it.
enum class Hive { None, Machine, User };

// Opens \Software\Pixelhorst for writing with the last argument true, creating it in the chosen
// root; ASSERT_TRUE in this void helper ends only the helper, so a failure is reported and the
// case goes on.
void createBaseKey(Hive hive)
{
    if (hive == Hive::None)
        return;
    ASSERT_TRUE(registry::Key::open(
        hive == Hive::Machine ? registry::Root::LocalMachine : registry::Root::CurrentUser,
        QStringLiteral("\\Software\\Pixelhorst"), registry::Access::Write, true));
}

// The whole text of the log for today's real date, or an empty string when the file cannot be
// opened.
QString todaysLog(const TF_Main &w)
{
    QFile f(w.LogMemo1.fileNameFor(QDate::currentDate()));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Sets the process command line for one scope and puts back a bare "pixelhorst" at its end, so one
// test's switches never reach the next window.
struct CommandLineGuard
{
    explicit CommandLineGuard(const QString &cmd) { SetProcessCommandLine(cmd); }
    ~CommandLineGuard() { SetProcessCommandLine(QStringLiteral("pixelhorst")); }
};

TEST(TF_MainFormCreate, SettingsLocationSetupTypeAndCaption)
{
    struct Case
    {
        const char *cmdLine;
        Hive hive;
        bool noregistry;
        const char *iniFile;
        const char *setupTyp;
        const char *caption;
        const char *logged; // a line the start must have written
    };
    // Without a base key the registry is off and noregistry is logged as -1; with a key it is on
    // and logged as 0 (see -s:Büro). -ini or -ini:name forces the INI file even when a key exists.
    // -s: sets SetupTyp and appends " - Büro" to the caption. An INI name with "..", an absolute
    // path or "." is refused with a warning, and the default name is kept.
    const Case cases[] = {
        { "pixelhorst", Hive::None, true, "Pixelhorst.ini", "", "Pixelhorst",
            "[M01 0132] Parameter noregistry: -1" },
        { "pixelhorst", Hive::Machine, false, "Pixelhorst.ini", "", "Pixelhorst",
            "[M01 0131] Registry: HKLM\\Software\\Pixelhorst verfügbar" },
        { "pixelhorst", Hive::User, false, "Pixelhorst.ini", "", "Pixelhorst",
            "[M01 0130] Registry: HKCU\\Software\\Pixelhorst verfügbar" },
        { "pixelhorst -ini", Hive::Machine, true, "Pixelhorst.ini", "", "Pixelhorst",
            "[M01 0132] Parameter noregistry: -1" },
        { "pixelhorst -ini:test.ini", Hive::Machine, true, "test.ini", "", "Pixelhorst",
            "[M01 0132] Parameter noregistry: -1" },
        { "pixelhorst -s:Büro", Hive::User, false, "Pixelhorst.ini", "Büro", "Pixelhorst - Büro",
            "[M01 0132] Parameter noregistry: 0" },
        { "pixelhorst -ini:../fremd.ini", Hive::None, true, "Pixelhorst.ini", "", "Pixelhorst",
            "[W01 xxxx] Parameter ini abgewiesen" },
        { "pixelhorst -ini:/etc/fremd.ini", Hive::Machine, true, "Pixelhorst.ini", "", "Pixelhorst",
            "[W01 xxxx] Parameter ini abgewiesen" },
        { "pixelhorst -ini:.", Hive::None, true, "Pixelhorst.ini", "", "Pixelhorst",
            "[W01 xxxx] Parameter ini abgewiesen" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cmdLine);
        // Each case gets a new TempHome, so a key made for one case is gone for the next; the last
        // case expects noregistry again right after a case with a user key.
        TempHome home;
        createBaseKey(c.hive);
        CommandLineGuard cmd(QString::fromUtf8(c.cmdLine));
        TF_Main w;
        EXPECT_EQ(w.noregistry, c.noregistry);
        EXPECT_EQ(w.IniFile, QString::fromUtf8(c.iniFile));
        EXPECT_EQ(w.SetupTyp, QString::fromUtf8(c.setupTyp));
        EXPECT_EQ(w.windowTitle(), QString::fromUtf8(c.caption));
        // AppDataDir carries a trailing slash, unlike TempHome's folder.
        EXPECT_EQ(w.AppDataDir, home.appDataDir() + QLatin1Char('/'));
        EXPECT_FALSE(w.WS_Name.isEmpty());
        EXPECT_EQ(w.DatasetMode, 0);
        EXPECT_FALSE(w.gestartet);
        const QString log = todaysLog(w);
        EXPECT_TRUE(log.contains(QString::fromUtf8(c.logged)));
        // The empty field between the two tabs shows that no user was known when FormCreate began.
        EXPECT_TRUE(log.contains(QStringLiteral("\t\t[M01 0149] TF_Main.FormCreate: Start\r\n")));
        // The end line of FormCreate is the last thing the constructor writes.
        EXPECT_TRUE(log.endsWith(QStringLiteral("[M01 0150] TF_Main.FormCreate: Ende\r\n")));
    }
}

TEST(TF_MainFormCreate, PasswordSwitchNeverReachesTheLog)
{
    TempHome home;
    // -p carries a password; it must not appear in the log, even after WriteUserDefaults has also
    // run.
    CommandLineGuard cmd(QStringLiteral("pixelhorst -u:anna -p:Xy7geheim -ini"));
    TF_Main w;
    w.WriteUserDefaults();
    EXPECT_FALSE(todaysLog(w).contains(QStringLiteral("Xy7geheim")));
}

TEST(TF_MainUserDefaults, ReadFromUserHiveWithDefaultsForMissingValues)
{
    TempHome home;
    {
        // The key object lives only in this block, so it is released before the window reads the
        // hive.
        auto k = registry::Key::open(registry::Root::CurrentUser,
            QStringLiteral("Software\\Pixelhorst"), registry::Access::Write, true);
        k->writeString(QStringLiteral("Bildname"), QStringLiteral("Urlaub"));
        k->writeInteger(QStringLiteral("ThumbnailsVisible"), 0);
        k->writeString(QStringLiteral("F7"), QStringLiteral("Hund"));
    }
    // A plain start with the user key present selects the registry, so noregistry is false.
    CommandLineGuard cmd(QStringLiteral("pixelhorst"));
    TF_Main w;
    EXPECT_FALSE(w.noregistry);
    EXPECT_EQ(w.E_PicName->text(), QStringLiteral("Urlaub"));
    // Counter, the new flag and F5 are absent from the hive and take their defaults: 1, checked
    // and empty.
    EXPECT_EQ(w.E_Counter->value(), 1);
    EXPECT_TRUE(w.CB_New->isChecked());
    // ThumbnailsVisible 0 both unchecks the action and hides the strip panel.
    EXPECT_FALSE(w.A_ShowThumbnails->isChecked());
    EXPECT_TRUE(w.P_Scroll->isHidden());
    EXPECT_EQ(w.E_F7->text(), QStringLiteral("Hund"));
    EXPECT_TRUE(w.E_F5->text().isEmpty());
    EXPECT_TRUE(todaysLog(w).contains(
        QStringLiteral("[M01 0073] Registry: lesen der lokalen Benutzereinstellungen")));
}

TEST(TF_MainUserDefaults, WrittenOnCloseAndReadBackInIniMode)
{
    TempHome home;
    CommandLineGuard cmd(QStringLiteral("pixelhorst -ini"));
    {
        TF_Main w;
        EXPECT_EQ(w.E_Counter->value(), 1);
        // A first INI start has no stored values, so the thumbnails show by default.
        EXPECT_FALSE(w.P_Scroll->isHidden());
        w.E_PicName->setText(QStringLiteral("Hochzeit Müller"));
        w.E_Counter->setValue(42);
        w.CB_New->setChecked(false);
        w.A_ShowThumbnails->setChecked(false);
        w.E_F12->setText(QStringLiteral("Katze"));
        // Closing the window writes the changed values to the INI file.
        w.close();
    }
    // Nothing went to the hives in INI mode.
    EXPECT_FALSE(QFile::exists(registry::hiveFile(registry::Root::CurrentUser)));
    IniFile ini(home.appDataDir() + QStringLiteral("/Pixelhorst.ini"));
    // The counter lands in section PIXELHORST of Pixelhorst.ini in the application data folder.
    EXPECT_EQ(ini.readInteger(QStringLiteral("PIXELHORST"), QStringLiteral("Counter"), 0), 42);

    // A second window with the same home and command line reads those values back, the hidden
    // thumbnails included.
    TF_Main again;
    EXPECT_EQ(again.E_PicName->text(), QStringLiteral("Hochzeit Müller"));
    EXPECT_EQ(again.E_Counter->value(), 42);
    EXPECT_FALSE(again.CB_New->isChecked());
    EXPECT_TRUE(again.P_Scroll->isHidden());
    EXPECT_EQ(again.E_F12->text(), QStringLiteral("Katze"));
}

TEST(TF_MainUserDefaults, CentralFunctionKeysAreNotWrittenPerUser)
{
    TempHome home;
    CommandLineGuard cmd(QStringLiteral("pixelhorst -ini"));
    TF_Main w;
    // Creating the setup window makes it F_Setup; its CD_GlobalFKeys box decides whether the
    // function keys are written per user.
    TF_Setup setup;
    ASSERT_EQ(F_Setup, &setup);
    w.E_F5->setText(QStringLiteral("Hund"));
    setup.CD_GlobalFKeys->setChecked(true);
    // With central keys on, the other defaults are still written; only F5 is left out.
    w.WriteUserDefaults();
    IniFile ini(home.appDataDir() + QStringLiteral("/Pixelhorst.ini"));
    EXPECT_TRUE(ini.valueExists(QStringLiteral("PIXELHORST"), QStringLiteral("Counter")));
    EXPECT_FALSE(ini.valueExists(QStringLiteral("PIXELHORST"), QStringLiteral("F5")));

    setup.CD_GlobalFKeys->setChecked(false);
    // Once the box is unchecked, the same call stores F5 in the INI file.
    w.WriteUserDefaults();
    EXPECT_EQ(ini.readString(QStringLiteral("PIXELHORST"), QStringLiteral("F5"), {}),
        QStringLiteral("Hund"));
}

TEST(TF_MainFormCreate, PluginLookedForInAppDataFolderThenItsPluginFolder)
{
    TempHome home;
    const QString appData = home.appDataDir() + QLatin1Char('/');
    // With no library in either place, the path is empty.
    EXPECT_TRUE(FindIEVisionLibrary(appData).isEmpty());
    home.writeFile(QStringLiteral("home/.local/share/Pixelhorst/plugin/libievision.so"), "x");
    // Here the library is found only in the plugin subfolder.
    EXPECT_EQ(FindIEVisionLibrary(appData), appData + QStringLiteral("plugin/libievision.so"));
    home.writeFile(QStringLiteral("home/.local/share/Pixelhorst/libievision.so"), "x");
    // With a copy in both places, the one directly in the application data folder wins.
    EXPECT_EQ(FindIEVisionLibrary(appData), appData + QStringLiteral("libievision.so"));

    // A file that is no loadable library leaves the plug-in unavailable, without a message.
    CommandLineGuard cmd(QStringLiteral("pixelhorst -ini"));
    TF_Main w;
    EXPECT_FALSE(w.IEVisionAvailable);
}

} // namespace

// A long file name in the status line keeps its start and its end around "…"; neither a
// character outside the basic plane nor a byte shown escaped ("\xDF") is cut in two.
TEST(TF_MainStatusFileName, LongNamesKeepWholeCharactersAndEscapes)
{
    // Case 4 in numbers: "Anfang_" plus 23 y fill the 30-unit head. The 30-unit tail would begin
    // at "xFC" inside an escape, so it starts at the next whole "\xFC" and keeps 27 units.
    const QString y40(40, u'y');
    const QString emoji = QString::fromUtf8("\xF0\x9F\x8C\x8D"); // two UTF-16 units
    // Each shortened case keeps up to 30 UTF-16 units on each side of "…". In case 2 the head
    // "Scan_vom_Familienfest_bei_Gro" has 29 units because unit 30 is the backslash, and the tail
    // "_Dateinamen_Kopie_01_final.jpg" has exactly 30.
    const struct
    {
        QString name;
        QString shown;
    } cases[] = {
        { QStringLiteral("kurz.jpg"), QStringLiteral("kurz.jpg") },
        // The cut would fall behind the backslash of "\xDF".
        { QStringLiteral("Scan_vom_Familienfest_bei_Gro\\xDFeltern_im_Sommer_mit_sehr_langem_"
                         "Dateinamen_Kopie_01_final.jpg"),
            QStringLiteral("Scan_vom_Familienfest_bei_Gro…_Dateinamen_Kopie_01_final.jpg") },
        // ... or inside the third of a row of escapes.
        { QStringLiteral("Urlaub_") + QStringLiteral("\\xE4").repeated(10) + QStringLiteral("_")
                + QString(20, u'x') + QStringLiteral("\\xFC\\xFC\\xFC_Ende.jpg"),
            QStringLiteral("Urlaub_\\xE4\\xE4\\xE4\\xE4\\xE4…xxxxxxxxx\\xFC\\xFC\\xFC_Ende.jpg") },
        // The end part would start inside "\xFC".
        { QStringLiteral("Anfang_") + y40 + QStringLiteral("\\xFC\\xFC_") + QString(13, u'z')
                + QStringLiteral("_Ende.jpg"),
            QStringLiteral("Anfang_") + QString(23, u'y') + QStringLiteral("…\\xFC_")
                + QString(13, u'z') + QStringLiteral("_Ende.jpg") },
        // A character of two units at either cut.
        { QString(29, u'a') + emoji + QString(40, u'b') + emoji + QString(29, u'c'),
            QString(29, u'a') + QStringLiteral("…") + QString(29, u'c') },
    };
    // In case 3, "Urlaub_" and five "\xE4" make 27 units; a sixth escape would cross unit 30, so
    // it is dropped. In case 5, each emoji takes units 30 and 31 counted from its end, so the head
    // and the tail both stop at 29.
    for (const auto &c : cases)
        EXPECT_EQ(TF_Main::StatusFileName(c.name).toStdString(), c.shown.toStdString());
}
