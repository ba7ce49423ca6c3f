// Exports to the private FTP server that scripts/test starts: new nested server folders, the
// server's root, refused logins and rights, the press export, and no password in the log.
#include "../database/dbhelpers.h"
#include "export/tf_exportgalerie.h"
#include "export/tf_presseexport.h"
#include "exportjob.h"
#include "mainwindow/tf_main.h"
#include "platform/ftp/ftpclient.h"
#include "settings/setupstore.h"
#include "settings/tf_setup.h"
#include "support/cataloguefixture.h"
#include "support/picturefixtures.h"
#include "support/scripteddialogs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QUuid>

#include <gtest/gtest.h>

#include <cstdio>

#include <unistd.h>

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
    // May do everything but rename over an existing file.
    QString noUser = qEnvironmentVariable("PIXELHORST_FTP_NO_USER");
    QString noPassword = qEnvironmentVariable("PIXELHORST_FTP_NO_PASSWORD");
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
        dialogs.expectMessage(QStringLiteral("1 von 1 Bildern wurde nicht exportiert"));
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
    dialogs.expectMessage(QStringLiteral("1 von 1 Bildern wurde nicht exportiert"));
    const TF_Main::ExportOutcome out = F_Main->ExportPictures(
        server.target(QString(), server.nrUser, server.nrPassword), { ExportJob(a) });
    EXPECT_EQ(out.Exported, 0);
    // The data arrived as "<name>.part"; the rename was refused, so the part is deleted again.
    EXPECT_FALSE(QFile::exists(server.root + QLatin1Char('/') + name + QStringLiteral(".part")));
    EXPECT_FALSE(QFile::exists(server.root + QLatin1Char('/') + name));
    // The user reads German, about the picture and not the helper file; the server's own
    // answer is in the log only.
    ASSERT_EQ(out.Failures.size(), 1);
    EXPECT_TRUE(out.Failures[0].startsWith(
        name + QStringLiteral(" wurde nicht auf dem Server gespeichert")))
        << out.Failures[0].toStdString();
    EXPECT_FALSE(out.Failures[0].contains(QStringLiteral("550"))) << out.Failures[0].toStdString();
    EXPECT_FALSE(out.Failures[0].contains(QStringLiteral(".part")))
        << out.Failures[0].toStdString();
    ASSERT_EQ(dialogs.shownMessages().size(), 1);
    EXPECT_FALSE(dialogs.shownMessages()[0].contains(QStringLiteral("550")));
    EXPECT_FALSE(dialogs.shownMessages()[0].contains(QStringLiteral(".part")));
    EXPECT_GE(fx.countLogLines(QStringLiteral("Server: 550")), 1);
    EXPECT_EQ(fx.countLogLines(server.nrPassword), 0);
}

// A re-export by an account that may delete but not rename: the copies already on the server
// stay as they are, the uploaded parts are deleted, and the user reads which pictures were not
// replaced.
TEST_F(ExportFtp, AnAccountThatMayNotRenameKeepsTheEarlierCopies)
{
    if (server.nrUser.isEmpty())
        GTEST_SKIP() << "the FTP test server has no user without the right to rename";
    const QString folder = unique + QStringLiteral("/wieder");
    const QStringList names
        = { unique + QStringLiteral("_a.JPG"), unique + QStringLiteral("_b.JPG") };
    QList<TBildExportItem> jobs;
    QList<QByteArray> first;
    for (const QString &name : names) {
        first << fixtures::jpeg({ 64, 48 });
        jobs << ExportJob(row(name, first.last()));
    }
    ScriptedDialogs dialogs;
    ASSERT_EQ(
        F_Main->ExportPictures(server.target(folder, server.user, server.password), jobs).Exported,
        2);
    // The originals changed since: the new export would replace the copies.
    for (const QString &name : names)
        fixtures::writeFile(
            archive + QStringLiteral("/bilder_1/") + name, fixtures::jpeg({ 80, 60 }));

    dialogs.expectMessage(QStringLiteral("2 von 2 Bildern wurden nicht exportiert"));
    const TF_Main::ExportOutcome out
        = F_Main->ExportPictures(server.target(folder, server.nrUser, server.nrPassword), jobs);
    EXPECT_EQ(out.Exported, 0);
    const QString onServer = server.root + QLatin1Char('/') + folder + QLatin1Char('/');
    for (int i = 0; i < names.size(); ++i)
        EXPECT_EQ(readAll(onServer + names[i]), first[i]) << names[i].toStdString();
    EXPECT_EQ(QDir(onServer).entryList(QDir::Files, QDir::Name), names);
    ASSERT_EQ(out.Failures.size(), 2);
    ASSERT_EQ(dialogs.shownMessages().size(), 1);
    const QString shown = dialogs.shownMessages()[0];
    for (const QString &name : names)
        EXPECT_TRUE(shown.contains(name
            + QStringLiteral(" wurde auf dem Server nicht ersetzt, die "
                             "bisherige Datei bleibt dort erhalten")))
            << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral(".part"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("550"))) << shown.toStdString();
    EXPECT_EQ(fx.countLogLines(server.nrPassword), 0);
}

// A server that renames but never over an existing file: the earlier copy is moved aside and
// deleted only once the new one has its name.
TEST_F(ExportFtp, AServerThatDoesNotRenameOverAFileGetsTheNewCopyAllTheSame)
{
    if (server.noUser.isEmpty())
        GTEST_SKIP() << "the FTP test server has no user that may not rename over a file";
    const QString name = unique + QStringLiteral(".JPG");
    const int a = row(name, fixtures::jpeg({ 64, 48 }));
    ScriptedDialogs dialogs;
    const QString target = server.target(unique, server.noUser, server.noPassword);
    ASSERT_EQ(F_Main->ExportPictures(target, { ExportJob(a) }).Exported, 1);
    const QByteArray second = fixtures::jpeg({ 80, 60 });
    fixtures::writeFile(archive + QStringLiteral("/bilder_1/") + name, second);
    ASSERT_EQ(F_Main->ExportPictures(target, { ExportJob(a) }).Exported, 1);
    const QString onServer = server.root + QLatin1Char('/') + unique + QLatin1Char('/');
    EXPECT_EQ(readAll(onServer + name), second);
    EXPECT_EQ(QDir(onServer).entryList(QDir::Files), QStringList { name });
}

namespace {

// What the program writes to its standard output while it lives.
class StandardOutput
{
public:
    StandardOutput()
    {
        std::fflush(stdout);
        m_saved = ::dup(STDOUT_FILENO);
        m_file.open();
        ::dup2(m_file.handle(), STDOUT_FILENO);
    }
    ~StandardOutput() { restore(); }
    QByteArray text()
    {
        restore();
        m_file.seek(0);
        return m_file.readAll();
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stdout);
        ::dup2(m_saved, STDOUT_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    QTemporaryFile m_file;
    int m_saved = -1;
};

} // namespace

// A replace killed after the earlier copy was moved aside leaves "<name>.bisher". On a server that
// does not rename over a file the next replace takes it as its own: put back when nothing has the
// name, deleted when a complete copy has it; the replace goes on, and nothing of it reaches the
// program's standard output.
TEST_F(ExportFtp, AnEarlierCopyLeftAsideByAKilledReplaceBlocksNothing)
{
    if (server.noUser.isEmpty())
        GTEST_SKIP() << "the FTP test server has no user that may not rename over a file";
    const QByteArray earlier = fixtures::jpeg({ 40, 30 });
    const QByteArray newer = fixtures::jpeg({ 50, 40 });
    const QByteArray now = fixtures::jpeg({ 80, 60 });
    const struct
    {
        const char *name;
        bool named; // the kill came after the new copy got the name
        bool partLeft; // and the new copy's data still lay there as ".part"
    } cases[] = {
        { "nach-dem-umbenennen", true, false },
        { "vor-dem-umbenennen", false, true },
        { "ohne-teil", false, false },
    };
    ScriptedDialogs dialogs;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString name
            = unique + QLatin1Char('_') + QLatin1String(c.name) + QStringLiteral(".JPG");
        const QString onServer = server.root + QLatin1Char('/') + unique + QLatin1Char('/');
        fixtures::writeFile(onServer + name + QStringLiteral(".bisher"), earlier);
        if (c.named)
            fixtures::writeFile(onServer + name, newer);
        if (c.partLeft)
            fixtures::writeFile(onServer + name + QStringLiteral(".part"), newer);
        const int a = row(name, now);
        StandardOutput output;
        const TF_Main::ExportOutcome out = F_Main->ExportPictures(
            server.target(unique, server.noUser, server.noPassword), { ExportJob(a) });
        EXPECT_EQ(output.text(), QByteArray());
        EXPECT_EQ(out.Exported, 1) << out.Failures.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(readAll(onServer + name), now);
        EXPECT_EQ(QDir(onServer).entryList({ name + QLatin1Char('*') }, QDir::Files),
            QStringList { name });
    }

    // An upload that fails after the earlier copy was put back leaves it under its name.
    const QString name = unique + QStringLiteral("_zurueck.JPG");
    const QString onServer = server.root + QLatin1Char('/') + unique + QLatin1Char('/');
    fixtures::writeFile(onServer + name + QStringLiteral(".bisher"), earlier);
    ftp::FtpClient client;
    ftp::Target t;
    t.host = server.host;
    t.port = quint16(server.port.toUInt());
    t.user = server.noUser;
    t.password = server.noPassword;
    client.connect(t);
    client.changeDir(unique);
    EXPECT_THROW(
        client.uploadViaPart(tmp.filePath(QStringLiteral("fehlt.jpg")), name), ftp::FtpError);
    client.disconnect();
    EXPECT_EQ(readAll(onServer + name), earlier);
    EXPECT_FALSE(QFile::exists(onServer + name + QStringLiteral(".bisher")));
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

// A server folder holding "@" reads as well as a host of its own: the login goes only where the
// user says. In the gallery export, the press export and the shared press target alike he is
// asked, with both hosts and folders named; the host he chooses gets the login and the folder
// as written, a cancel sends nothing anywhere.
TEST_F(ExportFtp, AnAtInTheFolderSendsTheLoginOnlyToTheHostTheUserNames)
{
    const QString name = unique + QStringLiteral(".JPG");
    const int a = row(name, fixtures::jpeg({ 64, 48 }));
    exec(QStringLiteral("update BILDER set B_PICTURENAME = 'At%1' where B_ID = %2").arg(unique).arg(a));
    DM->T_Bild.commitRetaining();
    const QString host = server.host + QLatin1Char(':') + server.port;
    const auto asked = [&](const QString &folder) {
        return QStringLiteral("an den Server %1, Ordner \u201E%2").arg(host, folder);
    };

    // The gallery export: the gallery's name holds the "@".
    TF_ExportGalerie galerie;
    galerie.DE_Zieldirectory->setText(
        server.target(unique + QStringLiteral("/galerie"), server.user, server.password));
    galerie.E_Galeriename->setText(QStringLiteral("kunde@example.com"));
    const QString folder = galerie.TargetFolder();
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage(QStringLiteral("Nein: an den Server example.com, oberster Ordner"),
            dialogs::Answer::Cancel);
        dialogs.expectMessage(QStringLiteral("Das FTP-Ziel nennt den Server nicht eindeutig; es wurde "
                                             "keine Verbindung aufgebaut"));
        EXPECT_EQ(F_Main->ExportPictures(folder, { ExportJob(a) }).Exported, 0);
    }
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M01 0142]")), 0);
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage(asked(unique + QStringLiteral("/galerie/kunde@example.com/")),
            dialogs::Answer::Yes);
        EXPECT_EQ(F_Main->ExportPictures(folder, { ExportJob(a) }).Exported, 1);
    }
    EXPECT_TRUE(QFile::exists(server.root + QLatin1Char('/') + unique
        + QStringLiteral("/galerie/kunde@example.com/") + name));

    // The press export, its target typed in.
    ASSERT_TRUE(showAllPictures().locate(QStringLiteral("B_ID"), a));
    setup.setSettingPath(settings::PathSetting::PressExport, QStringLiteral("/srv/presse"));
    TF_PresseExport press;
    press.show();
    press.LoadHiRes(archive + QStringLiteral("/bilder_1/") + name);
    press.E_PresseExport->setText(
        server.target(unique + QStringLiteral("/presse/a@b/c"), server.user, server.password));
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage(asked(unique + QStringLiteral("/presse/a@b/c")), dialogs::Answer::Yes);
        press.B_Size_Original->click();
    }
    EXPECT_TRUE(QFile::exists(server.root + QLatin1Char('/') + unique + QStringLiteral("/presse/a@b/c/At")
        + unique + QStringLiteral(".jpg")));
    press.hide();

    // The shared press target: the user says which host he means when he saves it; the shared
    // row keeps host and folder, the password goes to his own settings, and the export goes there
    // without a second question.
    const QString shared = server.target(unique + QStringLiteral("/geteilt/x@y/z"), server.user, server.password);
    setup.CB_PressExportUseLocalFolder->setChecked(false);
    setup.setSettingPath(settings::PathSetting::PressExport, shared);
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage(asked(unique + QStringLiteral("/geteilt/x@y/z")), dialogs::Answer::Yes);
        setup.writesetup();
    }
    EXPECT_EQ(GlobalSetupReadString(QStringLiteral("E_ExportPresse"), QStringLiteral("GLOBAL"), QString()),
        server.target(unique + QStringLiteral("/geteilt/x@y/z"), server.user, QString()));
    setup.invalidatePressExportSizes();
    TF_PresseExport sharedPress;
    sharedPress.show();
    EXPECT_EQ(sharedPress.E_PresseExport->text(),
        server.target(unique + QStringLiteral("/geteilt/x@y/z"), server.user, QStringLiteral("***")));
    sharedPress.LoadHiRes(archive + QStringLiteral("/bilder_1/") + name);
    {
        ScriptedDialogs dialogs;
        sharedPress.B_Size_Original->click();
    }
    EXPECT_TRUE(QFile::exists(server.root + QLatin1Char('/') + unique
        + QStringLiteral("/geteilt/x@y/z/At") + unique + QStringLiteral(".jpg")));
    EXPECT_EQ(fx.countLogLines(server.password), 0);
}
