// Picture operations that reach other programs and windows: printing, opening with another
// program, the full-size view from the main window, dragging the picture out and dropping an
// additional word on the keyword memo.
#include "picturerows.h"

#include "export/picturecrypt.h"
#include "export/tf_decrypt.h"
#include "keywords/tf_additionalwords.h"
#include "platform/paths/paths.h"
#include "support/recordingdesktop.h"
#include "support/scripteddialogs.h"
#include "viewer/tf_hires.h"

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QRegularExpression>
#include <QUrl>

#include <memory>

namespace {

// Each test gets a fresh full-size viewer window, made in the constructor before the test body
// runs.
class PictureOperationsGui : public PictureRows
{
protected:
    PictureOperationsGui() { viewer = std::make_unique<TF_HiRes>(); }

    // Counts "/Type /Page" entries in the raw file; the lookahead skips "/Pages" tree nodes.
    // Returns -1 when the file cannot be opened.
    static int pdfPages(const QString &pdf)
    {
        QFile f(pdf);
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![a-zA-Z])"));
        return int(QString::fromLatin1(f.readAll()).count(page));
    }

    std::unique_ptr<TF_HiRes> viewer;
};

TEST_F(PictureOperationsGui, PrintingByFileType)
{
    // The rows are sorted by their order: the three-page PDF, the text card, the video, then the
    // JPEG. Each next() below moves one step along this order.
    addRow(0, 2, QStringLiteral("drei.pdf"), fixtures::pdfWithPages(3));
    addRow(1, 1, QStringLiteral("karte.txt"), QByteArray("Gruß aus Rom\n"));
    addRow(2, 3, QStringLiteral("clip.mp4"), QByteArray("video"));
    addRow(3, 0, QStringLiteral("bild.jpg"), fixtures::jpeg());
    openAllPictures();
    const QString out = QDir(tmp.path()).filePath(QStringLiteral("druck.pdf"));

    {
        ScriptedDialogs dialogs;
        // The scripted print dialog sends the output to `out`, where its pages are counted.
        dialogs.expectPrint(out);
        F_Main->A_DruckenExecute();
    }
    EXPECT_EQ(pdfPages(out), 3) << "every page of the document";
    // Printing must leave no "druck-*" work folder behind in the program's temp folder.
    EXPECT_TRUE(QDir(paths::tempDir()).entryList({ QStringLiteral("druck-*") }, QDir::Dirs).isEmpty());

    pictures().next();
    // Removes the first output so that the next count reads only the text card's print.
    QFile::remove(out);
    {
        ScriptedDialogs dialogs;
        dialogs.expectPrint(out);
        F_Main->A_DruckenExecute();
    }
    EXPECT_EQ(pdfPages(out), 1) << "the text card's text";

    pictures().next();
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage(QStringLiteral("Videos können nicht gedruckt werden."));
        F_Main->A_DruckenExecute();
    }
    pictures().next();
    // A ScriptedDialogs with no expectations: any dialog here would be unexpected.
    ScriptedDialogs none; // a picture is not printed here: no dialog at all
    F_Main->A_DruckenExecute();
}

TEST_F(PictureOperationsGui, OpeningWithAConfiguredProgram)
{
    // The space in the name checks that the path reaches the program as one argument.
    addRow(0, 0, QStringLiteral("a b.jpg"), fixtures::jpeg());
    openAllPictures();
    const QString record = QDir(tmp.path()).filePath(QStringLiteral("args.txt"));
    const QString script = QDir(tmp.path()).filePath(QStringLiteral("aufnahme.sh"));
    // The script writes its argument count and then each argument on its own line into `record`.
    fixtures::writeFile(script,
        QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '%1'\n").arg(record).toUtf8());
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // Records the paths handed to the desktop's default program, and can refuse to start one.
    RecordingDesktop desktop;
    setup.CB_PicOpenDefault->setChecked(true);
    F_Main->A_OpenExecute();
    EXPECT_EQ(desktop.opened, QStringList { file(QStringLiteral("a b.jpg")) });

    setup.CB_PicOpenDefault->setChecked(false);
    setup.E_PicOpenWith->setText(script);
    F_Main->A_OpenExecute();
    // The script runs on its own, so the event loop is run until `record` has content, for at most
    // 10 seconds.
    ASSERT_TRUE(waitFor([&] { return QFileInfo(record).size() > 0; }, 10000));
    QFile f(record);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()),
        QStringLiteral("1\n") + file(QStringLiteral("a b.jpg")) + QStringLiteral("\n"))
        << "the path is the only argument";

    // A program that does not start: the question, then the associated program.
    desktop.refuseStart = true;
    // With the start refused, answering Ok must hand the path to the default program once.
    desktop.opened.clear();
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage(script + QStringLiteral(" kann nicht gestartet werden! Bild  mit "
                                                      "dem Default Programm öffnen?"),
            dialogs::Answer::Ok);
        F_Main->A_OpenExecute();
    }
    EXPECT_EQ(desktop.opened.size(), 1);
    // Three log lines, one for each call that opened the picture: the default, the script and the
    // fallback.
    EXPECT_EQ(fx.countLogLines(QStringLiteral("zur Bearbeitung geöffnet")), 3);
}

TEST_F(PictureOperationsGui, FullSizeViewFromTheMainWindow)
{
    addRow(0, 0, QStringLiteral("a.jpg"), fixtures::jpeg({ 64, 48 }));
    addRow(1, 1, QStringLiteral("karte.txt"), QByteArray("Text"));
    openAllPictures();
    F_Main->DatasetMode = 1;
    {
        ScriptedDialogs dialogs;
        // The modal viewer is checked while open. Its picture must be the original's full 64x48,
        // then it is closed as accepted.
        dialogs.expectModal(QStringLiteral("TF_HiRes"), [](QDialog *) {
            EXPECT_EQ(F_HiRes->IE_High->pictureSize(), QSize(64, 48));
            return QDialog::Accepted;
        });
        F_Main->A_HiResViewExecute();
    }
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M01 0064] Bild gefunden: anzeigen des HiRes: ")
                  + file(QStringLiteral("a.jpg"))),
        1);
    pictures().next();
    // A ScriptedDialogs with no expectations: the text card must open no dialog.
    ScriptedDialogs none; // a text card has no full-size view
    F_Main->A_HiResViewExecute();
}

TEST_F(PictureOperationsGui, DraggingThePictureOut)
{
    // The first point moves 9 on each axis and does not count. The next two move 10 along a single
    // axis and do. So a drag starts once either axis moves at least 10, not the summed or
    // straight-line distance.
    EXPECT_FALSE(DragDistanceReached(QPoint(10, 10), QPoint(19, 1)));
    EXPECT_TRUE(DragDistanceReached(QPoint(10, 10), QPoint(20, 10)));
    EXPECT_TRUE(DragDistanceReached(QPoint(10, 10), QPoint(10, 0)));

    const int id = addRow(0, 0, QStringLiteral("IMG_1.JPG"), fixtures::jpeg());
    // A name with a slash checks that the dragged file's name does not take it over as a path.
    exec(QStringLiteral("update BILDER set B_PICTURENAME = 'Rom/Forum' where B_ID = %1").arg(id));
    {
        db::Query q(&DM->DB_Bild, &DM->T_Bild);
        q.setSql(QStringLiteral("update BILDER set B_LORES = :L where B_ID = :ID"));
        // A stored 30x20 preview for the drag of the preview below.
        q.paramByName(QStringLiteral("L")).setBytes(fixtures::jpeg({ 30, 20 }));
        q.paramByName(QStringLiteral("ID")).setInteger(id);
        q.execQuery();
        DM->T_Bild.commitRetaining();
    }
    openAllPictures();

    // With false the drag carries the picture id and one URL to a copy of the original in the temp
    // folder.
    std::unique_ptr<QMimeData> first(F_Main->PictureDragMimeData(false));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->data(QString::fromLatin1(PictureIdMimeType)), QByteArray::number(id));
    const QList<QUrl> urls = first->urls();
    ASSERT_EQ(urls.size(), 1);
    const QString copy = urls.first().toLocalFile();
    EXPECT_TRUE(QFileInfo(copy).isFile()) << "made when the target takes it";
    EXPECT_FALSE(QFileInfo(copy).fileName().contains(QLatin1Char('/')));
    // The copy keeps the original's extension, capitals included.
    EXPECT_TRUE(QFileInfo(copy).fileName().endsWith(QStringLiteral(".JPG")));
    EXPECT_TRUE(copy.startsWith(paths::tempDir()));

    std::unique_ptr<QMimeData> second(F_Main->PictureDragMimeData(true));
    // With true the dragged file is the preview, named with a "Lo_" prefix.
    const QString preview = second->urls().value(0).toLocalFile();
    EXPECT_TRUE(QFileInfo(preview).fileName().startsWith(QStringLiteral("Lo_")));
    EXPECT_NE(QFileInfo(preview).path(), QFileInfo(copy).path()) << "a fresh folder per drag";
}

TEST_F(PictureOperationsGui, AdditionalWordDroppedOnTheKeywords)
{
    exec(QStringLiteral("insert into ADDITIONALWORDS (AW_ID, AW_WORD) values "
                        "(gen_id(AW_ID_GEN, 1), 'Pisa')"));
    const int id = addRow(0, 0, QStringLiteral("a.jpg"), fixtures::jpeg());
    openAllPictures();
    TF_AdditionalWords words;
    F_Main->User_Allow_AllKeyWords = true;
    words.show();
    // Makes "Pisa" the current word of the window, the word that a drag from L_Drag carries.
    ASSERT_TRUE(DM->IBQ_AddWords.locate(QStringLiteral("AW_WORD"), QStringLiteral("Pisa")));

    // Only the window's drag label is accepted: neither null nor the window itself.
    EXPECT_FALSE(F_Main->DBM_KeyWordDragOver(nullptr));
    EXPECT_FALSE(F_Main->DBM_KeyWordDragOver(&words));
    EXPECT_TRUE(F_Main->DBM_KeyWordDragOver(words.L_Drag));
    F_Main->DBM_KeyWordDragDrop(words.L_Drag);
    // After post() the row holds the dropped word in its keywords and is marked 'Y', no longer
    // new.
    pictures().post();
    EXPECT_TRUE(scalar(QStringLiteral("select B_KEYWORDS from BILDER where B_ID = %1").arg(id))
                    .toString()
                    .contains(QStringLiteral("Pisa")));
    EXPECT_EQ(scalar(QStringLiteral("select B_REGISTERED from BILDER where B_ID = %1").arg(id))
                  .toString(),
        QStringLiteral("Y"));
}

TEST_F(PictureOperationsGui, ExportAndDecryptionFromTheViewerAndTheVersions)
{
    picturecrypt::Pixels pixels;
    pixels.width = 40;
    pixels.height = 30;
    pixels.bands = 3;
    // A flat 40x30 picture with 3 bands; its size is checked again after decryption.
    pixels.data = QByteArray(40 * 30 * 3, char(200));
    QString error;
    const std::optional<QByteArray> encrypted
        = picturecrypt::EncryptToPngBytes(pixels, QStringLiteral("Kennwort"), &error);
    ASSERT_TRUE(encrypted.has_value()) << error.toStdString();
    const int id = addRow(0, 0, QStringLiteral("geheim.png"), *encrypted);
    const QByteArray versionBytes = fixtures::jpeg({ 32, 24 });
    const int version = addRow(1, 0, QStringLiteral("fassung.jpg"), versionBytes);
    // Makes the JPEG row a version of the encrypted PNG row.
    exec(QStringLiteral("update BILDER set B_PARENT_ID = %1 where B_ID = %2").arg(id).arg(version));
    DM->T_Bild.commitRetaining();
    openAllPictures();
    ASSERT_TRUE(pictures().locate(QStringLiteral("B_ID"), id));
    TF_Decrypt decrypt;
    // Both viewer actions must be enabled for the encrypted row before they are triggered.
    ASSERT_TRUE(viewer->A_HiResExport->isEnabled());
    ASSERT_TRUE(viewer->A_HiDecrypt->isEnabled());

    // "HiRes exportieren" of the viewer copies the original unchanged.
    const QString copy = QDir(tmp.path()).filePath(QStringLiteral("kopie.png"));
    {
        ScriptedDialogs dialogs;
        dialogs.expectSaveFile(copy);
        viewer->A_HiResExport->trigger();
    }
    QFile exported(copy);
    ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
    // The export must match the encrypted bytes exactly, without decoding them.
    EXPECT_EQ(exported.readAll(), *encrypted);

    // "Export" of the versions panel copies the selected version's original.
    db::Dataset &versions = DM->IBDS_AssortedPic;
    if (!versions.active())
        versions.open();
    ASSERT_TRUE(versions.locate(QStringLiteral("B_ID"), version));
    // The versions panel's export action is found in its menu by object name.
    auto *exportVersion = F_Main->PM_Assorted->findChild<QAction *>(QStringLiteral("A_AssortedExport"));
    ASSERT_NE(exportVersion, nullptr);
    ASSERT_TRUE(exportVersion->isEnabled());
    const QString versionCopy = QDir(tmp.path()).filePath(QStringLiteral("fassung_kopie.jpg"));
    {
        ScriptedDialogs dialogs;
        dialogs.expectSaveFile(versionCopy);
        exportVersion->trigger();
    }
    QFile versionFile(versionCopy);
    ASSERT_TRUE(versionFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(versionFile.readAll(), versionBytes);
    // Closes the versions list, and the main row is chosen again before decrypting.
    versions.close();

    // "Entschlüsseln" writes the JPEG beside the encrypted file and shows it.
    ASSERT_TRUE(pictures().locate(QStringLiteral("B_ID"), id));
    {
        ScriptedDialogs dialogs;
        dialogs.expectModal(QStringLiteral("TF_Decrypt"), [](QDialog *dialog) {
            auto *dlg = static_cast<TF_Decrypt *>(dialog);
            dlg->Edit1->setText(QStringLiteral("Kennwort"));
            // Types the password used to encrypt, and accepts the dialog only when the decryption
            // succeeds.
            return dlg->B_DecryptClick() ? int(QDialog::Accepted) : int(QDialog::Rejected);
        });
        viewer->A_HiDecrypt->trigger();
    }
    // The encrypted file stays and geheim.jpg is written beside it. The row's file name then
    // points at the JPEG, which the viewer shows at 40x30.
    EXPECT_TRUE(QFileInfo(file(QStringLiteral("geheim.png"))).isFile());
    const imaging::Image back = imaging::loadFile(file(QStringLiteral("geheim.jpg")));
    EXPECT_EQ(QSize(back.width(), back.height()), QSize(40, 30));
    EXPECT_EQ(scalar(QStringLiteral("select B_FILENAME from BILDER where B_ID = %1").arg(id)).toString(),
        QStringLiteral("geheim.jpg"));
    EXPECT_EQ(viewer->IE_High->pictureSize(), QSize(40, 30));
}

} // namespace
