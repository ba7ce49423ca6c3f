// The database split on a catalogue of the private test server: only the database
// administrator may add a secondary file.
#include "database/dbhelpers.h"
#include "importer/importerrors.h"
#include "mainwindow/tf_main.h"
#include "settings/tf_setup.h"
#include "support/cataloguefixture.h"
#include "support/picturefixtures.h"
#include "support/scripteddialogs.h"
#include "support/testserver.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(DatabaseSplitServer, AUserOtherThanTheAdministratorCannotSplit)
{
    const TestServer server = TestServer::fromEnvironment();
    // Without the server settings the test is skipped rather than failed.
    if (!server.available())
        GTEST_SKIP() << "PIXELHORST_TEST_FB_* not set: run through scripts/test";
    // The random tag keeps the catalogue and user names of runs that share the server apart, e.g.
    // "split123456" and "TEILER123456".
    const QString tag = QString::number(QRandomGenerator::global()->bounded(1000000));
    CatalogueFixture fx;
    TF_Setup setup;
    const QString database = MakeServerCatalogue(fx, server, QStringLiteral("split") + tag);
    const QString user = QStringLiteral("TEILER") + tag;
    // The user is created before the split is tried so that the later login under it succeeds. It
    // is dropped again at the end.
    exec(QStringLiteral("create user %1 password 'teilen1'").arg(user));
    // Filling is quick without a disk flush per page.
    DM->DB_Bild.close();
    ASSERT_EQ(QProcess::execute("gfix",
                  { "-write", "async", database, "-user", "SYSDBA", "-password", server.password() }),
        0);
    fx.connectTo(database, QStringLiteral("SYSDBA"), server.password());
    // Past the limit of 100 MiB: the last file is as full as the check looks at.
    exec("create table FUELLUNG (F_DATEN blob sub_type 0)");
    {
        db::Query fill(&DM->DB_Bild, &DM->T_Bild);
        fill.setSql(QStringLiteral("insert into FUELLUNG (F_DATEN) values (:Daten)"));
        const QByteArray chunk(4 * 1024 * 1024, 'x');
        // The 27 chunks of 4 MiB come to 108 MiB, which is past the 100 MiB limit that the split
        // check looks at.
        for (int i = 0; i < 27; ++i) {
            fill.paramByName("Daten").setBytes(chunk);
            fill.execQuery();
        }
        // The retained commit keeps the filled rows before the connection changes to the other
        // user.
        DM->T_Bild.commitRetaining();
    }

    // From here on the session is not SYSDBA, so the import's split must be refused.
    fx.connectTo(database, user, QStringLiteral("teilen1"));
    setup.CB_DatabaseSplit->setChecked(true);
    setup.E_MediaSize->setValue(50);
    QTemporaryDir dir;
    const QString file = fixtures::writeFile(dir.filePath("a.jpg"), fixtures::jpeg());
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage("Datenbankfehler - Teilen der Datenbank nicht möglich.");
        // The scripted dialog takes the refusal message, and the import then throws
        // EDataBaseError.
        EXPECT_THROW(F_Main->MovePicToDatabase(file, QFileInfo(file).size(), true, 0, {}),
            EDataBaseError);
    }
    EXPECT_EQ(fx.countLogLines(
                  "[E01 0016] Datenbank kann nicht geteilt werden: SYSDBA nicht eingeloggt"),
        1);
    // No row in RDB$FILES with flags 0 means the refused split added no secondary file.
    EXPECT_EQ(scalar("select count(*) from RDB$FILES where RDB$FILE_FLAGS = 0").toInt(), 0);

    // The cleanup logs in as SYSDBA again before it drops the test user.
    fx.connectTo(database, QStringLiteral("SYSDBA"), server.password());
    exec(QStringLiteral("drop user %1").arg(user));
    DM->DB_Bild.close();
}
