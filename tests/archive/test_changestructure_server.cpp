// The re-distribution refuses to run while a second attachment uses the catalogue.
#include "archive/tf_changestructure.h"
#include "database/tdm.h"
#include "mainwindow/tf_main.h"
#include "platform/db/connection.h"
#include "settings/tf_setup.h"
#include "support/cataloguefixture.h"
#include "support/scripteddialogs.h"
#include "support/testserver.h"

#include <QDir>
#include <QLineEdit>
#include <QRandomGenerator>

#include <gtest/gtest.h>

// Needs a live database server configured through the environment and is skipped otherwise; a
// random suffix of up to six digits keeps catalogue names from different runs apart on a shared
// server.
TEST(ChangeStructureServer, ASecondAttachmentRefusesTheRun)
{
    const TestServer server = TestServer::fromEnvironment();
    if (!server.available())
        GTEST_SKIP() << "PIXELHORST_TEST_FB_* not set: run through scripts/test";
    CatalogueFixture fx;
    const QString database = MakeServerCatalogue(fx, server,
        QStringLiteral("structure") + QString::number(QRandomGenerator::global()->bounded(1000000)));
    TF_Setup setup;
    const QString root = fx.home().root() + QStringLiteral("/Archiv");
    QDir().mkpath(root);
    setup.setSettingPath(settings::PathSetting::ArchiveRoot, root);
    TF_ChangeStructure dialog;

    // A second SYSDBA connection raises the attachment count to at least two, the condition under
    // which the run must refuse.
    db::Connection other;
    other.setDatabaseName(database);
    other.setUserName(QStringLiteral("SYSDBA"));
    other.setPassword(server.password());
    other.open();
    ASSERT_GE(DM->AttachmentCount(), 2);
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage("Es sind mehrere Benutzer in der Datenbank angemeldet.");
        dialog.B_Start->click();
    }
    EXPECT_TRUE(dialog.Memo1->toPlainText().contains(
        "Strukturänderung abgebrochen: nicht im Singelusermode"));
    // Nothing ran, so the button stays at Abbruch.
    EXPECT_EQ(dialog.B_Cancel->text(), "Abbruch");
    // Both connections are closed so that no attachment to the server catalogue is left open.
    other.close();
    DM->DB_Bild.close();
}
