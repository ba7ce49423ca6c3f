// Taking a relocated installation over, with the settings in the hives and in the INI file; the
// next start (a new process) must open the catalogue the take-over promised.
#include "database/tdm.h"
#include "mainwindow/tf_main.h"
#include "platform/settings/inifile.h"
#include "platform/settings/registry.h"
#include "relocation/tf_relocate.h"
#include "settings/setupstore.h"
#include "settings/tf_setup.h"
#include "support/cataloguefixture.h"
#include "support/scripteddialogs.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkInterface>
#include <QProcess>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

using registry::Access;
using registry::Key;
using registry::Root;

// Key path under both hives that holds the program's settings; the take-over writes its "Orignal_"
// and "Neu_" keys beneath it, and anyHive looks for it in either hive.
const QString Base = QStringLiteral("\\Software\\Pixelhorst");
// The take-over's time stamp, which SetUp also gives the window; every stamped name comes from it,
// e.g. the restored catalogue "pixelhorst261212_101500.gdb" and the archive folder
// "archiv_261212_101500".
const QString Stamp = QStringLiteral("261212_101500");

// Returns the "<fehlt>" placeholder when the key cannot be opened or the value is absent, so a
// missing setting fails an EXPECT_EQ visibly and is not confused with an empty string.
QString machineValue(const QString &key, const QString &name)
{
    const auto k = Key::open(Root::LocalMachine, key, Access::Read);
    const std::optional<QString> v = k ? k->readString(name) : std::nullopt;
    return v.value_or(QStringLiteral("<fehlt>"));
}

QString iniValue(const QString &file, const QString &name)
{
    // Reads from the setup section with the same placeholder, so hive and INI checks report a
    // missing value alike.
    return IniFile(file).readString(QString::fromLatin1(SetupIniSection), name, QStringLiteral("<fehlt>"));
}

// A receiver whose run has restored a catalogue and received an archive: what is left is the
// take-over. The machine settings live in the hive or, on a home without one, in the INI file.
class TakeOverBase : public ::testing::Test
{
protected:
    // In INI mode the catalogue callback writes nothing to the machine hive, so no settings key
    // exists there; the INI tests rely on this when anyHive must stay false.
    explicit TakeOverBase(bool ini)
        : iniMode(ini)
        , catalogue([ini](const TempHome &) {
            if (!ini)
                Key::open(Root::LocalMachine, Base, Access::Write, true)
                    ->writeString(QStringLiteral("Datenbank"), QStringLiteral("start.fdb"));
        })
    { }

    void SetUp() override
    {
        // The settings below go to the store this fixture chose, so the main window must be in the
        // same mode or the take-over would read and write elsewhere.
        ASSERT_EQ(F_Main->noregistry, iniMode);
        oldArchive = catalogue.file(QStringLiteral("archiv"));
        QDir().mkpath(oldArchive);
        // The previous settings name the current catalogue and the old archive; the tests compare
        // the saved or kept values against exactly these paths.
        writeSetting(QStringLiteral("Datenbank"), catalogue.path());
        writeSetting(QStringLiteral("Pixelhorstpfad"), oldArchive);
        setup = std::make_unique<TF_Setup>();
        relocate = std::make_unique<TF_Relocate>();
        // The global window pointer is set here and cleared in TearDown before the window is
        // destroyed.
        F_Relocate = relocate.get();

        // The restored catalogue is a real copy of the fixture's database, so the take-over and
        // the next start can actually open it.
        restored = catalogue.file(QStringLiteral("pixelhorst") + Stamp + QStringLiteral(".gdb"));
        ASSERT_TRUE(QFile::copy(catalogue.path(), restored));
        newArchive = catalogue.file(QStringLiteral("archiv_") + Stamp);
        QDir().mkpath(newArchive);
        relocate->TimeStamp = Stamp;
        relocate->DaBaProtocol = db::Service::Local;
        // Path and name are given apart; the path keeps a trailing slash, e.g. "<dir>/" plus
        // "pixelhorst261212_101500.gdb", which together give the restored path.
        relocate->NewDBPath = QFileInfo(restored).path() + QLatin1Char('/');
        relocate->NewDBName = QFileInfo(restored).fileName();
        relocate->NewArchivePath = newArchive;
        // Option 0 is the take-over that rewrites the main settings; the additional-configuration
        // test switches to 1.
        relocate->setSetupOption(0);

        // The current session runs on the old catalogue, so a successful take-over shows up as a
        // change of DM->DB_Bild's database name.
        catalogue.connect();
        F_Main->User_Name = QStringLiteral("SYSDBA");
        F_Main->User_Allow_Setup = true;
        F_Main->gestartet = true;
    }
    void TearDown() override
    {
        // Pointers are cleared before the objects they point to are released.
        F_Relocate = nullptr;
        relocate.reset();
        F_Setup = nullptr;
        setup.reset();
    }

    void writeSetting(const QString &name, const QString &value)
    {
        // Writes to the INI file or the machine hive by mode, creating the hive key when it is
        // missing.
        if (iniMode)
            IniFile(SetupIniFileName()).writeString(QString::fromLatin1(SetupIniSection), name, value);
        else
            Key::open(Root::LocalMachine, Base, Access::Write, true)->writeString(name, value);
    }

    void takeOver()
    {
        ScriptedDialogs dialogs;
        // The take-over asks for confirmation; the scripted dialog expects exactly this question.
        dialogs.expectMessage(
            QStringLiteral("Die empfangenen Daten sind vollständig geprüft. Jetzt übernehmen?"));
        relocate->PrepareKomplete();
    }

    // The program's next start in a process of its own (the embedded catalogue is released
    // first): its session opening as it prints it.
    QString nextStart(const QStringList &switches = {})
    {
        // The child process must open the catalogue itself, so this process's connection is closed
        // first.
        catalogue.disconnect();
        QProcess p;
        // The tool is called with "-" followed by the switches under test, such as "-s:" or
        // "-ini:".
        p.start(QStringLiteral(PIXELHORST_TOOLS_DIR "/open-catalogue"),
            QStringList { QStringLiteral("-") } + switches);
        EXPECT_TRUE(p.waitForFinished(120000));
        // Both streams are joined so that a failed match prints everything the child said.
        return QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
    }

    static QString opened(const QString &database)
    {
        // Builds the exact two lines the tool prints, e.g. "connected: yes\ndatabase:
        // <dir>/pixelhorst261212_101500.gdb\n"; the closing newline keeps a shorter path from
        // matching a longer one.
        return QStringLiteral("connected: yes\ndatabase: ") + database + QLatin1Char('\n');
    }

    bool anyHive() const
    {
        // Both hives are checked, because INI mode must create a settings key in neither.
        return Key::exists(Root::LocalMachine, Base) || Key::exists(Root::CurrentUser, Base);
    }

    const bool iniMode;
    CatalogueFixture catalogue;
    std::unique_ptr<TF_Setup> setup;
    std::unique_ptr<TF_Relocate> relocate;
    QString oldArchive;
    QString restored;
    QString newArchive;
};

class TakeOver : public TakeOverBase
{
protected:
    TakeOver()
        : TakeOverBase(false)
    { }
};

class TakeOverIni : public TakeOverBase
{
protected:
    TakeOverIni()
        : TakeOverBase(true)
    { }
};

TEST_F(TakeOver, NowSwitchesTheSessionAndKeepsThePreviousSettings)
{
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage(
            QStringLiteral("Die empfangenen Daten sind vollständig geprüft. Jetzt übernehmen?"));
        relocate->PrepareKomplete();
    }
    // The previous settings are kept under "<Base>\Orignal_261212_101500", spelled as the code
    // spells it.
    const QString original = Base + QStringLiteral("\\Orignal_") + Stamp;
    EXPECT_EQ(machineValue(original, QStringLiteral("Datenbank")), catalogue.path());
    EXPECT_EQ(machineValue(original, QStringLiteral("Pixelhorstpfad")), oldArchive);
    EXPECT_EQ(machineValue(Base, QStringLiteral("Datenbank")), restored);
    EXPECT_EQ(machineValue(Base, QStringLiteral("Pixelhorstpfad")), newArchive);
    ASSERT_TRUE(DM->DB_Bild.connected());
    EXPECT_EQ(DM->DB_Bild.databaseName(), restored);
    // Status field 5 shows the database of the running session.
    EXPECT_EQ(F_Main->StatusText(5), restored);
    EXPECT_TRUE(relocate->L_R05->isChecked());
    EXPECT_TRUE(relocate->Memo2->toPlainText().contains(QStringLiteral("AKTION ERFOLGREICH")));
    const QString start = nextStart();
    EXPECT_TRUE(start.contains(opened(restored))) << start.toStdString();
}

TEST_F(TakeOver, AdditionalConfigurationOpensWhenChosenAtTheNextStart)
{
    // Option 1 adds a configuration "Neu_<stamp>" and leaves the main settings and the running
    // session on the old catalogue.
    relocate->setSetupOption(1);
    takeOver();
    const QString added = Base + QStringLiteral("\\Neu_") + Stamp;
    EXPECT_EQ(machineValue(added, QStringLiteral("Datenbank")), restored);
    EXPECT_EQ(machineValue(added, QStringLiteral("Pixelhorstpfad")), newArchive);
    EXPECT_EQ(machineValue(Base, QStringLiteral("Datenbank")), catalogue.path());
    EXPECT_EQ(DM->DB_Bild.databaseName(), catalogue.path());
    EXPECT_TRUE(relocate->L_R05->isChecked());
    EXPECT_TRUE(relocate->Memo2->toPlainText().contains(QStringLiteral("AKTION ERFOLGREICH")));

    QString start = nextStart();
    EXPECT_TRUE(start.contains(opened(catalogue.path()))) << start.toStdString();
    // Only the "-s:" switch naming the added configuration opens the restored catalogue.
    start = nextStart({ QStringLiteral("-s:Neu_") + Stamp });
    EXPECT_TRUE(start.contains(opened(restored))) << start.toStdString();
}

TEST_F(TakeOverIni, NowWritesTheIniFileAndKeepsThePreviousOneBesideIt)
{
    takeOver();
    EXPECT_FALSE(anyHive()) << "INI mode never makes a settings hive";
    EXPECT_EQ(iniValue(SetupIniFileName(), QStringLiteral("Datenbank")), restored);
    EXPECT_EQ(iniValue(SetupIniFileName(), QStringLiteral("Pixelhorstpfad")), newArchive);
    // In INI mode the previous settings are kept as a file beside the INI file rather than as a
    // key.
    const QString saved = SavedIniSettingsFile(Stamp);
    EXPECT_EQ(QFileInfo(saved).fileName(), QStringLiteral("Orignal_") + Stamp + QStringLiteral(".ini"));
    EXPECT_EQ(iniValue(saved, QStringLiteral("Datenbank")), catalogue.path());
    EXPECT_EQ(iniValue(saved, QStringLiteral("Pixelhorstpfad")), oldArchive);
    // The mask 0x0077 covers Qt's group and other permission bits, so the saved copy may carry
    // owner and user bits only.
    EXPECT_EQ(QFile::permissions(saved) & 0x0077, 0) << "a copy of the settings is the owner's";
    ASSERT_TRUE(DM->DB_Bild.connected());
    EXPECT_EQ(DM->DB_Bild.databaseName(), restored);
    EXPECT_TRUE(relocate->L_R05->isChecked());
    EXPECT_TRUE(relocate->Memo2->toPlainText().contains(QStringLiteral("AKTION ERFOLGREICH")));

    QString start = nextStart();
    EXPECT_TRUE(start.contains(opened(restored))) << start.toStdString();
    // The previous settings come back with the switch that names the saved file.
    start = nextStart({ QStringLiteral("-ini:") + QFileInfo(saved).fileName() });
    EXPECT_TRUE(start.contains(opened(catalogue.path()))) << start.toStdString();
}

TEST_F(TakeOverIni, AdditionalConfigurationIsNotOfferedAndNothingIsClaimed)
{
    // In INI mode the window disables option 1 and checks option 0.
    relocate->FormShow();
    EXPECT_FALSE(relocate->RB_SetupOption1->isEnabled());
    EXPECT_TRUE(relocate->RB_SetupOption0->isChecked());

    // Chosen all the same (the choice was made before the window knew the mode).
    relocate->setSetupOption(1);
    // With option 1 set anyway, the take-over fails: neither INI value changes, and the memo
    // reports failure together with the restored catalogue's path.
    takeOver();
    EXPECT_FALSE(anyHive());
    EXPECT_EQ(iniValue(SetupIniFileName(), QStringLiteral("Datenbank")), catalogue.path());
    EXPECT_EQ(iniValue(SetupIniFileName(), QStringLiteral("Pixelhorstpfad")), oldArchive);
    EXPECT_FALSE(relocate->L_R05->isChecked());
    const QString memo = relocate->Memo2->toPlainText();
    EXPECT_FALSE(memo.contains(QStringLiteral("AKTION ERFOLGREICH"))) << memo.toStdString();
    EXPECT_TRUE(memo.contains(QStringLiteral("AKTION FEHLGESCHLAGEN"))) << memo.toStdString();
    EXPECT_TRUE(memo.contains(restored)) << memo.toStdString();

    const QString start = nextStart();
    EXPECT_TRUE(start.contains(opened(catalogue.path()))) << start.toStdString();
}

// Declined, the take-over changes nothing; the received data is named with its size and stays
// on the user's word, or goes.
TEST_F(TakeOver, CancelChangesNothingAndSaysWhereTheDataLies)
{
    // A 2048-byte file gives the archive exactly one file, so the message's prefix can include "(1
    // Datei, " while the size that follows is left unchecked.
    QFile picture(newArchive + QStringLiteral("/bild.jpg"));
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.write(QByteArray(2048, 'b'));
    picture.close();
    // "No" runs first, because answering "Yes" removes the received data that the "No" pass needs
    // to find in place.
    for (const dialogs::Answer remove : { dialogs::Answer::No, dialogs::Answer::Yes }) {
        SCOPED_TRACE(remove == dialogs::Answer::Yes ? "remove" : "keep");
        // The memo is cleared so each pass inspects only its own text.
        relocate->Memo2->clear();
        {
            ScriptedDialogs dialogs;
            dialogs.expectMessage(QStringLiteral("Jetzt übernehmen?"), dialogs::Answer::Cancel);
            // The answer to this second message decides whether the received data is removed.
            dialogs.expectMessage(QStringLiteral("Die empfangenen Daten wurden nicht übernommen:\n\nArchiv ")
                    + newArchive + QStringLiteral(" (1 Datei, "),
                remove);
            relocate->PrepareKomplete();
            EXPECT_TRUE(dialogs.allAnswered());
            // QList::value returns an empty string when there is no second message, so the check
            // fails instead of reading past the end.
            EXPECT_TRUE(dialogs.shownMessages().value(1).contains(
                QStringLiteral("Datenbank ") + restored + QStringLiteral(" (")));
        }
        // Declining must not save the previous settings under an "Orignal_" key.
        EXPECT_FALSE(Key::exists(Root::LocalMachine, Base + QStringLiteral("\\Orignal_") + Stamp));
        EXPECT_EQ(machineValue(Base, QStringLiteral("Datenbank")), catalogue.path());
        EXPECT_EQ(machineValue(Base, QStringLiteral("Pixelhorstpfad")), oldArchive);
        EXPECT_EQ(DM->DB_Bild.databaseName(), catalogue.path());
        EXPECT_FALSE(relocate->L_R05->isChecked());
        const QString memo = relocate->Memo2->toPlainText();
        EXPECT_TRUE(memo.contains(restored)) << memo.toStdString();
        EXPECT_TRUE(memo.contains(newArchive)) << memo.toStdString();
        const bool kept = remove == dialogs::Answer::No;
        EXPECT_EQ(QFileInfo::exists(restored), kept);
        EXPECT_EQ(QFileInfo::exists(newArchive), kept);
    }
}

TEST_F(TakeOver, ReceiverCancelledAtTheCodeStartsNothing)
{
    ScriptedDialogs dialogs;
    // The main window's action shows the window modally (for a user with the setup right).
    F_Main->EnableSessionActions(true);
    ASSERT_TRUE(F_Main->A_Relocate->isEnabled());
    // The scripted modal run returns 0 at once, so trigger() returns without the window staying
    // open.
    dialogs.expectModal(QStringLiteral("TF_Relocate"), [](QDialog *) { return 0; });
    F_Main->A_Relocate->trigger();
    EXPECT_TRUE(dialogs.allAnswered());

    // A std::nullopt answer stands for a cancelled input of the pairing code.
    dialogs.expectInput(QStringLiteral("Kopplungscode des Senders:"), std::nullopt);
    relocate->B_Recieve->click();
    // After the cancel, the receive button is unchecked, no receiver exists, and sending is still
    // possible.
    EXPECT_FALSE(relocate->B_Recieve->isChecked());
    EXPECT_EQ(relocate->relocationReceiver(), nullptr);
    EXPECT_TRUE(relocate->B_Send->isEnabled());
}

// Before a partner is found, the window shows where a partner will reach this computer.
TEST_F(TakeOver, WindowShowsTheAddressAPartnerWillUse)
{
    // With a fixed bind address, both the label and Local_IP show exactly that address.
    relocate->Network.bindAddress = QHostAddress(QStringLiteral("127.0.0.1"));
    relocate->FormShow();
    EXPECT_EQ(relocate->L_Partner->text(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(relocate->Local_IP, QStringLiteral("127.0.0.1"));

    // Default network settings bind to no particular address, so the window must choose one of the
    // machine's own addresses, never the wildcard 0.0.0.0.
    relocate->Network = {};
    relocate->FormShow();
    const QHostAddress shown(relocate->L_Partner->text());
    EXPECT_NE(relocate->L_Partner->text(), QStringLiteral("0.0.0.0"));
    EXPECT_TRUE(QNetworkInterface::allAddresses().contains(shown))
        << relocate->L_Partner->text().toStdString();
}

} // namespace
