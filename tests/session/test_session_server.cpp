// The session opening against a server: a refused login keeps the dialog open (the server's
// message for a user, the program's own for SYSDBA) and a program user gets the rights of his
// row.
#include "sessionhelpers.h"

#include "support/cataloguefixture.h"
#include "support/scripteddialogs.h"
#include "support/testserver.h"

#include "app/commandline.h"
#include "database/tdm.h"
#include "geo/tf_georeferencesingle.h"
#include "geo/tf_gpximport.h"
#include "platform/db/query.h"
#include "relocation/tf_relocate.h"
#include "settings/tf_setup.h"
#include "users/tf_usersetup.h"

#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kPassword = QStringLiteral("Kw9richtig");
const QString kWrong = QStringLiteral("Kw9falsch");

// Each test gets a fresh server catalogue and one program user (row 41). That user may view all,
// insert and view the archive structure, but may not set up, erase or administer users. The
// catalogue is then left disconnected, so each test opens the session itself through the main
// window.
class ServerSession : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server = TestServer::fromEnvironment();
        // The test is skipped rather than failed when the server environment is absent, so the
        // suite still runs without a server.
        if (!server.available())
            GTEST_SKIP() << "PIXELHORST_TEST_FB_* not set: run through scripts/test";
        // The random tag, below a million, gives each run its own user name and catalogue name.
        const QString tag = QString::number(QRandomGenerator::global()->bounded(1000000));
        user = QStringLiteral("PH_SESSION") + tag;
        fx = std::make_unique<CatalogueFixture>();
        database = MakeServerCatalogue(*fx, server, QStringLiteral("session") + tag);
        // The server-level user carries only the password. The USERTABLE row inserted next carries
        // the program's rights, column by column in the order the insert lists them.
        exec(QStringLiteral("CREATE USER %1 PASSWORD '%2'").arg(user, kPassword));
        exec(QStringLiteral("insert into USERTABLE (UT_ID, UT_USERNAME, UT_UGMAIN_ID, UT_A_SETUP, "
                            "UT_A_VIEWALL, UT_A_INSERT, UT_A_ERASE, UT_A_ERASEALL, "
                            "UT_A_ARCHIVSTRUKTUR, UT_A_USERADMIN) values (41, '%1', null, 'N', "
                            "'Y', 'Y', 'N', 'N', 'Y', 'N')")
                 .arg(user));
        TF_UserSetup::GrantToUser(user, false);
        // Disconnecting here makes the login under test the first connection the main window
        // opens.
        fx->disconnect();
        setup = std::make_unique<TF_Setup>();
        // Pointing the catalogue setting at the new database makes FormShow connect there.
        setup->setSettingPath(settings::PathSetting::Catalogue, database);
        F_Main->LogMemo1.setLevel(2);
        prepareMainWindow();
    }

    void TearDown() override
    {
        // Clears a test's login switches so the next test's FormShow does not log in with them.
        SetProcessCommandLine(QString());
        // A skipped SetUp never built the fixture, so there is no user to drop.
        if (!fx)
            return;
        // Reconnects as SYSDBA to drop the user. Errors are swallowed so that a failed drop still
        // releases the setup and the fixture below.
        try {
            fx->connectTo(database, QStringLiteral("SYSDBA"), server.password());
            exec(QStringLiteral("DROP USER %1").arg(user));
            DM->DB_Bild.close();
        } catch (...) { }
        setup.reset();
        fx.reset();
    }

    // Runs one statement on the data module's connection, then commits while keeping the
    // transaction, so later statements in the same session see the change.
    void exec(const QString &statement)
    {
        db::Query q(&DM->DB_Bild, &DM->T_Bild);
        q.setSql(statement);
        q.execQuery();
        DM->T_Bild.commitRetaining();
    }

    TestServer server;
    QString database;
    QString user;
    std::unique_ptr<CatalogueFixture> fx;
    std::unique_ptr<TF_Setup> setup;
};

} // namespace

// The switches carry the wrong password, so the first attempt fails before any dialog appears. The
// dialog then gets one more wrong try, then the right password with the name in lower case. The
// session must keep the name as typed and take the rights of row 41.
TEST_F(ServerSession, RefusedUserSeesTheServerMessageAndTheDialogStaysUntilTheLoginIsRight)
{
    SetProcessCommandLine(QStringLiteral("pixelhorst -u:%1 -p:%2").arg(user, kWrong));
    ScriptedDialogs dialogs;
    dialogs.expectMessage(QString()); // the server's own text, after the switches' attempt
    dialogs.expectModal(QStringLiteral("TF_Login"), [this, &dialogs](QDialog *d) {
        // This is queued inside the callback because the second refusal's message appears while
        // the dialog is still open.
        dialogs.expectMessage(QString());
        EXPECT_NE(typeLogin(d, user, kWrong), QDialog::Accepted);
        EXPECT_FALSE(DM->DB_Bild.connected());
        EXPECT_EQ(statusPanel(5), QStringLiteral("mit keiner Datenbank verbunden"));
        // Returning the result of the right login closes the dialog; the server accepts the
        // lower-case name.
        return typeLogin(d, user.toLower(), kPassword);
    });

    F_Main->FormShow();

    ASSERT_TRUE(dialogs.allAnswered());
    // No message may offer the settings-only fallback, which belongs to a SYSDBA login on a
    // catalogue that cannot be opened.
    for (const QString &text : dialogs.shownMessages())
        EXPECT_FALSE(text.contains(QStringLiteral("nur SETUP"))) << text.toStdString();
    ASSERT_TRUE(DM->DB_Bild.connected());
    EXPECT_EQ(F_Main->User_Name, user.toLower()); // as typed
    EXPECT_EQ(F_Main->User_ID, 41);
    EXPECT_TRUE(F_Main->User_Allow_ViewAll && F_Main->User_Allow_Insert
        && F_Main->User_Allow_ViewArchiv);
    EXPECT_FALSE(F_Main->User_Allow_Setup || F_Main->User_Allow_Erase
        || F_Main->User_Allow_EraseAll || F_Main->User_Allow_UserAdmin);
    // The menu follows the rights: setup and user administration are greyed, while the database
    // entry stays available.
    EXPECT_FALSE(action("A_Programmeinstellungen")->isEnabled());
    EXPECT_TRUE(action("A_Datenbank")->isEnabled());
    EXPECT_FALSE(action("A_Userverwaltung")->isEnabled());
    EXPECT_FALSE(ensureChild<QWidget>(QStringLiteral("P_Vorgaben"))->isHidden());
    EXPECT_FALSE(ensureChild<QCheckBox>(QStringLiteral("CB_EigeneBilderSchnell"))->isChecked());
    EXPECT_EQ(statusPanel(2), user);
    // Two failures are expected: one from the switches and one from the first dialog attempt.
    EXPECT_EQ(fx->countLogLines(QStringLiteral("[E07 0002] Login Fehler: 335544472")), 2);
    EXPECT_EQ(fx->countLogLines(QStringLiteral("[M01 0079]")), 1);
    // Both passwords start with "Kw9", so no hits shows that neither was written to the log.
    EXPECT_EQ(fx->countLogLines(QStringLiteral("Kw9")), 0);
}

// A refused SYSDBA gets the program's own message instead of the server's and is asked again.
// After that login, a second FormShow on a path the server cannot open falls back to settings
// only, with the setup right switched on.
TEST_F(ServerSession, RefusedSysdbaIsAskedAgainAndAMissingFileLeavesTheSettingsOnly)
{
    ScriptedDialogs dialogs;
    dialogs.expectModal(QStringLiteral("TF_Login"), [this, &dialogs](QDialog *d) {
        // This is expected inside the callback because the program's message follows the wrong
        // SYSDBA try.
        dialogs.expectMessage(QStringLiteral(
            "Die Logindaten sind ungültig - bitte geben melden Sie sich erneut am "
            "Datenbankserver an."));
        EXPECT_NE(typeLogin(d, QStringLiteral("sysdba"), kWrong), QDialog::Accepted);
        // A refused SYSDBA login does not grant the setup right by itself.
        EXPECT_FALSE(F_Main->User_Allow_Setup);
        return typeLogin(d, QStringLiteral("SYSDBA"), server.password());
    });
    F_Main->FormShow();
    ASSERT_TRUE(dialogs.allAnswered());
    EXPECT_TRUE(DM->DB_Bild.connected());
    EXPECT_TRUE(F_Main->User_Allow_UserAdmin);

    // The remembered SYSDBA login on a catalogue the server cannot open: settings only.
    setup->setSettingPath(settings::PathSetting::Catalogue, 
        server.hostPort() + QLatin1Char(':') + server.dataDir() + QStringLiteral("/fehlt.fdb"));
    // The leading spaces are part of the expected text.
    dialogs.expectMessage(QStringLiteral("  !! nur SETUP möglich"));
    F_Main->FormShow();
    EXPECT_FALSE(DM->DB_Bild.connected());
    EXPECT_TRUE(F_Main->User_Allow_Setup);
    EXPECT_EQ(fx->countLogLines(QStringLiteral("[E07 0003] Login Fehler: 335544344")), 1);
    // The server password, which was used for the successful login, must not appear in any log
    // line.
    EXPECT_EQ(fx->countLogLines(server.password()), 0);
}

// A catalogue user with every right off: a relocation sends or replaces the whole installation
// and needs the setup right, storing a GPS track or positions from one needs the insert right. Their actions are greyed
// like those of the other rights, and a window reached all the same refuses in German.
TEST_F(ServerSession, AUserWithoutRightsCannotRelocateOrStoreATrack)
{
    // The rights are removed directly in the table as SYSDBA, and the connection is closed so that
    // the user's login through the switches reads the changed row.
    fx->connectTo(database, QStringLiteral("SYSDBA"), server.password());
    exec(QStringLiteral("update USERTABLE set UT_A_VIEWALL = 'N', UT_A_INSERT = 'N', "
                        "UT_A_ARCHIVSTRUKTUR = 'N' where UT_ID = 41"));
    DM->DB_Bild.close();
    SetProcessCommandLine(QStringLiteral("pixelhorst -u:%1 -p:%2").arg(user, kPassword));
    F_Main->FormShow();
    ASSERT_TRUE(DM->DB_Bild.connected());
    EXPECT_FALSE(F_Main->User_Allow_Setup || F_Main->User_Allow_Insert || F_Main->User_Allow_ViewAll
        || F_Main->User_Allow_ViewArchiv || F_Main->User_Allow_Erase || F_Main->User_Allow_EraseAll
        || F_Main->User_Allow_UserAdmin);
    EXPECT_FALSE(action("A_Relocate")->isEnabled());
    EXPECT_FALSE(action("A_ImportGPX")->isEnabled());
    EXPECT_FALSE(action("A_GeoreferenceSinglePicture")->isEnabled());
    EXPECT_FALSE(action("A_import")->isEnabled());
    EXPECT_TRUE(action("A_GPXTracks")->isEnabled()); // looking at tracks stays open

    TF_Relocate relocate;
    relocate.FormShow();
    EXPECT_FALSE(relocate.B_Send->isEnabled());
    EXPECT_FALSE(relocate.B_Recieve->isEnabled());
    {
        ScriptedDialogs dialogs;
        // Checking each disabled button anyway, as a click would, brings the refusal and unchecks
        // the button again, so no sender or receiver is created.
        for (QPushButton *button : { relocate.B_Send, relocate.B_Recieve }) {
            dialogs.expectMessage(QStringLiteral("Der Umzug des Archivs ist ohne das Recht „Setup“ nicht möglich."));
            button->setChecked(true);
            EXPECT_FALSE(button->isChecked());
        }
        EXPECT_TRUE(dialogs.allAnswered());
    }
    EXPECT_EQ(relocate.relocationSender(), nullptr);
    EXPECT_EQ(relocate.relocationReceiver(), nullptr);

    // A minimal one-track GPX file is written so that OK has something to store; the refusal must
    // come before anything is stored.
    const QString gpx = fx->file(QStringLiteral("tour.gpx"));
    QFile file(gpx);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"(<gpx><trk><name>Tour</name><trkseg><trkpt lat="1" lon="2"/></trkseg></trk></gpx>)");
    file.close();
    TF_GPXImport import;
    import.JvFilenameEdit2->setText(gpx);
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage(QStringLiteral(
            "Das Speichern von GPS-Tracks ist ohne das Recht „Einfügen / Ändern“ nicht möglich."));
        import.B_OK->click();
        EXPECT_TRUE(dialogs.allAnswered());
    }
    TF_GeoreferenceSingle georeference;
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage(QStringLiteral(
            "Das Speichern von Georeferenzen ist ohne das Recht „Einfügen / Ändern“ nicht möglich."));
        // Called directly because its action is greyed in the menu.
        georeference.B_StartClick();
        EXPECT_TRUE(dialogs.allAnswered());
    }
    // Both refusals must leave the track table empty.
    db::Query tracks(&DM->DB_Bild, &DM->T_Bild);
    tracks.setSql(QStringLiteral("select count(*) from GPSTRACKS"));
    tracks.execQuery();
    EXPECT_EQ(tracks.field(0).asInteger(), 0);
}
