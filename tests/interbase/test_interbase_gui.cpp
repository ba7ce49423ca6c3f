// The administration window on screen (offscreen): header and pages, the administrator login of
// a user who is not SYSDBA, the secondary-file question, the backup target and a new catalogue.
#include "database/tdm.h"
#include "database/tf_interbase.h"
#include "mainwindow/tf_main.h"
#include "platform/settings/inifile.h"
#include "settings/tf_setup.h"
#include "support/cataloguefixture.h"
#include "support/scripteddialogs.h"
#include "users/tf_universallogin.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

// Splits the memo's text at line breaks.
QStringList memoLines(const QPlainTextEdit &memo)
{
    return memo.toPlainText().split(QLatin1Char('\n'));
}

TEST(InterBaseWindow, ShowFillsHeaderAndPagesHideClosesAndKeepsThePosition)
{
    CatalogueFixture fx;
    fx.connect();
    TF_Setup setup;
    F_Main->LogMemo1.setLevel(2); // the settings window applied the configured level
    // The setting names a server catalogue, while the fixture's connection is a local file.
    setup.setSettingPath(settings::PathSetting::Catalogue, QStringLiteral("fotoserver:/srv/pixelhorst.fdb"));
    TF_InterBase window;
    // Constructing the window makes it the global F_InterBase.
    EXPECT_EQ(F_InterBase, &window);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("InterBase Datenbank "));
    window.show();
    // Showing opens the files page, which writes its log entry 0029 once.
    EXPECT_EQ(window.TS_Interbase->currentWidget(), window.TS_DabaFiles);
    // The header follows the open connection, not the setting: local protocol, no server, the
    // fixture's path.
    EXPECT_EQ(window.L_Protokoll->text(), QStringLiteral("local"));
    EXPECT_EQ(window.L_ServerName->text(), QString());
    EXPECT_EQ(window.L_Pfad->text(), fx.path());
    EXPECT_EQ(window.E_PageSize->text(), QStringLiteral("4096"));
    // The field for a new catalogue starts with the name from the setting.
    EXPECT_EQ(window.E_CreateDB->text(), QStringLiteral("fotoserver:/srv/pixelhorst.fdb"));
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M02 0026] Fenster Datenbank geöffnet")), 1);
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M02 0029]")), 1);

    window.TS_Interbase->setCurrentWidget(window.TS_Shadows);
    // Switching to the shadows page opens its query.
    EXPECT_TRUE(DM->IBQ_Shadows.active());
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M02 0028] Register Shadows angezeigt")), 1);
    window.TS_Interbase->setCurrentWidget(window.TS_Stichwortindex);
    EXPECT_EQ(window.L_StichwortAverage->text(), QStringLiteral("0"));

    // A known position, so the saved values can be compared after hiding.
    window.move(123, 77);
    window.hide();
    // Hiding closes the queries of all three pages.
    EXPECT_FALSE(DM->IBQ_Shadows.active());
    EXPECT_FALSE(DM->IBQ_RDBFiles.active());
    EXPECT_FALSE(DM->IBQ_Tables.active());
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M02 0027] Fenster Datenbank geschlossen")), 1);
    const IniFile ini(F_Main->AppDataDir + QStringLiteral("Formulare.ini"));
    // The default -1 makes a missing key fail the comparison.
    EXPECT_EQ(
        ini.readInteger(QStringLiteral("TF_InterBase"), QStringLiteral("Left"), -1), window.x());
    EXPECT_EQ(
        ini.readInteger(QStringLiteral("TF_InterBase"), QStringLiteral("Top"), -1), window.y());

    // A name the user typed for a new catalogue stays when the window is shown again.
    window.E_CreateDB->setText(QStringLiteral("/srv/neu.fdb"));
    // Showing again must not overwrite a name already typed.
    window.show();
    EXPECT_EQ(window.E_CreateDB->text(), QStringLiteral("/srv/neu.fdb"));
    window.hide();
}

TEST(InterBaseWindow, CancelledAdministratorLoginWarnsOnlyForStatisticsAndServerLog)
{
    CatalogueFixture fx;
    // Connected as a user other than SYSDBA, so every administrator task first asks for a login.
    fx.connect(QStringLiteral("ANNA"));
    TF_InterBase window;
    // Answers the login dialog as rejected, as its cancel button would.
    const auto cancel = [](QDialog *) {
        return int(QDialog::Rejected);
    };
    {
        ScriptedDialogs script;
        // Four logins in this order; only statistics and server log follow theirs with a message,
        // while backup and validation only write a log entry.
        script.expectModal(QStringLiteral("TF_UniversalLogin"), cancel)
            .expectMessage(QStringLiteral("Datenbank Statistik: Login als SYSDBA fehlgeschlagen"))
            .expectModal(QStringLiteral("TF_UniversalLogin"), cancel)
            .expectMessage(QStringLiteral("Login Protokoll: Login als SYSDBA fehlgeschlagen"))
            .expectModal(QStringLiteral("TF_UniversalLogin"), cancel)
            .expectModal(QStringLiteral("TF_UniversalLogin"), cancel);
        window.B_StatistikClick();
        window.B_LoginProtokollClick();
        window.E_Sicherungsdatei->setText(fx.file(QStringLiteral("nie.gbk")));
        window.B_BackupClick();
        window.B_DiagnoseClick();
        // Every scripted dialog was used and none was left over.
        EXPECT_TRUE(script.allAnswered());
    }
    EXPECT_EQ(fx.countLogLines(QStringLiteral(
                  "[E02 0004] Datenbank Statistik: Login als SYSDBA fehlgeschlagen")),
        1);
    EXPECT_EQ(fx.countLogLines(
                  QStringLiteral("[E02 0005] Login Protokoll: Login als SYSDBA fehlgeschlagen")),
        1);
    EXPECT_EQ(fx.countLogLines(
                  QStringLiteral("[E02 0002] Datensicherung: Login als SYSDBA fehlgeschlagen")),
        1);
    EXPECT_EQ(
        fx.countLogLines(QStringLiteral("[E02 0003] Diagnose: Login als SYSDBA fehlgeschlagen")),
        1);
    // The cancelled backup wrote no file, the connection stayed and the statistics memo stayed
    // empty.
    EXPECT_FALSE(QFile::exists(fx.file(QStringLiteral("nie.gbk"))));
    EXPECT_TRUE(DM->DB_Bild.connected());
    EXPECT_TRUE(window.Memo3->toPlainText().isEmpty());
}

TEST(InterBaseWindow, AnotherUserRunsTheStatisticsWithTheAdministratorLogin)
{
    CatalogueFixture fx;
    fx.connect(QStringLiteral("ANNA"));
    TF_InterBase window;
    {
        ScriptedDialogs script;
        // Fills in the dialog as a user would: shows it, types the password and presses OK; its
        // result is what the window receives.
        script.expectModal(QStringLiteral("TF_UniversalLogin"), [](QDialog *dialog) {
            auto *login = static_cast<TF_UniversalLogin *>(dialog);
            login->FormShow();
            login->E_Password->setText(QStringLiteral("geheim"));
            login->B_OKClick();
            return dialog->result();
        });
        window.B_StatistikClick();
    }
    // The service parameters carry SYSDBA and the typed password.
    EXPECT_EQ(window.ParamStrings,
        (QStringList { QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=geheim") }));
    EXPECT_TRUE(window.Memo3->toPlainText().contains(QStringLiteral("Page size")))
        << window.Memo3->toPlainText().toStdString();
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M02 0022] Datenbankstatistik gestartet")), 1);
    // The password never appears in the log.
    EXPECT_EQ(fx.countLogLines(QStringLiteral("geheim")), 0);
}

TEST(InterBaseWindow, SecondaryFileOnlyWhenConfirmedAndAlone)
{
    CatalogueFixture fx;
    fx.connect();
    TF_InterBase window;
    int splits = 0;
    // Replaces the real split with a counter, so only the decision to split is tested.
    window.MakeNewDataBaseFile = [&splits] {
        ++splits;
    };
    const QString question = QStringLiteral("Datenbank wirklich teilen?");
    {
        ScriptedDialogs script;
        // Cancelling the question leaves the catalogue whole.
        script.expectMessage(question, dialogs::Answer::Cancel);
        window.B_NewFileClick();
        EXPECT_EQ(splits, 0);
        script.expectMessage(question, dialogs::Answer::Ok);
        window.B_NewFileClick();
        EXPECT_EQ(splits, 1);
        EXPECT_EQ(fx.countLogLines(
                      QStringLiteral("[M02 0030] manuelles Teilen der Datenbank angefordert")),
            1);
        // The page size field still reads 4096 after the split request.
        EXPECT_EQ(window.E_PageSize->text(), QStringLiteral("4096"));

        // A second attachment, so the catalogue is no longer used by one connection alone.
        db::Connection other;
        other.setDatabaseName(fx.path());
        other.setUserName(QStringLiteral("ANNA"));
        other.open();
        // Confirming now brings a refusal message, and no split happens.
        script.expectMessage(question, dialogs::Answer::Ok)
            .expectMessage(QStringLiteral(
                "Datenbank kann nur im Singleusermode als \"SYSDBA\" geteilt werden"));
        window.B_NewFileClick();
        EXPECT_EQ(splits, 1);
        other.close();
    }
    // The refusal is also logged once.
    EXPECT_EQ(
        fx.countLogLines(QStringLiteral("[E02 0006] Datenbank kann nur im Singelusermode")), 1);
}

TEST(InterBaseWindow, DoubleClickOnTheBackupTargetChoosesTheFile)
{
    CatalogueFixture fx;
    TF_InterBase window;
    EXPECT_EQ(window.E_Sicherungsdatei->text(), QStringLiteral("Pixelhorst.gbk"));
    const auto doubleClick = [&window] {
        // A double-click at point (5, 5) of the field, sent straight to it without a real mouse.
        QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
            Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.E_Sicherungsdatei, &event);
    };
    ScriptedDialogs script;
    // The scripted save dialog answers with this path, which becomes the field's text.
    script.expectSaveFile(QStringLiteral("/srv/sicherung/pixelhorst.gbk"));
    doubleClick();
    EXPECT_EQ(window.E_Sicherungsdatei->text(), QStringLiteral("/srv/sicherung/pixelhorst.gbk"));
    // A save dialog answering with an empty name leaves the earlier path in place.
    script.expectSaveFile(QString());
    doubleClick();
    EXPECT_EQ(window.E_Sicherungsdatei->text(), QStringLiteral("/srv/sicherung/pixelhorst.gbk"));
}

TEST(InterBaseWindow, CreateButtonWritesItsProgressAndStopsAtAnExistingFile)
{
    CatalogueFixture fx;
    fx.connect();
    TF_InterBase window;
    const QString name = fx.file(QStringLiteral("neu.fdb"));
    window.E_CreateDB->setText(name);
    // Prefilled text shows that the memo is cleared before the progress is written.
    window.M_CreateDB->setPlainText(QStringLiteral("vorher"));
    window.B_CreateDBClick();
    QStringList lines = memoLines(*window.M_CreateDB);
    // First comes the start line with the file name, last the completion line.
    EXPECT_EQ(lines.first(), QStringLiteral("Erzeuge neue Datenbank ") + name);
    EXPECT_EQ(lines.last(), QStringLiteral("Datenbank %1 fertig erstellt").arg(name));
    EXPECT_TRUE(QFile::exists(name));

    // A second creation under the same name throws.
    EXPECT_THROW(window.B_CreateDBClick(), db::DatabaseError);
    // The memo then holds only the start line and the error line.
    EXPECT_EQ(memoLines(*window.M_CreateDB),
        (QStringList { QStringLiteral("Erzeuge neue Datenbank ") + name,
            QStringLiteral("Fehler beim erzeugen der Datenbank ") + name }));
}

} // namespace
