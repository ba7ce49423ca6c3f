// The session opening on an embedded catalogue: login by the switches and by the dialog, the
// schema update and the rights at opening, the settings-only session when the catalogue cannot
// be opened, a cancelled login and a failing step inside the connected part.
#include "sessionhelpers.h"

#include "support/cataloguefixture.h"
#include "support/scripteddialogs.h"

#include "app/commandline.h"
#include "database/tdm.h"
#include "platform/db/query.h"
#include "platform/settings/inifile.h"
#include "settings/tf_setup.h"
#include "users/tf_usersetup.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Password given on the command line; several tests expect zero log lines containing it, so it
// must not occur in any other log text.
const QString kSecret = QStringLiteral("Xq7geheimWort");
// Ending of the message shown when the catalogue cannot be opened and only the settings remain.
// The leading spaces belong to it, and one test checks that the first shown message ends with it.
const QString kSetupOnly = QStringLiteral("  !! nur SETUP möglich");

// Each test gets a fresh catalogue and a setup window pointing at it. F_Main and DM outlive the
// test, so tests reset by hand the flags and actions they assert on.
class Session : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The setup window must exist before any path setting is written through it.
        setup = std::make_unique<TF_Setup>();
        setup->setSettingPath(settings::PathSetting::Catalogue, catalogue.path());
        // One log level for every test, since the tests count log lines and check their order.
        F_Main->LogMemo1.setLevel(2);
        // Creates the named actions, status panels and widgets the opening reaches by name,
        // disabled or cleared, so later checks see only what the opening changed.
        prepareMainWindow();
    }
    void TearDown() override
    {
        // Clears the switches so that one test's command line cannot reach the next test's
        // opening.
        SetProcessCommandLine(QString());
        setup.reset();
    }

    static void commandLine(const QString &switches)
    {
        // The first word takes the program's place, so the switches follow it as on a real command
        // line.
        SetProcessCommandLine(QStringLiteral("pixelhorst ") + switches);
    }

    // Needs DB_Bild connected, either through catalogue.connect() or a finished opening.
    // commitRetaining keeps the transaction open for the reads that follow.
    void sql(const QString &statement)
    {
        db::Query q(&DM->DB_Bild, &DM->T_Bild);
        q.setSql(statement);
        q.execQuery();
        DM->T_Bild.commitRetaining();
    }

    CatalogueFixture catalogue;
    std::unique_ptr<TF_Setup> setup;
};

} // namespace

TEST_F(Session, SwitchesLogInWithoutDialogUpdateTheSchemaAndGiveSysdbaEveryRight)
{
    catalogue.connect();
    // The stored version goes back to 18, so the opening must run update step 19; the following
    // checks confirm this through StepsRun and DatabaseVersion.
    sql(QStringLiteral("update VERSIONEN set VE_VERSIONNUMMER = 18"));
    // Disconnected so that FormShow opens the catalogue itself.
    catalogue.disconnect();
    commandLine(QStringLiteral("-u:SYSDBA -p:") + kSecret);
    // No expected dialog is registered, so any dialog the opening shows fails the test.
    ScriptedDialogs dialogs; // no dialog at all

    F_Main->FormShow();

    ASSERT_TRUE(DM->DB_Bild.connected());
    EXPECT_EQ(DM->DB_Bild.databaseName(), catalogue.path());
    EXPECT_EQ(DM->DB_Bild.params(),
        QStringList({ QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=") + kSecret }));
    EXPECT_TRUE(DM->T_Bild.inTransaction());
    EXPECT_EQ(F_Main->User_Name, QStringLiteral("SYSDBA"));
    EXPECT_EQ(F_Main->User_Password, kSecret);
    // Only step 19 runs, because the stored version was set one below it.
    EXPECT_EQ(DM->StepsRun, QList<int>({ 19 }));
    EXPECT_EQ(F_Main->DatabaseVersion, 19);
    EXPECT_TRUE(F_Main->User_Allow_Setup && F_Main->User_Allow_ViewAll && F_Main->User_Allow_Insert
        && F_Main->User_Allow_Erase && F_Main->User_Allow_EraseAll
        && F_Main->User_Allow_ViewArchiv && F_Main->User_Allow_UserAdmin);
    EXPECT_EQ(F_Main->User_ID, -1); // the template has no row for SYSDBA
    // (Actions of windows that do not exist yet stay disabled whatever the rights say.)
    for (const char *name : { "A_Programmeinstellungen", "A_Userverwaltung", "A_Usergroups",
             "A_Password", "A_Datenbank" })
        EXPECT_TRUE(action(name)->isEnabled()) << name;
    EXPECT_TRUE(action("A_Userverwaltung")->isVisible());
    EXPECT_TRUE(DM->IBDS_User.active() && DM->IBDS_BildInsert.active() && DM->IBDS_Dirs.active()
        && DM->IBDS_XSD.active() && DM->IBDS_AddWordsTree.active());
    EXPECT_EQ(statusPanel(0), QStringLiteral("0 neue Bilder"));
    EXPECT_EQ(statusPanel(2), QStringLiteral("SYSDBA"));
    EXPECT_TRUE(F_Main->gestartet);
    EXPECT_EQ(F_Main->SessionID, F_Main->WS_Name + QStringLiteral("_SYSDBA"));
    EXPECT_FALSE(F_Main->findChild<TF_Login *>()); // the dialog of the opening is gone

    // Log fragments in the order the opening writes them. Some are a message number alone because
    // the rest of that line varies.
    const QStringList order = { "[M01 0151] TF_Main.FormShow: Start", "[M01 0138]",
        "Login gestartet", "[M07 0005] Login erfolgt", "[M01 0136] Test auf Datenbankupdates",
        "[M01 0137] Globales Setup lesen", "[M01 0075] Benutzerrechte einstellen: SYSDBA",
        "[M01 0078] Benutzerrechte zugewiesen", "[M01 0079]", "[M01 0086] Neue Bilder zählen: Start",
        "[M01 0086] Neue Bilder zählen: Beendet", "[M01 0087] Programm gestartet",
        "[M01 0072] Session ID erzeugt:", "[M01 0152] TF_Main.FormShow: Ende" };
    const QStringList lines = catalogue.logLines();
    int at = 0;
    // One forward scan: at only grows, so each fragment must come at or after the previous match.
    // A missing or reordered fragment leaves at equal to lines.size().
    for (const QString &part : order) {
        // at is not moved past a match, so two consecutive fragments may be found on one line.
        while (at < lines.size() && !lines[at].contains(part))
            ++at;
        EXPECT_LT(at, lines.size()) << "missing or out of order: " << part.toStdString();
    }
    EXPECT_EQ(catalogue.countLogLines(kSecret), 0);
}

TEST_F(Session, WithoutUserSwitchTheDialogComesAtOnceAndLogsIn)
{
    commandLine(QStringLiteral("-p:") + kSecret); // a password alone is not used
    ScriptedDialogs dialogs;
    // The callback checks the dialog's starting state and then types the login; its return value
    // is the dialog's result.
    dialogs.expectModal(QStringLiteral("TF_Login"), [](QDialog *d) {
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Pixelhorst Login"));
        EXPECT_TRUE(qobject_cast<TF_Login *>(d)->E_User->text().isEmpty());
        EXPECT_EQ(qobject_cast<TF_Login *>(d)->E_Password->echoMode(), QLineEdit::Password);
        return typeLogin(d, QStringLiteral("SYSDBA"), kSecret);
    });

    F_Main->FormShow();

    EXPECT_TRUE(DM->DB_Bild.connected());
    EXPECT_EQ(F_Main->User_Password, kSecret);
    EXPECT_EQ(catalogue.countLogLines(QStringLiteral("Login gestartet")), 1);
    EXPECT_EQ(catalogue.countLogLines(kSecret), 0);
}

TEST_F(Session, CatalogueThatCannotBeOpenedGivesASettingsOnlySessionForEveryUser)
{
    // The superuser and an ordinary user both end in the same settings-only session. Flags and the
    // action are reset at the top of each round because F_Main keeps them between rounds.
    for (const QString &user : { QStringLiteral("SYSDBA"), QStringLiteral("anna") }) {
        SCOPED_TRACE(user.toStdString());
        // A file name beside the catalogue that does not exist, so connecting fails.
        setup->setSettingPath(settings::PathSetting::Catalogue, catalogue.file(QStringLiteral("fehlt.fdb")));
        F_Main->gestartet = false;
        F_Main->User_Allow_Setup = false;
        action("A_Programmeinstellungen")->setEnabled(false);
        commandLine(QStringLiteral("-u:%1 -p:%2").arg(user, kSecret));
        ScriptedDialogs dialogs;
        dialogs.expectMessage(kSetupOnly);

        F_Main->FormShow();

        // value(0) gives an empty string when no message was shown, so the check fails rather than
        // crashing.
        EXPECT_TRUE(dialogs.shownMessages().value(0).endsWith(kSetupOnly));
        EXPECT_FALSE(DM->DB_Bild.connected());
        EXPECT_TRUE(F_Main->User_Allow_Setup);
        EXPECT_FALSE(F_Main->User_Allow_Insert);
        EXPECT_TRUE(action("A_Programmeinstellungen")->isEnabled());
        EXPECT_EQ(statusPanel(5), QStringLiteral("mit keiner Datenbank verbunden"));
        EXPECT_TRUE(F_Main->gestartet);
        EXPECT_FALSE(DM->IBDS_AddWordsTree.active());
    }
    // One login error line per round, two in all; the number is matched exactly as logged.
    EXPECT_EQ(catalogue.countLogLines(QStringLiteral("[E07 0003] Login Fehler: 335544344")), 2);
    EXPECT_EQ(catalogue.countLogLines(QStringLiteral("[M01 0087] Programm gestartet")), 2);
    EXPECT_EQ(catalogue.countLogLines(kSecret), 0);
}

TEST_F(Session, RightsOfARowAndOfAGuestAreAppliedToSessionAndWindow)
{
    struct Case
    {
        const char *user;
        bool hasRow;
    };
    catalogue.connect();
    // A row granting setup, erase and user administration, denying the rest, with no group. The
    // guest gets no row.
    sql(QStringLiteral("insert into USERTABLE (UT_ID, UT_USERNAME, UT_UGMAIN_ID, UT_A_SETUP, "
                       "UT_A_VIEWALL, UT_A_INSERT, UT_A_ERASE, UT_A_ERASEALL, "
                       "UT_A_ARCHIVSTRUKTUR, UT_A_USERADMIN) values (77, 'ANNA', null, 'Y', 'N', "
                       "'N', 'Y', 'N', 'N', 'Y')"));
    // Both names get catalogue grants so the engine lets them connect; only the first has a
    // USERTABLE row.
    for (const char *user : { "ANNA", "GASTNUTZER" })
        TF_UserSetup::GrantToUser(QLatin1String(user), false);
    catalogue.disconnect();

    // The typed name differs in case from the stored row. The status panel shows it upper-cased,
    // as the last check of the loop expects.
    for (const Case &c : { Case { "anna", true }, Case { "GastNutzer", false } }) {
        SCOPED_TRACE(c.user);
        F_Main->gestartet = false;
        // The guest comes after anna: what her rights enabled must not stay enabled for him.
        action("A_Datenbank")->setEnabled(true);
        commandLine(QStringLiteral("-u:") + QLatin1String(c.user));
        ScriptedDialogs dialogs;

        F_Main->FormShow();

        ASSERT_TRUE(DM->DB_Bild.connected());
        // Without a row the ID stays -1 and every right stays off.
        EXPECT_EQ(F_Main->User_ID, c.hasRow ? 77 : -1);
        EXPECT_EQ(F_Main->User_GroupID, 0);
        EXPECT_EQ(F_Main->User_Allow_Setup, c.hasRow);
        EXPECT_EQ(F_Main->User_Allow_Erase, c.hasRow);
        EXPECT_EQ(F_Main->User_Allow_UserAdmin, c.hasRow); // on-disk structure 12
        EXPECT_FALSE(F_Main->User_Allow_ViewAll || F_Main->User_Allow_Insert
            || F_Main->User_Allow_EraseAll || F_Main->User_Allow_ViewArchiv);
        EXPECT_EQ(action("A_Programmeinstellungen")->isEnabled(), c.hasRow);
        EXPECT_EQ(action("A_Userverwaltung")->isEnabled(), c.hasRow);
        // Enabled by hand before each round, yet the opening disables it for both users.
        EXPECT_FALSE(action("A_Datenbank")->isEnabled());
        EXPECT_FALSE(action("A_import")->isEnabled());
        EXPECT_TRUE(action("A_Password")->isEnabled());
        EXPECT_TRUE(ensureChild<QWidget>(QStringLiteral("P_Vorgaben"))->isHidden());
        EXPECT_TRUE(ensureChild<QPlainTextEdit>(QStringLiteral("DBM_KeyWord"))->isReadOnly());
        EXPECT_TRUE(ensureChild<QCheckBox>(QStringLiteral("CB_EigeneBilderSchnell"))->isChecked());
        // For both users the name is shown upper-cased, whatever case was typed.
        EXPECT_EQ(statusPanel(2), QString::fromLatin1(c.user).toUpper());
    }
    // A user with a row and a guest are logged under different message numbers; each line appears
    // once.
    EXPECT_EQ(catalogue.countLogLines(QStringLiteral("[M01 0076] Benutzerrechte einstellen: anna")),
        1);
    EXPECT_EQ(catalogue.countLogLines(QStringLiteral("[M01 0077] Benutzerrechte einstellen: GAST")),
        1);
    EXPECT_EQ(catalogue.countLogLines(QStringLiteral("[M01 0080]")), 2);
}

TEST_F(Session, ReopeningUsesTheRememberedLoginAndCancelEndsTheProgram)
{
    commandLine(QStringLiteral("-u:SYSDBA"));
    // The window is shown first so that closing it on cancel can be seen through isVisible.
    F_Main->show();
    {
        ScriptedDialogs dialogs;
        F_Main->FormShow();
        ASSERT_TRUE(DM->DB_Bild.connected());
        // A re-opening ignores the switches and logs in again without asking.
        commandLine(QStringLiteral("-u:niemand"));
        // The second opening takes the user remembered from the first, not the new switch.
        F_Main->FormShow();
        EXPECT_TRUE(DM->DB_Bild.connected());
        EXPECT_EQ(F_Main->User_Name, QStringLiteral("SYSDBA"));
        // One success line per opening.
        EXPECT_EQ(catalogue.countLogLines(QStringLiteral("[M07 0005] Login erfolgt")), 2);
    }
    // Without a remembered user the dialog comes; Abbrechen closes the main window.
    F_Main->User_Name.clear();
    ScriptedDialogs dialogs;
    dialogs.expectModal(QStringLiteral("TF_Login"), [](QDialog *d) {
        QMetaObject::invokeMethod(d, "reject"); // Escape and the close button do the same
        // After reject the result is Rejected, which the opening takes as a cancelled login.
        return d->result();
    });
    F_Main->FormShow();
    EXPECT_FALSE(DM->DB_Bild.connected());
    EXPECT_FALSE(F_Main->isVisible());
    EXPECT_EQ(catalogue.countLogLines(QStringLiteral("[M07 0007] Login abgebrochen")), 1);
    // The end line is written for all three openings, the cancelled one included.
    EXPECT_EQ(catalogue.countLogLines(QStringLiteral("[M01 0152] TF_Main.FormShow: Ende")), 3);
}

TEST_F(Session, FailingStepInTheConnectedPartStillFinishesAndThenRaises)
{
    commandLine(QStringLiteral("-u:SYSDBA"));
    // The new-pictures query names a table that does not exist, so that step throws once
    // connected.
    DM->IBDS_NeueBilder.setSelectSql({ QStringLiteral("select * from FEHLT order by 1") });
    ScriptedDialogs dialogs;
    // The exception leaves FormShow, yet gestartet is set and the start line logged before it. The
    // end line is never written, and the keyword tree stays closed.
    EXPECT_ANY_THROW(F_Main->FormShow());
    EXPECT_TRUE(F_Main->gestartet);
    EXPECT_EQ(catalogue.countLogLines(QStringLiteral("[M01 0087] Programm gestartet")), 1);
    EXPECT_EQ(catalogue.countLogLines(QStringLiteral("[M01 0152]")), 0);
    EXPECT_FALSE(DM->IBDS_AddWordsTree.active());
}

TEST_F(Session, FirstShowingOpensTheSessionOnceFromTheEventLoop)
{
    commandLine(QStringLiteral("-u:SYSDBA"));
    ScriptedDialogs dialogs;
    // Ties the opening to the window's first showing.
    F_Main->HookFormShow();
    F_Main->show();
    // The opening is queued; it runs only once the event loop processes events.
    EXPECT_FALSE(DM->DB_Bild.connected()); // not inside the show itself
    QCoreApplication::processEvents();
    EXPECT_TRUE(DM->DB_Bild.connected());
    // Hiding and showing again does not open a second session: one start line in all.
    F_Main->hide();
    F_Main->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(catalogue.countLogLines(QStringLiteral("[M01 0151] TF_Main.FormShow: Start")), 1);
}

TEST_F(Session, ImportDefaultsAreaFollowsTheStructuredKeywordsSetting)
{
    struct Case
    {
        bool structured;
        int storedHeight;
        int extra; // the height of the XML defaults below the panel and its line
    };
    commandLine(QStringLiteral("-u:SYSDBA"));
    ScriptedDialogs dialogs;
    // Structured with a stored height of 0 gives an extra of 100. A stored 150 gives 150.
    // Unstructured gives 0 whatever is stored.
    for (const Case &c : { Case { true, 0, 100 }, Case { true, 150, 150 }, Case { false, 150, 0 } }) {
        SCOPED_TRACE(c.extra);
        // The stored height is written into the forms file under TF_Main before each opening reads
        // it.
        IniFile(F_Main->AppDataDir + QStringLiteral("Formulare.ini"))
            .writeInteger(QStringLiteral("TF_Main"), QStringLiteral("P_IPTCHeight"), c.storedHeight);
        setup->CB_StrukturierteStichworte->setChecked(c.structured);
        F_Main->FormShow();
        auto *vorgaben = ensureChild<QWidget>(QStringLiteral("P_Vorgaben"));
        auto *defaults = ensureChild<QWidget>(QStringLiteral("P_Defaults"));
        auto *iptc = ensureChild<QWidget>(QStringLiteral("P_IPTC"));
        // The panel as high as its fields need (not as high as it happens to be), the line
        // below it, then the XML defaults.
        auto *line = ensureChild<QWidget>(QStringLiteral("Shape2"));
        const int spacing = defaults->layout()->spacing();
        // Example for structured with 150 stored: panel hint, spacing, line hint, spacing, then
        // 150. When unstructured, the last spacing and the extra drop out.
        EXPECT_EQ(defaults->maximumHeight(),
            vorgaben->sizeHint().height() + spacing + line->sizeHint().height()
                + (c.structured ? spacing + c.extra : 0));
        // The IPTC area is hidden exactly when keywords are unstructured.
        EXPECT_EQ(iptc->isHidden(), !c.structured);
    }
}

TEST_F(Session, DatabaseNameFromTheSettingsWithBareNamesInTheApplicationDataFolder)
{
    const QString appData = F_Main->AppDataDir;
    // Empty gives the default file in the application data folder, and a relative name is joined
    // to that folder. An absolute path, or a name like "server/3051:archiv.fdb", passes as given.
    const struct
    {
        QString setting;
        QString opened;
    } cases[] = {
        { QString(), appData + QStringLiteral("Pixelhorst.gdb") },
        { QStringLiteral("kat/archiv.fdb"), appData + QStringLiteral("kat/archiv.fdb") },
        { QStringLiteral("/daten/archiv.fdb"), QStringLiteral("/daten/archiv.fdb") },
        { QStringLiteral("server/3051:archiv.fdb"), QStringLiteral("server/3051:archiv.fdb") },
    };
    for (const auto &c : cases) {
        setup->setSettingPath(settings::PathSetting::Catalogue, c.setting);
        EXPECT_EQ(F_Main->SessionDatabaseName(), c.opened) << c.setting.toStdString();
    }
}

// A new account's archive root is made by the program, in the application data folder beside the
// catalogue; once the archive has directories a missing root is not made again, nor is a root
// outside the program's folder.
TEST_F(Session, OpeningMakesTheArchiveRootOnlyForANewArchiveInTheApplicationDataFolder)
{
    const QString root = F_Main->AppDataDir + QStringLiteral("Archiv");
    const QString made = QStringLiteral("[M01 0170] Archivordner angelegt: ");
    commandLine(QStringLiteral("-u:SYSDBA"));
    // A relative root is taken against the application data folder, so it resolves to root.
    setup->setSettingPath(settings::PathSetting::ArchiveRoot, QStringLiteral("./Archiv"));
    // Precondition: the root must not exist yet, or the log count below would prove nothing.
    ASSERT_FALSE(QFileInfo::exists(root));
    {
        ScriptedDialogs dialogs;
        F_Main->FormShow();
    }
    ASSERT_TRUE(DM->DB_Bild.connected());
    EXPECT_TRUE(QFileInfo(root).isDir());
    // Exactly one log line for the folder that was made.
    EXPECT_EQ(catalogue.countLogLines(made), 1);

    // Elsewhere (an unplugged disk): left to the archive structure window.
    ASSERT_TRUE(QDir(root).removeRecursively());
    const QString outside = catalogue.file(QStringLiteral("Platte/Archiv"));
    // An absolute root outside the program's folder is never made by the opening.
    setup->setSettingPath(settings::PathSetting::ArchiveRoot, outside);
    {
        ScriptedDialogs dialogs;
        F_Main->FormShow();
    }
    EXPECT_FALSE(QFileInfo::exists(outside));

    // The archive has a directory: its root went missing, and that must show.
    sql(QStringLiteral("insert into DIRECTORIES (DIR_ID, DIR_DIRECTORY, DIR_NAME, DIR_ERASED) "
                       "values (gen_id(DIR_ID_GEN, 1), 'bilder_21_03_04', 'bilder_21_03_04', 'N')"));
    setup->setSettingPath(settings::PathSetting::ArchiveRoot, QStringLiteral("./Archiv"));
    {
        ScriptedDialogs dialogs;
        F_Main->FormShow();
    }
    // The root removed earlier is not made again, and the log count stays at one.
    EXPECT_FALSE(QFileInfo::exists(root));
    EXPECT_EQ(catalogue.countLogLines(made), 1);
}

// A re-opening that finds no catalogue keeps nothing of the session before: the settings right
// alone. Connecting again names the catalogue in the status bar.
TEST_F(Session, FailedReopeningLeavesTheSettingsRightAloneAndAReconnectNamesTheCatalogue)
{
    commandLine(QStringLiteral("-u:SYSDBA"));
    {
        ScriptedDialogs dialogs;
        F_Main->FormShow();
    }
    ASSERT_TRUE(DM->DB_Bild.connected());
    ASSERT_TRUE(action("A_Datenbank")->isEnabled());
    // While connected, status panel 5 shows the catalogue path.
    EXPECT_EQ(statusPanel(5), catalogue.path());

    // Points the re-opening at a missing file while the earlier session's rights and actions are
    // still set.
    setup->setSettingPath(settings::PathSetting::Catalogue, catalogue.file(QStringLiteral("fehlt.fdb")));
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage(kSetupOnly);
        F_Main->FormShow();
    }
    EXPECT_FALSE(DM->DB_Bild.connected());
    EXPECT_TRUE(F_Main->User_Allow_Setup);
    EXPECT_FALSE(F_Main->User_Allow_ViewAll || F_Main->User_Allow_Insert
        || F_Main->User_Allow_Erase || F_Main->User_Allow_EraseAll
        || F_Main->User_Allow_ViewArchiv || F_Main->User_Allow_UserAdmin);
    // Actions enabled by the earlier session, including browsing all pictures, must all be
    // switched off.
    for (const char *name : { "A_Datenbank", "A_Userverwaltung", "A_Usergroups", "A_Struktur",
             "A_import", "A_Password", "A_ModeAllPics" })
        EXPECT_FALSE(action(name)->isEnabled()) << name;
    EXPECT_TRUE(action("A_Programmeinstellungen")->isEnabled());
    EXPECT_EQ(statusPanel(5), QStringLiteral("mit keiner Datenbank verbunden"));

    // Pointing back at the real catalogue restores the actions and the path in the status bar.
    setup->setSettingPath(settings::PathSetting::Catalogue, catalogue.path());
    {
        ScriptedDialogs dialogs;
        F_Main->FormShow();
    }
    ASSERT_TRUE(DM->DB_Bild.connected());
    EXPECT_TRUE(action("A_Datenbank")->isEnabled());
    EXPECT_TRUE(action("A_ModeAllPics")->isEnabled());
    EXPECT_EQ(statusPanel(5), catalogue.path());
}

// The embedded engine takes any user name: a user the catalogue grants nothing gets one German
// message and a log line, and the login dialog stays open for another user. He gets no right,
// the settings neither: those are for a catalogue that cannot be opened.
TEST_F(Session, UserWithoutRightsInTheCatalogueIsRefusedAndGetsNoSettings)
{
    commandLine(QStringLiteral("-u:anna -p:x"));
    // Cleared first, so a setup right left over from an earlier test cannot pass the checks.
    F_Main->User_Allow_Setup = false;
    action("A_Programmeinstellungen")->setEnabled(false);
    const QString refused = QStringLiteral("Der Benutzer anna hat keine Rechte in diesem Katalog.");
    ScriptedDialogs dialogs;
    dialogs.expectMessage(refused);
    // The dialog comes after the switch login has been refused; by then nothing is connected and
    // no settings right was given.
    dialogs.expectModal(QStringLiteral("TF_Login"), [&](QDialog *d) {
        EXPECT_FALSE(DM->DB_Bild.connected());
        EXPECT_FALSE(F_Main->User_Allow_Setup);
        EXPECT_FALSE(action("A_Programmeinstellungen")->isEnabled());
        EXPECT_EQ(statusPanel(5), QStringLiteral("mit keiner Datenbank verbunden"));
        // Typed again: still refused, the dialog stays.
        dialogs.expectMessage(refused);
        EXPECT_NE(typeLogin(d, QStringLiteral("anna"), QStringLiteral("x")), QDialog::Accepted);
        QMetaObject::invokeMethod(d, "reject");
        return d->result();
    });
    F_Main->FormShow();
    EXPECT_TRUE(dialogs.allAnswered());
    EXPECT_FALSE(DM->DB_Bild.connected());
    EXPECT_FALSE(F_Main->User_Allow_Setup);
    EXPECT_FALSE(action("A_Programmeinstellungen")->isEnabled());
    EXPECT_FALSE(action("A_ModeAllPics")->isEnabled());
    // Two refusal lines: one for the switch login, one for the typed login.
    EXPECT_EQ(catalogue.countLogLines(QStringLiteral("[E07 0002] Login Fehler: 335544352")), 2);
    // The settings-only message is never shown for a refused user.
    EXPECT_EQ(catalogue.countLogLines(QStringLiteral("nur SETUP")), 0);
}

