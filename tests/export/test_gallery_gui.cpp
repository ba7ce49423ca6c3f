// The gallery window on a real catalogue: export of the selected cards with and without a
// gallery name, function-key words toggled on the selection, deletion by the user's rights,
// printing, and the hand-over to the mail program.
#include "../database/dbhelpers.h"
#include "controls/thinttext.h"
#include "export/tf_addkeywords.h"
#include "export/tf_exportgalerie.h"
#include "export/tf_exportresample.h"
#include "export/tf_galeriegrid.h"
#include "importer/tghostscript.h"
#include "mainwindow/tf_main.h"
#include "settings/setupstore.h"
#include "settings/tf_setup.h"
#include "support/cataloguefixture.h"
#include "support/picturefixtures.h"
#include "support/recordingmail.h"
#include "support/scripteddialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class Gallery : public ::testing::Test
{
protected:
    Gallery()
    {
        fx.connect();
        archive = tmp.filePath(QStringLiteral("Archiv"));
        target = tmp.filePath(QStringLiteral("Ziel"));
        setup.setSettingPath(settings::PathSetting::ArchiveRoot, archive);
        setup.setSettingPath(settings::PathSetting::Restore, QString());
        setup.CB_DontMove->setChecked(false);
        exec(QStringLiteral("insert into DIRECTORIES (DIR_ID, DIR_DIRECTORY, DIR_ERASED) values "
                            "(501, 'bilder_1', 'N')"));
        DM->IBDS_Dirs.close();
    }
    ~Gallery() override { gallery.hide(); }

    int row(const QString &name, const QString &keywords = QString())
    {
        fixtures::writeFile(archive + QStringLiteral("/bilder_1/") + name, fixtures::jpeg({ 32, 24 }));
        const int id = scalar(QStringLiteral("select gen_id(B_ID_GEN, 1) from RDB$DATABASE")).toInt();
        exec(QStringLiteral("insert into BILDER (B_ID, B_FILENAME, B_FILEPATH, B_DIR_ID, "
                            "B_PICTURENAME, B_KEYWORDS, B_PICTUREDATE) values (%1, '%2', '', 501, "
                            "'%2', %3, '2020-01-01 10:00:00')")
                 .arg(id)
                 .arg(name, keywords.isNull() ? QStringLiteral("null") : u'\'' + keywords + u'\''));
        DM->T_Bild.commitRetaining();
        ids << id;
        return id;
    }

    // All pictures in the gallery, as the browsing mode "all pictures" shows them.
    void showGallery()
    {
        showAllPictures();
        gallery.show();
    }

    QString keywords(int id)
    {
        return scalar(QStringLiteral("select B_KEYWORDS from BILDER where B_ID = %1").arg(id)).toString();
    }

    CatalogueFixture fx;
    TF_Setup setup;
    TF_ExportGalerie exportDialog;
    TF_AddKeywords addKeywords;
    TF_GalerieGrid gallery;
    QTemporaryDir tmp;
    QString archive, target;
    QList<int> ids;
};

std::function<int(QDialog *)> exportSettings(const QString &folder, const QString &name, int w, int h)
{
    return [=](QDialog *d) {
        auto *dlg = static_cast<TF_ExportGalerie *>(d);
        EXPECT_EQ(dlg->P_FileInfo->isVisibleTo(dlg), !folder.isEmpty());
        dlg->DE_Zieldirectory->setText(folder);
        dlg->E_Galeriename->setText(name);
        dlg->SetSize(w, h);
        return int(QDialog::Accepted);
    };
}

// Both copy dialogs: a 0 x 0 size sends the original unchanged, so "Verschlüsseln" is switched
// off there and a ticked box does not count; any size brings it back.
TEST(CopyDialogs, NoEncryptionForAnUnchangedOriginal)
{
    TF_ExportResample resample;
    TF_ExportGalerie galerie;
    struct Dialog
    {
        QLineEdit *width;
        QLineEdit *height;
        QCheckBox *encrypt;
        std::function<bool()> counts;
    };
    const Dialog dialogs[] = {
        { resample.E_NewWidth, resample.E_NewHeight, resample.CB_Encrypt,
            [&] {
                return resample.Encrypt();
            } },
        { galerie.E_NewWidth, galerie.E_NewHeight, galerie.CB_Encrypt,
            [&] {
                return galerie.JobFor(1).Crypt;
            } },
    };
    for (const Dialog &d : dialogs) {
        d.encrypt->setChecked(true);
        d.width->setText(QStringLiteral("0"));
        d.height->setText(QStringLiteral("0"));
        EXPECT_FALSE(d.encrypt->isEnabled());
        EXPECT_FALSE(d.counts());
        d.width->setText(QStringLiteral("640"));
        EXPECT_TRUE(d.encrypt->isEnabled());
        EXPECT_TRUE(d.counts());
    }
}

} // namespace

TEST_F(Gallery, ExportWithAndWithoutGalleryName)
{
    const int a = row(QStringLiteral("A.JPG"));
    row(QStringLiteral("B.JPG"));
    const int c = row(QStringLiteral("C.JPG"));
    showGallery();
    gallery.SelectIds({ a, c });
    ASSERT_EQ(gallery.SelectedIds(), QList<int>({ a, c }));
    ScriptedDialogs dialogs;
    dialogs.expectModal(QStringLiteral("TF_ExportGalerie"),
        exportSettings(target, QStringLiteral("Sommer"), 0, 0));
    gallery.A_ExportGalerieExecute();
    EXPECT_EQ(QDir(target + QStringLiteral("/Sommer")).entryList(QDir::Files),
        QStringList({ "A.JPG", "C.JPG" }));
    EXPECT_EQ(exportDialog.L_Hinweis->text(), QStringLiteral("2 Bilder exportieren"));

    dialogs.expectModal(
        QStringLiteral("TF_ExportGalerie"), exportSettings(target, QString(), 16, 16));
    gallery.A_ExportGalerieExecute();
    EXPECT_EQ(QDir(target).entryList(QDir::Files), QStringList({ "A.jpg", "C.jpg" }));
}

TEST_F(Gallery, AnFtpTargetIsShownWithoutItsPasswordAndKeptInAnOwnerOnlyFile)
{
    ASSERT_TRUE(F_Main->noregistry); // the settings file of a home without hives
    const QString stored = QStringLiteral("ftp://anna:Geh3im@example.org/galerie");
    exportDialog.DE_Zieldirectory->setText(stored);
    exportDialog.E_Galeriename->clear();
    exportDialog.FormHide();
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther;
    EXPECT_EQ(QFile::permissions(SetupIniFileName()) & others, QFileDevice::Permissions());

    exportDialog.FormShow();
    EXPECT_EQ(exportDialog.DE_Zieldirectory->text(), QStringLiteral("ftp://anna:***@example.org/galerie"));
    EXPECT_EQ(exportDialog.TargetFolder(), stored + QLatin1Char('/'));
    // Another server folder typed over the shown target keeps the password; a new password
    // typed in is taken as it is.
    exportDialog.DE_Zieldirectory->setText(QStringLiteral("ftp://anna:***@example.org/neu"));
    EXPECT_EQ(exportDialog.TargetFolder(), QStringLiteral("ftp://anna:Geh3im@example.org/neu/"));
    exportDialog.DE_Zieldirectory->setText(QStringLiteral("ftp://anna:Neu1@example.org/neu"));
    EXPECT_EQ(exportDialog.TargetFolder(), QStringLiteral("ftp://anna:Neu1@example.org/neu/"));
}

// The masked password stands for the stored one only on its user's host: with another host or
// user in front of it the dialog asks for the password before it closes; a cancel keeps it open.
TEST_F(Gallery, AnotherHostInFrontOfTheMaskedPasswordAsksForIt)
{
    const QString stored = QStringLiteral("ftp://anna:Ge@heim/42@example.org/galerie");
    exportDialog.Prepare(QStringLiteral("1 Bilder exportieren"), QStringLiteral("Speichern"), true);
    exportDialog.DE_Zieldirectory->setText(stored);
    exportDialog.E_Galeriename->clear();
    exportDialog.FormHide();
    exportDialog.show();
    EXPECT_EQ(exportDialog.DE_Zieldirectory->text(), QStringLiteral("ftp://anna:***@example.org/galerie"));
    exportDialog.DE_Zieldirectory->setText(QStringLiteral("ftp://anna:***@example.net/galerie"));
    {
        ScriptedDialogs dialogs;
        dialogs.expectInput(QStringLiteral("anna auf dem FTP-Server example.net"), std::nullopt);
        exportDialog.accept();
        EXPECT_TRUE(exportDialog.isVisible());
    }
    {
        ScriptedDialogs dialogs;
        dialogs.expectInput(QStringLiteral("Kennwort"), QStringLiteral("Neu@2/x"));
        exportDialog.accept();
        EXPECT_FALSE(exportDialog.isVisible());
    }
    EXPECT_EQ(exportDialog.TargetFolder(), QStringLiteral("ftp://anna:Neu@2/x@example.net/galerie/"));
    // The same host and user keep the stored password without asking.
    exportDialog.show();
    exportDialog.DE_Zieldirectory->setText(QStringLiteral("ftp://anna:***@example.net/anders"));
    ScriptedDialogs none;
    exportDialog.accept();
    EXPECT_EQ(exportDialog.TargetFolder(), QStringLiteral("ftp://anna:Neu@2/x@example.net/anders/"));
}

// The dialogs opened on the selection name its number: "1 Bild", "2 Bilder".
TEST_F(Gallery, TheDialogsCountTheSelectedPictures)
{
    const int a = row(QStringLiteral("A.JPG"));
    const int b = row(QStringLiteral("B.JPG"));
    showGallery();
    const auto cancel = [](QDialog *) { return int(QDialog::Rejected); };
    struct Case
    {
        QList<int> selected;
        const char *mail;
        const char *exported;
        const char *words;
    };
    const Case cases[] = {
        { { a }, "1 Bild per Mail versenden", "1 Bild exportieren", "1 Bild ändern" },
        { { a, b }, "2 Bilder per Mail versenden", "2 Bilder exportieren", "2 Bilder ändern" },
    };
    for (const Case &c : cases) {
        gallery.SelectIds(c.selected);
        ScriptedDialogs dialogs;
        dialogs.expectModal(QStringLiteral("TF_ExportGalerie"), cancel);
        gallery.A_MailToGalerieExecute();
        EXPECT_EQ(exportDialog.L_Hinweis->text(), QString::fromUtf8(c.mail));
        dialogs.expectModal(QStringLiteral("TF_ExportGalerie"), cancel);
        gallery.A_ExportGalerieExecute();
        EXPECT_EQ(exportDialog.L_Hinweis->text(), QString::fromUtf8(c.exported));
        dialogs.expectModal(QStringLiteral("TF_AddKeywords"), cancel);
        gallery.A_ChangeKeywordsExecute();
        EXPECT_EQ(addKeywords.L_Anzahl->text(), QString::fromUtf8(c.words));
    }
}

TEST_F(Gallery, TheHintSpeaksOfTheTaskAtHand)
{
    exportDialog.Prepare(QStringLiteral("2 Bilder exportieren"), QStringLiteral("Speichern"), true);
    EXPECT_TRUE(exportDialog.HintText1->HintText().contains(QStringLiteral("Zielordner")));
    EXPECT_FALSE(exportDialog.HintText1->HintText().contains(QStringLiteral("E-Mail")));
    exportDialog.Prepare(QStringLiteral("2 Bilder per Mail versenden"), QStringLiteral("Senden"), false);
    EXPECT_TRUE(exportDialog.HintText1->HintText().contains(QStringLiteral("E-Mail-Programm")));
}

TEST_F(Gallery, FunctionKeyTogglesWordsOnTheSelection)
{
    const int a = row(QStringLiteral("A.JPG"), QStringLiteral("Meer"));
    const int b = row(QStringLiteral("B.JPG"), QStringLiteral("Strand"));
    const int c = row(QStringLiteral("C.JPG"), QStringLiteral("Wald"));
    showGallery();
    gallery.SelectIds({ a, b });
    F_Main->E_F5->setText(QStringLiteral("Strand"));
    ScriptedDialogs dialogs;
    gallery.A_FKeyExecute(5);
    EXPECT_TRUE(keywords(a).contains(QStringLiteral("Strand")));
    EXPECT_FALSE(keywords(b).contains(QStringLiteral("Strand")));
    EXPECT_EQ(keywords(c), QStringLiteral("Wald"));
    gallery.A_FKeyExecute(5);
    EXPECT_FALSE(keywords(a).contains(QStringLiteral("Strand")));
    EXPECT_TRUE(keywords(a).contains(QStringLiteral("Meer")));
    EXPECT_TRUE(keywords(b).contains(QStringLiteral("Strand")));
}

TEST_F(Gallery, DeleteOnlyWhatTheUserMayErase)
{
    const int own1 = row(QStringLiteral("A.JPG"));
    const int foreign = row(QStringLiteral("B.JPG"));
    const int own2 = row(QStringLiteral("C.JPG"));
    exec(QStringLiteral("update BILDER set B_CREATEUSER = 'ANNA' where B_ID in (%1, %2)").arg(own1).arg(own2));
    DM->T_Bild.commitRetaining();
    showGallery();
    F_Main->User_Name = QStringLiteral("anna");
    F_Main->User_Allow_Erase = true;
    F_Main->User_Allow_EraseAll = false;
    gallery.SelectIds({ own1, foreign, own2 });
    // The originals stay: no question about them in this test.
    DM->Hooks.ThisPictureArchived = [] { return false; };
    ScriptedDialogs dialogs;
    dialogs.expectMessage(QStringLiteral("!Datenbank!"), dialogs::Answer::YesToAll);
    dialogs.expectMessage(QStringLiteral("1 Bild wurde nicht gelöscht"));
    gallery.A_LoeschenExecute();
    EXPECT_EQ(column(QStringLiteral("select B_ID from BILDER order by B_ID")),
        QStringList({ QString::number(foreign) }));
    EXPECT_TRUE(QFile::exists(archive + QStringLiteral("/bilder_1/A.JPG")));
}

// Mean difference of two pictures' grey values (0 to 255), both brought to one small size.
static double greyDifference(const QImage &a, const QImage &b)
{
    const QSize size(48, 62);
    const QImage x = a.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .convertToFormat(QImage::Format_Grayscale8);
    const QImage y = b.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                         .convertToFormat(QImage::Format_Grayscale8);
    double sum = 0;
    for (int row = 0; row < size.height(); ++row)
        for (int column = 0; column < size.width(); ++column)
            sum += std::abs(int(x.constScanLine(row)[column]) - int(y.constScanLine(row)[column]));
    return sum / (size.width() * size.height());
}

// Sixteen cards to an A4 page, each the card the gallery shows, scaled to the page: the captions
// keep their size on the card.
TEST_F(Gallery, PrintedGalleryHasOnePagePerSixteenCardsAsTheGalleryShowsThem)
{
    for (int i = 0; i < 17; ++i)
        row(QStringLiteral("P%1.JPG").arg(i), QStringLiteral("Hafen Kiel Sommer"));
    showGallery();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    const QString pdf = tmp.filePath(QStringLiteral("galerie.pdf"));
    printer.setOutputFileName(pdf);
    EXPECT_EQ(gallery.PrintGallery(&printer), 2);
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(f.readAll());
    EXPECT_EQ(text.count(QRegularExpression(QStringLiteral("/Type\\s*/Page[^s]"))), 2);

    const int dpi = 150;
    const QImage page = QImage::fromData(TGhostScript().FirstPageJpeg(pdf, dpi));
    ASSERT_FALSE(page.isNull());
    // The page's margins of 12.7 mm, a header of 6.35 mm, four cards to the printed width.
    const double perMm = dpi / 25.4;
    const double width = (210 - 2 * 12.7) * perMm / 4;
    const QRect first(QPointF(12.7 * perMm, (12.7 + 6.35) * perMm).toPoint(),
        QSizeF(width, width * 250 / 192).toSize());
    gallery.GridGalerie->clearSelection();
    gallery.GridGalerie->setCurrentIndex({});
    QCoreApplication::processEvents();
    const QImage shown = gallery.GridGalerie->viewport()
                             ->grab(gallery.GridGalerie->visualRect(
                                 gallery.GridGalerie->model()->index(0, 0)))
                             .toImage();
    EXPECT_LT(greyDifference(page.copy(first), shown), 8.0);
}

TEST_F(Gallery, MailHandsTheOriginalsToTheMailProgram)
{
    const int a = row(QStringLiteral("A.JPG"));
    const int b = row(QStringLiteral("B.JPG"));
    showGallery();
    gallery.SelectIds({ a, b });
    RecordingMailProgram mail(tmp.path());
    ScriptedDialogs dialogs;
    dialogs.expectModal(QStringLiteral("TF_ExportGalerie"), exportSettings(QString(), QString(), 0, 0));
    gallery.A_MailToGalerieExecute();
    const QStringList args = mail.arguments();
    const QStringList expected = { QStringLiteral("--utf8"), QStringLiteral("--attach"),
        archive + QStringLiteral("/bilder_1/A.JPG"), QStringLiteral("--attach"),
        archive + QStringLiteral("/bilder_1/B.JPG") };
    EXPECT_EQ(args, expected);
    for (const QString &file : args.filter(archive))
        EXPECT_TRUE(QFile::exists(file));

    mail.setExitCode(3);
    dialogs.expectModal(QStringLiteral("TF_ExportGalerie"), exportSettings(QString(), QString(), 0, 0));
    dialogs.expectMessage(QStringLiteral("Das E-Mail-Programm konnte nicht gestartet werden."));
    gallery.A_MailToGalerieExecute();
    EXPECT_EQ(fx.countLogLines(QStringLiteral("Mail-Übergabe fehlgeschlagen")), 1);
}
