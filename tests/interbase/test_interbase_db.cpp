// The administration window's work on a real (embedded) catalogue: backup and restore, validation,
// statistics, the server log, file and size figures, the table list and the keyword-index figures.
#include "database/tdm.h"
#include "database/tf_interbase.h"
#include "mainwindow/tf_main.h"
#include "settings/tf_setup.h"
#include "support/testserver.h"
#include "support/cataloguefixture.h"

#include "../database/dbhelpers.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Splits the memo's text at line breaks; the tests read the last lines for the closing marker.
QStringList memoLines(const QPlainTextEdit &memo)
{
    return memo.toPlainText().split(QLatin1Char('\n'));
}

class InterBaseDb : public ::testing::Test
{
protected:
    // Every test starts with the data module connected to the fixture's fresh catalogue.
    void SetUp() override { fx.connect(); }

    // Runs one statement in the picture transaction and commits it while keeping the transaction
    // open, so the window's later queries in the same test see the rows.
    void exec(const QString &sql)
    {
        db::Query q(&DM->DB_Bild, &DM->T_Bild);
        q.setSql(sql);
        q.execQuery();
        DM->T_Bild.commitRetaining();
    }

    CatalogueFixture fx;
    TF_InterBase window;
};

TEST_F(InterBaseDb, BackupRestoresToTheSameCatalogueAndNeverOverwrites)
{
    const QString backup = fx.file(QStringLiteral("sicherung.gbk"));
    const QString restored = fx.file(QStringLiteral("zurueck.fdb"));
    QPlainTextEdit memo;
    // While the backup hands control to the user interface, nothing may start a second service
    // operation or take the connection away.
    bool servicesBlocked = true;
    // Checked only while the memo has fewer than five line breaks, that is at the start of the
    // backup; once a check finds either button enabled, the flag stays false.
    QObject::connect(&memo, &QPlainTextEdit::textChanged, [&] {
        if (memo.toPlainText().count(QLatin1Char('\n')) < 5)
            servicesBlocked = servicesBlocked && !window.B_Diagnose->isEnabled()
                && !window.B_NewFile->isEnabled();
    });
    window.backupdatabase(backup, &memo);
    EXPECT_TRUE(servicesBlocked);
    // After the backup the buttons must be enabled again.
    EXPECT_TRUE(window.B_Diagnose->isEnabled());
    EXPECT_GT(QFileInfo(backup).size(), 0);
    QStringList lines = memoLines(memo);
    ASSERT_GT(lines.size(), 10);
    // The memo closes with a dash line and the end marker, trailing spaces included.
    EXPECT_EQ(lines.mid(lines.size() - 2),
        (QStringList { QStringLiteral("----------------"), QStringLiteral("Backup beendet  ") }));
    // The start entry names the backup file, and each entry appears exactly once.
    EXPECT_EQ(
        fx.countLogLines(QStringLiteral("[M02 0018] Datensicherung gestartet -->") + backup), 1);
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M02 0019] Datensicherung erfolgt")), 1);

    QPlainTextEdit restoreMemo;
    window.restoredatabase(backup, restored, &restoreMemo);
    lines = memoLines(restoreMemo);
    EXPECT_EQ(lines.mid(lines.size() - 2),
        (QStringList { QStringLiteral("----------------"), QStringLiteral("Restore beendet ") }));
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M02 00xx] Restore gestartet -->") + restored), 1);
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M02 0019] Restore erfolgt")), 1);
    {
        // The restored file is opened on a connection of its own, so the check does not depend on
        // the data module's connection.
        db::Connection copy;
        copy.setDatabaseName(restored);
        copy.setUserName(QStringLiteral("SYSDBA"));
        db::Transaction tra(&copy);
        copy.setDefaultTransaction(&tra);
        copy.open();
        // The restored catalogue carries the current schema version and its single XML schema row.
        EXPECT_EQ(scalar(QStringLiteral("select VE_VERSIONNUMMER from VERSIONEN"), &copy).toInt(),
            TDM::CurrentVersion);
        EXPECT_EQ(scalar(QStringLiteral("select count(*) from XML_SCHEMA"), &copy).toInt(), 1);
        tra.commit();
        copy.close();
    }

    // A second restore onto the same file is refused by the server and reported; the service
    // is let go so that the next operation can attach again.
    const qint64 before = QFileInfo(restored).size();
    // Restoring onto an existing file throws DatabaseError.
    EXPECT_THROW(window.restoredatabase(backup, restored, &restoreMemo), db::DatabaseError);
    // The restore service is detached even after the failure, so the next operation can attach.
    EXPECT_FALSE(DM->IBRestoreService1.attached());
    // Size and success count stay as they were: the file was not replaced and no second success
    // was logged.
    EXPECT_EQ(QFileInfo(restored).size(), before);
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M02 0019] Restore erfolgt")), 1);
}

TEST_F(InterBaseDb, ValidationOfAHealthyCatalogueReportsNoErrorsAndReconnects)
{
    // Opened beforehand so the test can see that the reconnect does not reopen it.
    DM->IBDS_XSD.open();
    window.B_DiagnoseClick();
    EXPECT_EQ(memoLines(*window.Memo2),
        (QStringList { QStringLiteral("Keine Fehler festgestellt"),
            QStringLiteral("-------------------------"), QStringLiteral("Diagnose beendet  ") }));
    // After validation the catalogue is connected again with an active transaction.
    EXPECT_TRUE(DM->DB_Bild.connected());
    EXPECT_TRUE(DM->T_Bild.inTransaction());
    // The disconnect closed the data module's datasets; they stay closed.
    EXPECT_FALSE(DM->IBDS_XSD.active());
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M02 0020] Datenbankdiagnose gestartet")), 1);
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M02 0021] Datenbankdiagnose beendet")), 1);
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from VERSIONEN")).toInt(), 1);
}

TEST_F(InterBaseDb, ValidationThatFailsStillReconnectsTheCatalogue)
{
    // Another attachment keeps the full validation from getting the database to itself.
    db::Connection other;
    // A second attachment under another user stays open during the validation.
    other.setDatabaseName(fx.path());
    other.setUserName(QStringLiteral("ANNA"));
    other.open();
    // The refusal surfaces as DatabaseError, yet the connection and transaction come back and the
    // validation service is let go.
    EXPECT_THROW(window.B_DiagnoseClick(), db::DatabaseError);
    EXPECT_TRUE(DM->DB_Bild.connected());
    EXPECT_TRUE(DM->T_Bild.inTransaction());
    EXPECT_FALSE(DM->IBValidationService1.attached());
    // No end entry is written when the validation fails.
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M02 0021]")), 0);
    other.close();
}

TEST_F(InterBaseDb, StatisticsAndServerLogFillTheirMemos)
{
    window.B_StatistikClick();
    const QStringList lines = memoLines(*window.Memo3);
    // "Page size" shows that the server's statistics output reached the memo.
    EXPECT_TRUE(window.Memo3->toPlainText().contains(QStringLiteral("Page size")))
        << window.Memo3->toPlainText().toStdString();
    EXPECT_EQ(lines.mid(lines.size() - 2),
        (QStringList {
            QStringLiteral("----------------"), QStringLiteral("Statistik beendet  ") }));
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M0 0023] Datenbankstatistik beendet")), 1);

    // GTEST_SKIP ends the test here when the engine cannot give its log; the statistics checks
    // above still count.
    if (const QString refusal = engineLogRefusal(); !refusal.isEmpty())
        GTEST_SKIP() << "server log: " << refusal.toStdString();
    // Prefilled text shows that the log replaces the memo's content instead of adding to it.
    window.Memo4->setPlainText(QStringLiteral("alt"));
    window.B_LoginProtokollClick();
    EXPECT_FALSE(window.Memo4->toPlainText().startsWith(QStringLiteral("alt")));
    // The log service is detached after use.
    EXPECT_FALSE(DM->IBLogService1.attached());
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M02 0025] Loginprotokoll beendet")), 1);
}

TEST_F(InterBaseDb, FileAndSizeFiguresOfASingleFileCatalogue)
{
    // A catalogue of one file: its page count is also the total page count.
    window.DabaFilesShow();
    const qint64 pages = DM->DB_Bild.allocatedPages();
    ASSERT_GT(pages, 0);
    EXPECT_EQ(window.E_PrimaryDatabaseFile->text(), fx.path());
    EXPECT_EQ(window.E_PageSize->text(), QStringLiteral("4096"));
    EXPECT_EQ(window.E_ODSVersion->text(), QLocale().toString(DM->DB_Bild.odsVersion()));
    EXPECT_EQ(window.E_Pages->text(), QString::number(pages));
    EXPECT_EQ(window.E_PagesAll->text(), QString::number(pages));
    // Size is pages times page size; 100 pages, for example, would give 409600 bytes in both the
    // total and the file field.
    EXPECT_EQ(window.E_SizeAll->text(), QString::number(pages * 4096));
    EXPECT_EQ(window.E_FileSize->text(), QString::number(pages * 4096));
    // The query for secondary files runs but finds none.
    EXPECT_TRUE(DM->IBQ_RDBFiles.active());
    EXPECT_TRUE(DM->IBQ_RDBFiles.isEmpty());
    EXPECT_EQ(
        fx.countLogLines(QStringLiteral("[M02 0029] Register Datenbank Dateien + Größe angezeigt")),
        1);
}

TEST_F(InterBaseDb, TableListShowsRowCountsWithTheFieldsBelow)
{
    // Two keyword rows, so the row count column of that table must read 2.
    exec(QStringLiteral("insert into STICHWORTINDEX (SWI_ID, SWI_WORT) values (1, 'Haus')"));
    exec(QStringLiteral("insert into STICHWORTINDEX (SWI_ID, SWI_WORT) values (2, 'Baum')"));
    window.FormShow();
    QHash<QString, QTreeWidgetItem *> rows;
    // Top-level items are keyed by the table name in column 0; column 1 holds the row count.
    for (int i = 0; i < window.TV_Tables->topLevelItemCount(); ++i)
        rows.insert(window.TV_Tables->topLevelItem(i)->text(0), window.TV_Tables->topLevelItem(i));
    ASSERT_TRUE(rows.contains(QStringLiteral("VERSIONEN")));
    ASSERT_TRUE(rows.contains(QStringLiteral("BILDER")));
    ASSERT_TRUE(rows.contains(QStringLiteral("STICHWORTINDEX")));
    // System tables are left out of the list.
    EXPECT_FALSE(rows.contains(QStringLiteral("RDB$RELATIONS")));
    EXPECT_EQ(rows[QStringLiteral("VERSIONEN")]->text(1), QStringLiteral("1"));
    EXPECT_EQ(rows[QStringLiteral("BILDER")]->text(1), QStringLiteral("0"));
    EXPECT_EQ(rows[QStringLiteral("STICHWORTINDEX")]->text(1), QStringLiteral("2"));
    QStringList fields;
    // A table item's children are its own fields only; B_ID, a field of BILDER, must not appear
    // under VERSIONEN.
    for (int i = 0; i < rows[QStringLiteral("VERSIONEN")]->childCount(); ++i)
        fields << rows[QStringLiteral("VERSIONEN")]->child(i)->text(0);
    EXPECT_TRUE(fields.contains(QStringLiteral("VE_VERSIONNUMMER")))
        << fields.join(' ').toStdString();
    EXPECT_FALSE(fields.contains(QStringLiteral("B_ID")));

    // Hiding the form closes both queries the list used.
    window.FormHide();
    EXPECT_FALSE(DM->IBQ_Tables.active());
    EXPECT_FALSE(DM->IBQ_TableFields.active());
}

TEST_F(InterBaseDb, KeywordIndexFiguresBeforeAndAfterTheRebuild)
{
    window.TS_StichwortindexShow();
    // An empty catalogue shows zero words, links and mean.
    EXPECT_EQ(window.L_StichwortCount->text(), QStringLiteral("0"));
    EXPECT_EQ(window.L_StichwortRelations->text(), QStringLiteral("0"));
    EXPECT_EQ(window.L_StichwortAverage->text(), QStringLiteral("0"));

    // Two pictures whose words were never indexed: the rebuild adds three words, three links.
    exec(QStringLiteral("insert into BILDER (B_ID, B_KEYWORDS) values (1, 'Haus, Baum')"));
    exec(QStringLiteral("insert into BILDER (B_ID, B_KEYWORDS) values (2, 'Hund')"));
    // Shown again before the rebuild, the mean stays 0 because nothing is in the index yet.
    window.TS_StichwortindexShow();
    EXPECT_EQ(window.L_StichwortAverage->text(), QStringLiteral("0"));
    window.B_StichwortanalyseClick();
    EXPECT_EQ(window.L_StichwortCount->text(), QStringLiteral("3"));
    EXPECT_EQ(window.L_StichwortRelations->text(), QStringLiteral("3"));
    // The mean is links over pictures: 3 / 2 = 1.5, formatted by the current locale.
    EXPECT_EQ(window.L_StichwortAverage->text(), QLocale().toString(1.5));
}

// A mean that does not end is shown to two decimals, as a user reads it.
TEST_F(InterBaseDb, KeywordAverageIsRoundedToTwoDecimals)
{
    exec(QStringLiteral("insert into BILDER (B_ID, B_KEYWORDS) values (1, 'Haus')"));
    exec(QStringLiteral("insert into BILDER (B_ID, B_KEYWORDS) values (2, 'Hund')"));
    // A picture with no keywords still counts as a picture.
    exec(QStringLiteral("insert into BILDER (B_ID, B_KEYWORDS) values (3, '')"));
    window.B_StichwortanalyseClick();
    EXPECT_EQ(window.L_StichwortRelations->text(), QStringLiteral("2"));
    // 2 links over 3 pictures is 0.666…, shown as 0.67.
    EXPECT_EQ(window.L_StichwortAverage->text(), QLocale().toString(0.67));
}

// A bare catalogue name means one file in the application data folder for the creation, the
// session and the backup, whatever folder the program was started from.
TEST_F(InterBaseDb, BareNamesMeanFilesInTheApplicationDataFolder)
{
    const QString appData = fx.home().appDataDir() + QLatin1Char('/');
    const QString before = QDir::currentPath();
    // Running from another folder shows that a bare name does not resolve against the current
    // folder.
    ASSERT_TRUE(QDir::setCurrent(fx.home().tempDir()));
    // Puts the old folder back whenever the test leaves, a failed assertion included.
    const auto back = qScopeGuard([&] { QDir::setCurrent(before); });

    window.E_CreateDB->setText(QStringLiteral("Neu.gdb"));
    window.B_CreateDB->click();
    EXPECT_TRUE(QFileInfo::exists(appData + QStringLiteral("Neu.gdb")));
    // No such file exists relative to the current folder.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("Neu.gdb")));

    TF_Setup setup;
    setup.setSettingPath(settings::PathSetting::Catalogue, QStringLiteral("Neu.gdb"));
    // The catalogue setting's bare name resolves to the same file in the application data folder.
    EXPECT_EQ(F_Main->SessionDatabaseName(), appData + QStringLiteral("Neu.gdb"));

    // The default backup name is bare as well.
    EXPECT_EQ(window.E_Sicherungsdatei->text(), QStringLiteral("Pixelhorst.gbk"));
    window.B_Backup->click();
    // The log memo is printed when the backup did not arrive.
    EXPECT_GT(QFileInfo(appData + QStringLiteral("Pixelhorst.gbk")).size(), 0)
        << qPrintable(window.M_Protokoll->toPlainText());
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("Pixelhorst.gbk")));
}

} // namespace
