// Exports to the private FTP server that scripts/test starts: new nested server folders, the
// server's root, refused logins and rights, the press export, and no password in the log.
#include "../database/dbhelpers.h"
#include "export/tf_presseexport.h"
#include "exportjob.h"
#include "mainwindow/tf_main.h"
#include "platform/ftp/ftpclient.h"
#include "settings/tf_setup.h"
#include "support/cataloguefixture.h"
#include "support/picturefixtures.h"
#include "support/scripteddialogs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

struct FtpServer
{
    QString host = qEnvironmentVariable("PIXELHORST_FTP_HOST");
    QString port = qEnvironmentVariable("PIXELHORST_FTP_PORT");
    QString root = qEnvironmentVariable("PIXELHORST_FTP_ROOT");
    QString user = qEnvironmentVariable("PIXELHORST_FTP_USER");
    QString password = qEnvironmentVariable("PIXELHORST_FTP_PASSWORD");
    QString roUser = qEnvironmentVariable("PIXELHORST_FTP_RO_USER");
    QString roPassword = qEnvironmentVariable("PIXELHORST_FTP_RO_PASSWORD");
    // May store and delete but not rename.
    QString nrUser = qEnvironmentVariable("PIXELHORST_FTP_NR_USER");
    QString nrPassword = qEnvironmentVariable("PIXELHORST_FTP_NR_PASSWORD");
    bool available() const { return !host.isEmpty() && !port.isEmpty() && !password.isEmpty(); }
    QString target(const QString &path, const QString &login, const QString &pw) const
    {
        return QStringLiteral("ftp://%1:%2@%3:%4").arg(login, pw, host, port)
            + (path.isEmpty() ? QString() : QLatin1Char('/') + path);
    }
};

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<fehlt>");
}

class ExportFtp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!server.available())
            GTEST_SKIP() << "no FTP test server (scripts/test starts one)";
        fx.connect();
        F_Main->LogMemo1.setLevel(2);
        archive = tmp.filePath(QStringLiteral("Archiv"));
        setup.setSettingPath(settings::PathSetting::ArchiveRoot, archive);
        setup.setSettingPath(settings::PathSetting::Restore, QString());
        setup.CB_DontMove->setChecked(false);
        exec(QStringLiteral("insert into DIRECTORIES (DIR_ID, DIR_DIRECTORY, DIR_ERASED) values "
                            "(601, 'bilder_1', 'N')"));
        DM->IBDS_Dirs.close();
        // Every test works in server folders and on file names of its own.
        unique = QUuid::createUuid().toString(QUuid::Id128).left(12);
    }

    int row(const QString &name, const QByteArray &bytes)
    {
        fixtures::writeFile(archive + QStringLiteral("/bilder_1/") + name, bytes);
        const int id = scalar(QStringLiteral("select gen_id(B_ID_GEN, 1) from RDB$DATABASE")).toInt();
        exec(QStringLiteral("insert into BILDER (B_ID, B_FILENAME, B_FILEPATH, B_DIR_ID) values "
                            "(%1, '%2', '', 601)")
                 .arg(id)
                 .arg(name));
        DM->T_Bild.commitRetaining();
        return id;
    }

    FtpServer server;
    CatalogueFixture fx;
    TF_Setup setup;
    QTemporaryDir tmp;
    QString archive;
    QString unique;
};

} // namespace

TEST_F(ExportFtp, NewNestedFolderTwiceAndTheRoot)
{
    const QByteArray original = fixtures::jpeg({ 64, 48 });
    const int a = row(unique + QStringLiteral(".JPG"), original);
    const QString folder = unique + QStringLiteral("/galerie/2024");
    ScriptedDialogs dialogs;
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const TF_Main::ExportOutcome out
            = F_Main->ExportPictures(server.target(folder, server.user, server.password),
                { ExportJob(a), ExportJob(a, 32, 32) });
        EXPECT_EQ(out.Exported, 2);
        EXPECT_EQ(readAll(server.root + QLatin1Char('/') + folder + QLatin1Char('/') + unique
                      + QStringLiteral(".JPG")),
            original);
        // The copy's name differs from the original's only in letter case: it counts as taken.
        EXPECT_TRUE(QFile::exists(server.root + QLatin1Char('/') + folder + QLatin1Char('/')
            + unique + QStringLiteral("_1.jpg")));
        // Sent as "<name>.part" and renamed when complete: no part is left behind.
        EXPECT_EQ(QDir(server.root + QLatin1Char('/') + folder).entryList(QDir::Files).size(), 2);
    }
    // A target without a server path lands in the server's root.
    const TF_Main::ExportOutcome out = F_Main->ExportPictures(
        server.target(QString(), server.user, server.password), { ExportJob(a) });
    EXPECT_EQ(out.Exported, 1);
    EXPECT_EQ(readAll(server.root + QLatin1Char('/') + unique + QStringLiteral(".JPG")), original);
    QFile::remove(server.root + QLatin1Char('/') + unique + QStringLiteral(".JPG"));
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M01 0140] Bild ID: ")), 5);
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M01 0143] FTP Disconnect")), 3);
    EXPECT_EQ(fx.countLogLines(server.password), 0);
}

TEST_F(ExportFtp, RefusedLoginAndMissingRightsAreReported)
{
    const int a = row(unique + QStringLiteral(".JPG"), fixtures::jpeg({ 64, 48 }));
    const QString wrong = QStringLiteral("falsch@") + unique;
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage(QStringLiteral("Die FTP-Verbindung ist fehlgeschlagen"));
        const TF_Main::ExportOutcome out
            = F_Main->ExportPictures(server.target(unique, server.user, wrong), { ExportJob(a) });
        EXPECT_EQ(out.Exported, 0);
        ASSERT_EQ(dialogs.shownMessages().size(), 1);
        EXPECT_FALSE(dialogs.shownMessages()[0].contains(wrong));
    }
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[E01 0027] FTP-Verbindung fehlgeschlagen")), 1);
    {
        // The read-only user may log in but neither make a folder nor store a file.
        ScriptedDialogs dialogs;
        dialogs.expectMessage(QStringLiteral("kann nicht angelegt oder geöffnet werden"));
        const TF_Main::ExportOutcome out = F_Main->ExportPictures(
            server.target(unique + QStringLiteral("/neu"), server.roUser, server.roPassword),
            { ExportJob(a) });
        EXPECT_EQ(out.Exported, 0);
    }
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[E01 0028] FTP Verzeichniswechsel fehlgeschlagen")), 1);
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage(QStringLiteral("1 von 1 Bildern wurden nicht exportiert"));
        const TF_Main::ExportOutcome out = F_Main->ExportPictures(
            server.target(QString(), server.roUser, server.roPassword), { ExportJob(a) });
        EXPECT_EQ(out.Exported, 0);
    }
    EXPECT_FALSE(QFile::exists(server.root + QLatin1Char('/') + unique + QStringLiteral(".JPG")));
    for (const QString &secret : { wrong, server.roPassword, server.password })
        EXPECT_EQ(fx.countLogLines(secret), 0);
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M01 0140]")), 0);
}

TEST_F(ExportFtp, AFailedUploadIsReportedInGermanAndLeavesNoPartFile)
{
    if (server.nrUser.isEmpty())
        GTEST_SKIP() << "the FTP test server has no user without the right to rename";
    const QString name = unique + QStringLiteral(".JPG");
    const int a = row(name, fixtures::jpeg({ 64, 48 }));
    ScriptedDialogs dialogs;
    dialogs.expectMessage(QStringLiteral("1 von 1 Bildern wurden nicht exportiert"));
    const TF_Main::ExportOutcome out = F_Main->ExportPictures(
        server.target(QString(), server.nrUser, server.nrPassword), { ExportJob(a) });
    EXPECT_EQ(out.Exported, 0);
    // The data arrived as "<name>.part"; the rename was refused, so the part is deleted again.
    EXPECT_FALSE(QFile::exists(server.root + QLatin1Char('/') + name + QStringLiteral(".part")));
    EXPECT_FALSE(QFile::exists(server.root + QLatin1Char('/') + name));
    // The user reads German; the server's own answer is in the log only.
    ASSERT_EQ(out.Failures.size(), 1);
    EXPECT_TRUE(out.Failures[0].contains(QStringLiteral("Umbenennen von"))) << out.Failures[0].toStdString();
    EXPECT_FALSE(out.Failures[0].contains(QStringLiteral("550"))) << out.Failures[0].toStdString();
    ASSERT_EQ(dialogs.shownMessages().size(), 1);
    EXPECT_FALSE(dialogs.shownMessages()[0].contains(QStringLiteral("550")));
    EXPECT_GE(fx.countLogLines(QStringLiteral("Server: 550")), 1);
    EXPECT_EQ(fx.countLogLines(server.nrPassword), 0);
}

// The press export's field shows a stored target's password masked; the user changes the server
// folder and leaves the mask: the upload logs in with the stored password.
TEST_F(ExportFtp, PressExportKeepsTheMaskedPasswordOfTheStoredTarget)
{
    const QString name = unique + QStringLiteral(".JPG");
    const int a = row(name, fixtures::jpeg({ 64, 48 }));
    exec(QStringLiteral("update BILDER set B_PICTURENAME = 'Maske%1' where B_ID = %2").arg(unique).arg(a));
    DM->T_Bild.commitRetaining();
    ASSERT_TRUE(showAllPictures().locate(QStringLiteral("B_ID"), a));

    TF_PresseExport press;
    setup.setSettingPath(settings::PathSetting::PressExport,
        server.target(unique + QStringLiteral("/alt"), server.user, server.password));
    press.show();
    const QString shown = press.E_PresseExport->text();
    EXPECT_FALSE(shown.contains(server.password));
    EXPECT_EQ(shown, server.target(unique + QStringLiteral("/alt"), server.user, QStringLiteral("***")));
    press.E_PresseExport->setText(
        server.target(unique + QStringLiteral("/neu"), server.user, QStringLiteral("***")));
    press.LoadHiRes(archive + QStringLiteral("/bilder_1/") + name);
    press.B_Size_Original->click();
    EXPECT_EQ(press.result(), QDialog::Accepted);
    EXPECT_TRUE(QFile::exists(server.root + QLatin1Char('/') + unique + QStringLiteral("/neu/Maske")
        + unique + QStringLiteral(".jpg")));
    EXPECT_EQ(fx.countLogLines(server.password), 0);
}

TEST_F(ExportFtp, PressExportIntoANewFolder)
{
    const QString name = unique + QStringLiteral(".JPG");
    const int a = row(name, fixtures::jpeg({ 64, 48 }));
    exec(QStringLiteral("update BILDER set B_PICTURENAME = 'Presse%1' where B_ID = %2").arg(unique).arg(a));
    DM->T_Bild.commitRetaining();
    ASSERT_TRUE(showAllPictures().locate(QStringLiteral("B_ID"), a));

    TF_PresseExport press;
    const QString folder = unique + QStringLiteral("/presse/neu");
    // A refused login is said; the dialog stays open for another target.
    setup.setSettingPath(settings::PathSetting::PressExport,
        server.target(folder, server.user, QStringLiteral("falsch@") + unique));
    press.show();
    press.LoadHiRes(archive + QStringLiteral("/bilder_1/") + name);
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage(QStringLiteral("Die FTP-Verbindung ist fehlgeschlagen"));
        press.B_Size_Original->click();
    }
    EXPECT_TRUE(press.isVisible());

    press.E_PresseExport->setText(server.target(folder, server.user, server.password));
    press.B_Size_Original->click();
    EXPECT_EQ(press.result(), QDialog::Accepted);
    const QString sent = server.root + QLatin1Char('/') + folder + QStringLiteral("/Presse")
        + unique + QStringLiteral(".jpg");
    ASSERT_TRUE(QFile::exists(sent));
    QFile f(sent);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const imaging::Image copy = imaging::load(f.readAll());
    EXPECT_EQ(copy.width(), 64);
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M01 0140] Bild ID: ") + QString::number(a)), 1);
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M01 0142] FTP Connect: ")), 1);
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M01 0144] FTP Disconnect")), 1);
    EXPECT_FALSE(F_Main->FTP_Upload->isConnected());
    for (const QString &secret : { server.password, QStringLiteral("falsch@") + unique })
        EXPECT_EQ(fx.countLogLines(secret), 0);
    // The upload copy of the temporary folder is gone.
    EXPECT_TRUE(QDir(F_Main->GetTempDirectory())
                    .entryList({ QStringLiteral("*") + unique + QStringLiteral("*") }, QDir::Files)
                    .isEmpty());
}
