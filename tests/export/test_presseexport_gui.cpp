// The press export on a real catalogue: the size check against the button's width, names made
// free in the press folder, a PDF rendered for the export, the per-user target folder, the IPTC
// data of the copy (marker and mapped elements, read back by the exiv2 program) and the main
// window's action around the dialog.
#include "../database/dbhelpers.h"
#include "export/exportjobs.h"
#include "export/tf_presseexport.h"
#include "mainwindow/tf_main.h"
#include "metadata/txmlinspector.h"
#include "settings/setupstore.h"
#include "settings/sharedftptarget.h"
#include "settings/tf_setup.h"
#include "support/cataloguefixture.h"
#include "support/picturefixtures.h"
#include "support/scripteddialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

class PressExport : public ::testing::Test
{
protected:
    PressExport()
    {
        fx.connect();
        F_Main->LogMemo1.setLevel(2);
        archive = tmp.filePath(QStringLiteral("Archiv"));
        target = tmp.filePath(QStringLiteral("Presse"));
        QDir().mkpath(target);
        setup.setSettingPath(settings::PathSetting::ArchiveRoot, archive);
        setup.setSettingPath(settings::PathSetting::Restore, QString());
        setup.CB_DontMove->setChecked(false);
        setup.setSettingPath(settings::PathSetting::PressExport, target);
        setup.E_Size1->setValue(100);
        setup.E_NameSize1->setText(QStringLiteral("Web klein"));
        setup.M_Exportkennung->setPlainText(QStringLiteral("Agentur Nord\nIntern\n"));
        exec(QStringLiteral("insert into DIRECTORIES (DIR_ID, DIR_DIRECTORY, DIR_ERASED) values "
                            "(701, 'bilder_1', 'N')"));
        DM->IBDS_Dirs.close();
    }

    // A picture row (shown as the current one) with its original in the archive.
    int row(const QString &name, const QByteArray &bytes, int rotation = 0, int schema = 0)
    {
        fixtures::writeFile(archive + QStringLiteral("/bilder_1/") + name, bytes);
        const int id
            = scalar(QStringLiteral("select gen_id(B_ID_GEN, 1) from RDB$DATABASE")).toInt();
        exec(QStringLiteral("insert into BILDER (B_ID, B_FILENAME, B_FILEPATH, B_DIR_ID, "
                            "B_PICTURENAME, B_ROTATION, B_XS_ID, B_DATEITYP) values (%1, '%2', '', "
                            "701, 'Hafen', %3, %4, 0)")
                 .arg(id)
                 .arg(name)
                 .arg(rotation)
                 .arg(schema > 0 ? QString::number(schema) : QStringLiteral("null")));
        DM->T_Bild.commitRetaining();
        EXPECT_TRUE(showAllPictures().locate(QStringLiteral("B_ID"), id));
        return id;
    }

    QString original(const QString &name) const
    {
        return archive + QStringLiteral("/bilder_1/") + name;
    }

    QStringList exported() const { return QDir(target).entryList(QDir::Files, QDir::Name); }

    static imaging::Image picture(const QString &path)
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
        return imaging::load(f.readAll());
    }

    CatalogueFixture fx;
    TF_Setup setup;
    TF_PresseExport press;
    QTemporaryDir tmp;
    QString archive, target;
};

QString exivIptc(const QString &file)
{
    QProcess p;
    p.start(QStringLiteral("exiv2"), { QStringLiteral("-pi"), file });
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

TEST_F(PressExport, WidthOfTheButtonIsRefusedOnePixelMoreIsResampledAndNamesAreMadeFree)
{
    row(QStringLiteral("hafen.jpg"), fixtures::jpeg({ 100, 50 }));
    press.show();
    EXPECT_EQ(press.B_Size1->text(), QStringLiteral("Web klein"));
    EXPECT_EQ(press.CB_Exportkennung->count(), 2);
    EXPECT_EQ(press.CB_Exportkennung->currentText(), QStringLiteral("Agentur Nord"));

    // Exactly as wide as the button's width: too small, the dialog stays open.
    ASSERT_EQ(press.LoadHiRes(original(QStringLiteral("hafen.jpg"))), 3);
    EXPECT_EQ(press.Edit1->text(), QStringLiteral("100"));
    EXPECT_EQ(press.Edit2->text(), QStringLiteral("50"));
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage(QStringLiteral(
            "Das Bild oder der Bildausschnitt ist zu klein für die gewählte Exportvariante"));
        press.B_Size1->click();
        EXPECT_TRUE(dialogs.allAnswered());
    }
    EXPECT_TRUE(exported().isEmpty());
    EXPECT_TRUE(press.isVisible());

    // One pixel wider: resampled to the width, the height following.
    setup.E_Size1->setValue(99);
    press.B_Size1->click();
    EXPECT_FALSE(press.isVisible());
    EXPECT_EQ(press.result(), QDialog::Accepted);
    ASSERT_EQ(exported(), QStringList({ "Hafen.jpg" }));
    const imaging::Image first = picture(target + QStringLiteral("/Hafen.jpg"));
    EXPECT_EQ(first.width(), 99);
    EXPECT_EQ(first.height(), 50);

    // A second export of the picture gets "_1"; "Original" keeps the size.
    press.LoadHiRes(original(QStringLiteral("hafen.jpg")));
    press.B_Size_Original->click();
    ASSERT_EQ(exported(), QStringList({ "Hafen.jpg", "Hafen_1.jpg" }));
    EXPECT_EQ(picture(target + QStringLiteral("/Hafen_1.jpg")).width(), 100);
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M01 0141] Bild ID: ")), 2);
}

TEST_F(PressExport, SelectionTurnedPictureAndMissingFolder)
{
    // Stored as turned by 90 degrees: the copy is upright and carries orientation 1.
    fixtures::JpegSpec spec;
    spec.width = 80;
    spec.height = 40;
    spec.orientation = 6;
    spec.dateTaken = QStringLiteral("2021:06:01 12:00:00");
    row(QStringLiteral("turm.jpg"), fixtures::jpeg(spec), 90);
    press.show();
    press.LoadHiRes(original(QStringLiteral("turm.jpg")));
    EXPECT_EQ(press.ImageEnView1->pictureSize(), QSize(40, 80));
    press.ImageEnView1->setSelection(QRect(5, 10, 30, 20));
    EXPECT_EQ(press.Edit1->text(), QStringLiteral("30"));
    EXPECT_EQ(press.Edit2->text(), QStringLiteral("20"));

    // A folder that does not exist: said, and the dialog stays.
    press.E_PresseExport->setText(tmp.filePath(QStringLiteral("fehlt")));
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage(QStringLiteral("Das Exportverzeichnis existiert nicht"));
        press.B_Size_Original->click();
    }
    EXPECT_TRUE(press.isVisible());

    press.E_PresseExport->setText(target);
    press.B_Size_Original->click();
    ASSERT_EQ(exported(), QStringList({ "Hafen.jpg" }));
    QFile f(target + QStringLiteral("/Hafen.jpg"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    const imaging::Image copy = imaging::load(bytes);
    EXPECT_EQ(copy.width(), 30);
    EXPECT_EQ(copy.height(), 20);
    const imaging::Metadata meta = imaging::readMetadata(bytes);
    EXPECT_EQ(meta.orientation, 1);
    EXPECT_EQ(meta.dateTaken, QStringLiteral("2021:06:01 12:00:00"));

    // Esc in the view drops the selection and leaves the dialog open.
    press.show();
    press.LoadHiRes(original(QStringLiteral("turm.jpg")));
    press.ImageEnView1->setSelection(QRect(0, 0, 10, 10));
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(press.ImageEnView1, &esc);
    EXPECT_FALSE(press.ImageEnView1->hasSelection());
    EXPECT_EQ(press.Edit1->text(), QStringLiteral("40"));
    EXPECT_TRUE(press.isVisible());
}

// A row without a stored turn (an import that left the turning to the preview): the press
// export stands the picture upright by its EXIF orientation, as the preview shows it.
TEST_F(PressExport, ARowWithoutAStoredTurnStandsUpright)
{
    fixtures::JpegSpec spec;
    spec.width = 80;
    spec.height = 40;
    spec.orientation = 6;
    const int id = row(QStringLiteral("hoch.jpg"), fixtures::jpeg(spec));
    exec(QStringLiteral("update BILDER set B_ROTATION = null where B_ID = %1").arg(id));
    DM->T_Bild.commitRetaining();
    ASSERT_TRUE(showAllPictures().locate(QStringLiteral("B_ID"), id));
    press.show();
    press.LoadHiRes(original(QStringLiteral("hoch.jpg")));
    EXPECT_EQ(press.ImageEnView1->pictureSize(), QSize(40, 80));
    press.B_Size_Original->click();
    ASSERT_EQ(exported(), QStringList({ "Hafen.jpg" }));
    const imaging::Image copy = picture(target + QStringLiteral("/Hafen.jpg"));
    EXPECT_EQ(QSize(copy.width(), copy.height()), QSize(40, 80));
    // The stored top-left corner is top right once stood up.
    EXPECT_EQ(fixtures::markedCorner(copy.toQImage()), 1);
}

TEST_F(PressExport, PdfIsRenderedAt300Dpi)
{
    row(QStringLiteral("prospekt.pdf"), fixtures::onePagePdf());
    press.show();
    // The page of 595 x 842 points at 300 dpi.
    press.LoadHiRes(original(QStringLiteral("prospekt.pdf")));
    EXPECT_NEAR(press.Picture().width(), 2479, 1);
    EXPECT_NEAR(press.Picture().height(), 3508, 1);
    EXPECT_EQ(
        fx.countLogLines(QStringLiteral("[M03 0017] Start: Bild mit Ghostscript vorbereiten")), 1);
    press.B_Size1->click();
    ASSERT_EQ(exported(), QStringList({ "Hafen.jpg" }));
    EXPECT_EQ(picture(target + QStringLiteral("/Hafen.jpg")).width(), 100);

    // Something that is neither picture nor document is refused with a German text.
    fixtures::writeFile(tmp.filePath(QStringLiteral("kaputt.jpg")), "kein Bild");
    EXPECT_THROW(press.LoadHiRes(tmp.filePath(QStringLiteral("kaputt.jpg"))), std::runtime_error);
}

TEST_F(PressExport, PerUserFolder)
{
    setup.CB_PressExportUseLocalFolder->setChecked(true);
    press.E_PresseExport->setText(QStringLiteral("/srv/bisher"));
    // A blank stored folder keeps the field's text.
    SetupWriteString(HKEY_CURRENT_USER, QStringLiteral("PressExport_Dir"), QStringLiteral("  "));
    press.show();
    EXPECT_EQ(press.E_PresseExport->text(), QStringLiteral("/srv/bisher"));
    // Hiding stores the field; the settings window's hiding makes the next showing read it.
    press.E_PresseExport->setText(target);
    press.hide();
    EXPECT_EQ(
        SetupReadString(HKEY_CURRENT_USER, QStringLiteral("PressExport_Dir"), QString()), target);
    press.E_PresseExport->setText(QStringLiteral("/srv/anders"));
    press.show();
    EXPECT_EQ(press.E_PresseExport->text(), QStringLiteral("/srv/anders")); // loaded already
    press.hide();
    setup.invalidatePressExportSizes();
    SetupWriteString(HKEY_CURRENT_USER, QStringLiteral("PressExport_Dir"), target);
    press.show();
    EXPECT_EQ(press.E_PresseExport->text(), target);
    // Shared folder when the folder is not per user.
    press.hide();
    setup.CB_PressExportUseLocalFolder->setChecked(false);
    setup.invalidatePressExportSizes();
    setup.setSettingPath(settings::PathSetting::PressExport, QStringLiteral("/srv/presse"));
    press.show();
    EXPECT_EQ(press.E_PresseExport->text(), QStringLiteral("/srv/presse"));
}

// A stored FTP target shows its password masked, as the gallery dialog does; an edit of the rest
// of the target keeps the stored password, and the password never reaches the screen or the log.
TEST_F(PressExport, AStoredFtpPasswordIsMaskedAndKeptWhenTheTargetIsEdited)
{
    const QString stored = QStringLiteral("ftp://anna:Ge@heim-42@127.0.0.1:1/presse");
    const QString masked = QStringLiteral("ftp://anna:***@127.0.0.1:1/presse");
    const QString edited = QStringLiteral("ftp://anna:***@127.0.0.1:1/presse/neu");
    const QString meant = QStringLiteral("ftp://anna:Ge@heim-42@127.0.0.1:1/presse/neu");

    // The shared press target and the per-user one.
    setup.setSettingPath(settings::PathSetting::PressExport, stored);
    press.show();
    EXPECT_EQ(press.E_PresseExport->text(), masked);
    EXPECT_EQ(press.TargetText(), stored);
    press.hide();

    setup.CB_PressExportUseLocalFolder->setChecked(true);
    setup.invalidatePressExportSizes();
    SetupWriteString(HKEY_CURRENT_USER, QStringLiteral("PressExport_Dir"), stored);
    press.show();
    EXPECT_EQ(press.E_PresseExport->text(), masked);
    press.E_PresseExport->setText(edited);
    EXPECT_EQ(press.TargetText(), meant);
    // Stored with the password it had, shown masked again.
    press.hide();
    EXPECT_EQ(SetupReadString(HKEY_CURRENT_USER, QStringLiteral("PressExport_Dir"), QString()),
        meant);
    press.show();
    EXPECT_EQ(press.E_PresseExport->text(), edited);
    setup.invalidatePressExportSizes();
    press.hide();
    press.show();
    EXPECT_EQ(press.E_PresseExport->text(), edited);

    // A password typed over the mask is taken as typed.
    press.E_PresseExport->setText(QStringLiteral("ftp://anna:neu7@127.0.0.1:1/presse"));
    EXPECT_EQ(press.TargetText(), QStringLiteral("ftp://anna:neu7@127.0.0.1:1/presse"));
    press.E_PresseExport->setText(edited);

    // An export to it (no server listens there) never logs the password.
    row(QStringLiteral("hafen.jpg"), fixtures::jpeg({ 100, 50 }));
    press.LoadHiRes(original(QStringLiteral("hafen.jpg")));
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage(QStringLiteral("Die FTP-Verbindung ist fehlgeschlagen"));
        press.B_Size_Original->click();
    }
    EXPECT_TRUE(press.isVisible());
    EXPECT_EQ(fx.countLogLines(QStringLiteral("heim-42")), 0);
}

// The masked password belongs to the user and host it was stored with: typed in front of another
// host or user it is not used; the export asks for the password, and a cancel sends nothing.
TEST_F(PressExport, AnotherHostOrUserInFrontOfTheMaskAsksForThePassword)
{
    SetupWriteString(HKEY_CURRENT_USER, QStringLiteral("PressExport_Dir"),
        QStringLiteral("ftp://anna:Ge@heim/42@127.0.0.1:1/presse"));
    setup.CB_PressExportUseLocalFolder->setChecked(true);
    row(QStringLiteral("hafen.jpg"), fixtures::jpeg({ 100, 50 }));
    press.show();
    EXPECT_EQ(press.E_PresseExport->text(), QStringLiteral("ftp://anna:***@127.0.0.1:1/presse"));
    press.LoadHiRes(original(QStringLiteral("hafen.jpg")));
    for (const char *edited :
        { "ftp://anna:***@127.0.0.2:1/presse", "ftp://bert:***@127.0.0.1:1/presse" }) {
        SCOPED_TRACE(edited);
        press.E_PresseExport->setText(QString::fromUtf8(edited));
        EXPECT_EQ(press.TargetText(),
            QString::fromUtf8(edited).replace(QStringLiteral("***"), QString()));
        ScriptedDialogs dialogs;
        dialogs.expectInput(QStringLiteral("Kennwort für den Benutzer"), std::nullopt);
        press.B_Size_Original->click();
        EXPECT_TRUE(press.isVisible());
    }
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M01 0142]")), 0);
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[E01 0027]")), 0);

    // A password given for the other host is used there (no server listens) and kept with it;
    // the stored one goes nowhere.
    press.E_PresseExport->setText(QStringLiteral("ftp://anna:***@127.0.0.2:1/presse"));
    {
        ScriptedDialogs dialogs;
        dialogs.expectInput(
            QStringLiteral("anna auf dem FTP-Server 127.0.0.2:1"), QStringLiteral("zw@i/2"));
        dialogs.expectMessage(QStringLiteral("Die FTP-Verbindung ist fehlgeschlagen"));
        press.B_Size_Original->click();
    }
    EXPECT_EQ(press.TargetText(), QStringLiteral("ftp://anna:zw@i/2@127.0.0.2:1/presse"));
    press.hide();
    EXPECT_EQ(SetupReadString(HKEY_CURRENT_USER, QStringLiteral("PressExport_Dir"), QString()),
        QStringLiteral("ftp://anna:zw@i/2@127.0.0.2:1/presse"));
    // Left with the mask in front of another host, the field is stored without a password.
    press.show();
    press.E_PresseExport->setText(QStringLiteral("ftp://bert:***@127.0.0.2:1/presse"));
    press.hide();
    EXPECT_EQ(SetupReadString(HKEY_CURRENT_USER, QStringLiteral("PressExport_Dir"), QString()),
        QStringLiteral("ftp://bert:@127.0.0.2:1/presse"));
    for (const char *secret : { "heim/42", "zw@i" })
        EXPECT_EQ(fx.countLogLines(QString::fromUtf8(secret)), 0) << secret;
}

// Every user of the catalogue reads its shared rows: the password of the shared press target
// lives in the user's own settings file (readable by him alone), the shared row keeps the
// target without it. A password an older version left in the shared row moves to the first user
// who reads it; the others then read the target without one and type their own, which stays
// with them.
TEST_F(PressExport, TheSharedFtpTargetsPasswordStaysInTheUsersOwnSettings)
{
    const QString name = QStringLiteral("E_ExportPresse");
    const auto shared = [&] {
        return GlobalSetupReadString(name, QStringLiteral("GLOBAL"), QStringLiteral("(keine)"));
    };
    const auto inCatalogue = [](const char *password) {
        return scalar(QStringLiteral("select count(*) from SETUPFIELDS where SF_VALUE containing '%1'")
                          .arg(QString::fromLatin1(password)))
            .toInt();
    };
    const QString ownFile = SetupIniMode()
        ? SetupIniFileName()
        : qEnvironmentVariable("PIXELHORST_USER_DIR") + QStringLiteral("/user.hive");
    const auto inOwnFile = [&](const char *password) {
        QFile file(ownFile);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains(password);
    };
    const auto ownFileIsPrivate = [&] {
        return (QFile::permissions(ownFile)
                   & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                       | QFileDevice::WriteOther))
            == 0;
    };

    // Saved by the settings window.
    setup.setSettingPath(
        settings::PathSetting::PressExport, QStringLiteral("ftp://anna:Ge@heim-42@127.0.0.1:1/presse"));
    setup.writesetup();
    EXPECT_EQ(shared(), QStringLiteral("ftp://anna:@127.0.0.1:1/presse"));
    EXPECT_EQ(inCatalogue("heim-42"), 0);
    EXPECT_TRUE(inOwnFile("Ge@heim-42"));
    EXPECT_TRUE(ownFileIsPrivate());
    setup.setSettingPath(settings::PathSetting::PressExport, QString());
    setup.ReadGlobalSettings();
    EXPECT_EQ(settings::settingPath(settings::PathSetting::PressExport),
        QStringLiteral("ftp://anna:Ge@heim-42@127.0.0.1:1/presse"));

    // Left in the shared row by an older version: moved to the user who reads it first.
    GlobalSetupWriteString(
        name, QStringLiteral("ftp://bert:Alt-99@127.0.0.1:1/presse"), QStringLiteral("GLOBAL"));
    setup.ReadGlobalSettings();
    EXPECT_EQ(settings::settingPath(settings::PathSetting::PressExport),
        QStringLiteral("ftp://bert:Alt-99@127.0.0.1:1/presse"));
    EXPECT_EQ(shared(), QStringLiteral("ftp://bert:@127.0.0.1:1/presse"));
    EXPECT_EQ(inCatalogue("Alt-99"), 0);
    EXPECT_TRUE(inOwnFile("Alt-99"));
    EXPECT_TRUE(ownFileIsPrivate());

    // Another user (nothing in his own settings) reads the target without a password, types
    // his own into the press export window, and it stays with him.
    SetupWriteString(HKEY_CURRENT_USER, OwnFTPTargetKey(name), QString());
    setup.ReadGlobalSettings();
    EXPECT_EQ(settings::settingPath(settings::PathSetting::PressExport),
        QStringLiteral("ftp://bert:@127.0.0.1:1/presse"));
    press.show();
    EXPECT_EQ(press.E_PresseExport->text(), QStringLiteral("ftp://bert:@127.0.0.1:1/presse"));
    press.E_PresseExport->setText(QStringLiteral("ftp://bert:Neu-7@127.0.0.1:1/presse"));
    press.hide();
    EXPECT_EQ(shared(), QStringLiteral("ftp://bert:@127.0.0.1:1/presse"));
    EXPECT_EQ(inCatalogue("Neu-7"), 0);
    EXPECT_TRUE(inOwnFile("Neu-7"));
    setup.ReadGlobalSettings();
    setup.invalidatePressExportSizes();
    press.show();
    EXPECT_EQ(press.E_PresseExport->text(), QStringLiteral("ftp://bert:***@127.0.0.1:1/presse"));
    EXPECT_EQ(press.TargetText(), QStringLiteral("ftp://bert:Neu-7@127.0.0.1:1/presse"));
    // The settings window's next save keeps the shared row free of it as well.
    setup.writesetup();
    EXPECT_EQ(shared(), QStringLiteral("ftp://bert:@127.0.0.1:1/presse"));
    EXPECT_EQ(inCatalogue("Neu-7"), 0);
    EXPECT_EQ(fx.countLogLines(QStringLiteral("Neu-7")), 0);
}

// A shared target's password holding "@" and "/" is kept whole in the user's own settings; no
// piece of it stays in the shared row, which keeps user, host and folder unchanged. Where the
// password reads like a host and a folder ("Ge@heim/42": host "heim"?), the user says which host
// he means when he saves.
TEST_F(PressExport, APasswordWithAtAndSlashIsKeptWholeInTheUsersOwnSettings)
{
    const QString name = QStringLiteral("E_ExportPresse");
    for (const char *password : { "Ge@heim/42", "a/b@c@d/e", "x@y/" }) {
        SCOPED_TRACE(password);
        const QString target = QStringLiteral("ftp://anna:%1@127.0.0.1:1/presse/neu")
                                   .arg(QString::fromUtf8(password));
        setup.setSettingPath(settings::PathSetting::PressExport, target);
        {
            ScriptedDialogs dialogs;
            if (FTPTargetReadings(target).size() > 1)
                dialogs.expectMessage(QStringLiteral("Nein: an den Server 127.0.0.1:1, Ordner "
                                                     "\u201Epresse/neu\u201C"),
                    dialogs::Answer::No);
            setup.writesetup();
        }
        EXPECT_EQ(GlobalSetupReadString(name, QStringLiteral("GLOBAL"), QString()),
            QStringLiteral("ftp://anna:@127.0.0.1:1/presse/neu"));
        EXPECT_EQ(SetupReadString(HKEY_CURRENT_USER, OwnFTPTargetKey(name), QString()), target);
        setup.setSettingPath(settings::PathSetting::PressExport, QString());
        setup.ReadGlobalSettings();
        EXPECT_EQ(settings::settingPath(settings::PathSetting::PressExport), target);
        setup.invalidatePressExportSizes();
        press.show();
        EXPECT_EQ(
            press.E_PresseExport->text(), QStringLiteral("ftp://anna:***@127.0.0.1:1/presse/neu"));
        EXPECT_EQ(press.TargetText(), target);
        press.hide();
    }
    EXPECT_EQ(
        scalar(QStringLiteral("select count(*) from SETUPFIELDS where SF_VALUE containing '@c@'"))
            .toInt(),
        0);

    // What an older version left: the password cut at its first "@", its tail in the shared
    // row, the whole target in the user's own settings. The user keeps his password. The row
    // reads as well as a host "heim" with a folder holding "@": which it is, the user says when
    // he next saves (asked once: an answer holds for the session), and then the tail leaves the
    // shared row.
    const QString whole = QStringLiteral("ftp://anna:Ge@heim/43@127.0.0.1:1/presse/neu");
    SetupWriteString(HKEY_CURRENT_USER, OwnFTPTargetKey(name), whole);
    GlobalSetupWriteString(
        name, QStringLiteral("ftp://anna:@heim/43@127.0.0.1:1/presse/neu"), QStringLiteral("GLOBAL"));
    setup.ReadGlobalSettings();
    EXPECT_EQ(settings::settingPath(settings::PathSetting::PressExport), whole);
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage(QStringLiteral("an den Server heim"), dialogs::Answer::No);
        setup.writesetup();
    }
    EXPECT_EQ(GlobalSetupReadString(name, QStringLiteral("GLOBAL"), QString()),
        QStringLiteral("ftp://anna:@127.0.0.1:1/presse/neu"));
    EXPECT_EQ(SetupReadString(HKEY_CURRENT_USER, OwnFTPTargetKey(name), QString()), whole);
    EXPECT_EQ(fx.countLogLines(QStringLiteral("heim/43")), 0);
}

TEST_F(PressExport, MarkerAndMappedElementsReadBackWithExiv2)
{
    const int schema = scalar(QStringLiteral("select min(XS_ID) from XML_SCHEMA")).toInt();
    ASSERT_GT(schema, 0);
    row(QStringLiteral("markt.jpg"), fixtures::jpeg({ 120, 80 }), 0, schema);
    DM->IBDS_CurrentXSD.close();
    DM->IBDS_CurrentXSD.open();
    ASSERT_FALSE(DM->IBDS_CurrentXSD.isEmpty());
    GlobalSetupWriteString(
        QStringLiteral("Titel"), QStringLiteral("Caption"), QStringLiteral("IPTC"));
    GlobalSetupWriteString(
        QStringLiteral("Ort"), QStringLiteral("Keywords"), QStringLiteral("IPTC"));
    GlobalSetupWriteString(
        QStringLiteral("Person"), QStringLiteral("Keywords"), QStringLiteral("IPTC"));
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(QStringLiteral(
        "<Bild><Titel>Markttag</Titel><Ort>Bremen</Ort><Leute><Person>Anna</Person></Leute>"
        "<Frei>nicht zugeordnet</Frei></Bild>")));
    F_Main->XMLInspector1->setDocument(doc);

    press.show();
    press.CB_Exportkennung->setCurrentIndex(1);
    press.LoadHiRes(original(QStringLiteral("markt.jpg")));
    press.B_Size_Original->click();
    ASSERT_EQ(exported(), QStringList({ "Hafen.jpg" }));
    const QString iptc = exivIptc(target + QStringLiteral("/Hafen.jpg"));
    EXPECT_TRUE(iptc.contains(
        QRegularExpression(QStringLiteral("Iptc.Application2.Contact +String +\\d+ +Intern"))))
        << iptc.toStdString();
    EXPECT_TRUE(iptc.contains(
        QRegularExpression(QStringLiteral("Iptc.Application2.Caption +String +\\d+ +Markttag"))))
        << iptc.toStdString();
    // Two elements on one dataset give one item, the texts joined by a blank.
    EXPECT_TRUE(iptc.contains(QRegularExpression(
        QStringLiteral("Iptc.Application2.Keywords +String +\\d+ +Bremen Anna\\n"))))
        << iptc.toStdString();
    EXPECT_EQ(iptc.count(QStringLiteral("Iptc.Application2.Keywords")), 1);
    EXPECT_FALSE(iptc.contains(QStringLiteral("nicht zugeordnet")));
}

TEST_F(PressExport, ThePicturesOwnIptcDataGoesAlongWhereTheMappingSetsNothing)
{
    const int schema = scalar(QStringLiteral("select min(XS_ID) from XML_SCHEMA")).toInt();
    ASSERT_GT(schema, 0);
    fixtures::JpegSpec spec { 120, 80 };
    spec.iptc = { fixtures::iptcUtf8Marker(), fixtures::iptc(25, QStringLiteral("Möwe"), true),
        fixtures::iptc(90, QStringLiteral("Köln"), true),
        fixtures::iptc(25, QStringLiteral("Meer"), true),
        fixtures::iptc(120, QStringLiteral("Am Hafen"), true) };
    row(QStringLiteral("hafen.jpg"), fixtures::jpeg(spec), 0, schema);
    DM->IBDS_CurrentXSD.close();
    DM->IBDS_CurrentXSD.open();
    GlobalSetupWriteString(QStringLiteral("Ort"), QStringLiteral("City"), QStringLiteral("IPTC"));
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(QStringLiteral("<Bild><Ort>Lübeck</Ort></Bild>")));
    F_Main->XMLInspector1->setDocument(doc);

    press.show();
    press.CB_Exportkennung->setCurrentIndex(0);
    press.LoadHiRes(original(QStringLiteral("hafen.jpg")));
    press.B_Size_Original->click();
    ASSERT_EQ(exported(), QStringList({ "Hafen.jpg" }));
    QFile copy(target + QStringLiteral("/Hafen.jpg"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    const imaging::Metadata md = imaging::readMetadata(copy.readAll());
    ASSERT_TRUE(md.iptcUtf8);
    QStringList datasets;
    for (const imaging::IptcEntry &e : md.iptc)
        if (e.record == 2 && e.dataset != 0) // the record version the library may add
            datasets << QStringLiteral("%1 %2").arg(e.dataset).arg(QString::fromUtf8(e.value));
    // Keywords and caption of the original stay, the mapped city replaces the original's, the
    // marker is added.
    EXPECT_EQ(datasets,
        QStringList({ "25 Möwe", "25 Meer", "120 Am Hafen", "90 Lübeck", "118 Agentur Nord" }));
}

TEST_F(PressExport, MainWindowActionWorksOnACopyOfTheOriginal)
{
    row(QStringLiteral("hafen.jpg"), fixtures::jpeg({ 150, 100 }));
    F_Main->DatasetMode = 1;
    const QString tempDir = F_Main->GetTempDirectory();
    const QStringList before = QDir(tempDir).entryList(QDir::Files);
    ScriptedDialogs dialogs;
    QString loaded;
    dialogs.expectModal(QStringLiteral("TF_PresseExport"), [&](QDialog *d) {
        auto *dlg = static_cast<TF_PresseExport *>(d);
        dlg->show();
        loaded = dlg->Edit1->text();
        EXPECT_EQ(QDir(tempDir).entryList(QDir::Files).size(), before.size() + 1);
        dlg->B_Size1->click();
        return dlg->result();
    });
    F_Main->A_ExportPressExecute();
    EXPECT_TRUE(dialogs.allAnswered());
    EXPECT_EQ(loaded, QStringLiteral("150"));
    EXPECT_EQ(exported(), QStringList({ "Hafen.jpg" }));
    EXPECT_EQ(QDir(tempDir).entryList(QDir::Files), before);
    EXPECT_TRUE(QFile::exists(original(QStringLiteral("hafen.jpg"))));
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M01 0133] Bild gefunden: für Presse Export: ")), 1);
}
