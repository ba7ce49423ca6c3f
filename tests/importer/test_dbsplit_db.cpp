// The database size check before each picture: a catalogue past the limit gets a secondary
// file when the administrator is alone, and refuses the picture while others are attached.
#include "database/dbhelpers.h"
#include "importer/importerrors.h"
#include "mainwindow/tf_main.h"
#include "settings/tf_setup.h"
#include "support/cataloguefixture.h"
#include "support/importsession.h"
#include "support/picturefixtures.h"
#include "support/scripteddialogs.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QProcess>
#include <QSpinBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each test starts from a fresh catalogue connected as the program's own, an archive folder in a
// temporary directory and a size limit set through the setup window before any import runs.
class DatabaseSplit : public ::testing::Test
{
protected:
    // The write mode is changed before connect(), so the fixture's own attachment already works on
    // the asynchronously written file; a non-zero exit of gfix fails the test at once.
    void SetUp() override
    {
        // Filling the catalogue is quick without a disk flush per page.
        ASSERT_EQ(QProcess::execute("gfix",
                      { "-write", "async", catalogue.path(), "-user", "SYSDBA", "-password", "x" }),
            0);
        catalogue.connect();
        PrepareImport(dir.filePath("Archiv"));
        F_Main->LogMemo1.setLevel(2);
        setup.E_MediaSize->setValue(50); // a limit of 100 MiB
    }

    // Each caller passes a different width (60 to 64), so every picture's bytes differ and none
    // can be counted as a duplicate of an earlier one; a refused picture throws instead of
    // returning an id.
    int import(const char *name, int width)
    {
        const QString file = fixtures::writeFile(dir.filePath(name), fixtures::jpeg({ width, 40 }));
        return F_Main->MovePicToDatabase(file, QFileInfo(file).size(), true, 0, {});
    }
    int rows() { return scalar("select count(*) from BILDER").toInt(); }
    void fillPast(qint64 bytes)
    {
        // The shared update statement is closed before it is reused for the table's creation, and
        // the commit makes the new table usable by the inserts that follow.
        DM->IBSQL_Update.close();
        DM->IBSQL_Update.setSql(QStringLiteral("create table FUELLUNG (F_DATEN blob sub_type 0)"));
        DM->IBSQL_Update.execQuery();
        DM->T_Bild.commitRetaining();
        const QByteArray chunk(4 * 1024 * 1024, 'x');
        db::Query fill(&DM->DB_Bild, &DM->T_Bild);
        fill.setSql(QStringLiteral("insert into FUELLUNG (F_DATEN) values (:Daten)"));
        // Whole 4 MiB chunks are written until at least the requested size is reached: for 105 MiB
        // that is 27 chunks, 108 MiB, past the 100 MiB limit.
        for (qint64 done = 0; done < bytes; done += chunk.size()) {
            fill.paramByName("Daten").setBytes(chunk);
            fill.execQuery();
        }
        DM->T_Bild.commitRetaining();
    }

    CatalogueFixture catalogue;
    TF_Setup setup;
    QTemporaryDir dir;
};

} // namespace

TEST_F(DatabaseSplit, AFullCatalogueGetsASecondaryFileOnlyWhenTheAdministratorIsAlone)
{
    setup.CB_DatabaseSplit->setChecked(false);
    ASSERT_GT(import("a.jpg", 60), 0);
    // With the split off, neither the single-file nor the multi-file size message appears in the
    // log.
    EXPECT_EQ(catalogue.countLogLines("[M01 0107]") + catalogue.countLogLines("[M01 0108]"), 0);

    setup.CB_DatabaseSplit->setChecked(true);
    ASSERT_GT(import("b.jpg", 61), 0);
    EXPECT_EQ(catalogue.countLogLines("[M01 0107] Datenbankgröße ermitteln (Singelfile)"), 1);
    fillPast(105 * 1024 * 1024);

    // Another attachment: no split, the picture is refused.
    {
        // A second attachment means the administrator is not alone, so both refusal messages are
        // scripted in the order they appear.
        db::Connection other;
        other.setDatabaseName(catalogue.path());
        other.setParams({ QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=") });
        other.open();
        ScriptedDialogs dialogs;
        dialogs.expectMessage("die Datenbank muß geteilt werden!\nDieser Vorgang ist nur als "
                              "einzelner Benutzer möglich. \nBitte informieren Sie den "
                              "Administrator!");
        dialogs.expectMessage("Datenbankfehler - Teilen der Datenbank nicht möglich.");
        EXPECT_THROW(import("c.jpg", 62), EDataBaseError);
        other.close();
    }
    EXPECT_EQ(rows(), 2);
    // The secondary file's name drops the ".fdb" ending of the catalogue's path and adds "_2.fdb".
    const QString secondary = catalogue.path().chopped(4) + "_2.fdb";
    EXPECT_FALSE(QFileInfo::exists(secondary));

    // Alone: the catalogue gets its second file and takes the picture.
    {
        ScriptedDialogs dialogs;
        EXPECT_GT(import("d.jpg", 63), 0);
    }
    EXPECT_TRUE(QFileInfo::exists(secondary)) << secondary.toStdString();
    // A single row with flag 0 in RDB$FILES is the secondary file; the next import must leave it
    // at one.
    EXPECT_EQ(scalar("select count(*) from RDB$FILES where RDB$FILE_FLAGS = 0").toInt(), 1);
    EXPECT_EQ(catalogue.countLogLines("[M01 0110] Datenbank wird geteilt"), 1);
    // The next picture splits no further.
    {
        ScriptedDialogs dialogs;
        EXPECT_GT(import("e.jpg", 64), 0);
    }
    EXPECT_EQ(scalar("select count(*) from RDB$FILES where RDB$FILE_FLAGS = 0").toInt(), 1);
    // Once split, the size check reports the catalogue as multi-file.
    EXPECT_GE(catalogue.countLogLines("[M01 0108] Datenbankgröße ermitteln (Multifile)"), 1);
    EXPECT_EQ(rows(), 4);
}
