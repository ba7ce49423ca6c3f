// The full-size viewer on a catalogue with real files: rows it passes over, the slide show, the
// turns it writes, EXIF orientation, PDF pages, full screen, region export, clipboard, video and
// files it cannot show.
#include "picturerows.h"

#include "../export/exportjob.h"
#include "export/tf_presseexport.h"
#include "platform/imaging/imaging.h"
#include "support/recordingmail.h"

#include "metadata/tf_exifinfo.h"
#include "metadata/tf_iptcinfo.h"
#include "platform/paths/paths.h"
#include "support/scripteddialogs.h"
#include "viewer/tf_hires.h"
#include "viewer/timageview.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>

#include <memory>

namespace {

// Adds a TF_HiRes to the catalogue rows of PictureRows. Each test gets its own viewer, which is
// destroyed with the fixture.
class Viewer : public PictureRows
{
protected:
    Viewer()
    {
        viewer = std::make_unique<TF_HiRes>();
        // A fixed size keeps the fitted display below the size of the larger test pictures, which
        // RegionExportAndClipboardUseTheFullPicture relies on.
        viewer->resize(480, 360);
    }

    // The viewer shown without modality, as the versions panel shows it.
    void showOn(const QString &fileName)
    {
        // Showing resets LastPicture and NewRotation (see ShowAndHideResetTheViewerState), so the
        // file is loaded after show(), not before.
        viewer->show();
        viewer->LoadHiRes(fileName);
    }

    // One step of the viewer's navigation and the queued move of a skipped row.
    void step(QAction *TF_HiRes::*action)
    {
        (viewer.get()->*action)->trigger();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // Status panel 1 holds the turn as "Rotation : N°".
    QString rotationText() const { return viewer->StatusPanel(1)->text(); }

    std::unique_ptr<TF_HiRes> viewer;
};

// Three lookups are logged because the cursor lands on a picture three times (p2, p2, p1). The two
// arrivals on cards log none.
TEST_F(Viewer, TextCardsArePassedOverInTheDirectionOfTheStep)
{
    const int card0 = addRow(0, 1, QStringLiteral("a.txt"));
    const int p1 = addRow(1, 0, QStringLiteral("p1.jpg"), fixtures::jpeg());
    addTextCards(2, 3000);
    const int p2 = addRow(5000, 0, QStringLiteral("p2.jpg"), fixtures::jpeg());
    const int cardEnd = addRow(5001, 1, QStringLiteral("z.txt"));
    openAllPictures();
    pictures().locate(QStringLiteral("B_ID"), p1);
    showOn(file(QStringLiteral("p1.jpg")));

    // One step crosses all 3,000 cards, so passing over them must not need one event round per
    // card.
    step(&TF_HiRes::DataSetNext1); // 3,000 text cards forward
    EXPECT_EQ(currentId(), p2);
    EXPECT_EQ(viewer->LastPicture, p2);
    // With no picture ahead, the cursor still moves and ends on the card rather than staying on
    // p2.
    step(&TF_HiRes::DataSetNext1); // the last row is a card: the cursor stays on it
    EXPECT_EQ(currentId(), cardEnd);
    step(&TF_HiRes::DataSetPrior1);
    EXPECT_EQ(currentId(), p2);
    step(&TF_HiRes::DataSetPrior1); // and back over them
    EXPECT_EQ(currentId(), p1);
    step(&TF_HiRes::DataSetPrior1); // the first row is a card: it stays
    EXPECT_EQ(currentId(), card0);
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M01 0057]")), 3) << "pictures only: no lookup for cards";
}

// The timer ticks are called directly rather than waited for, so the 4000 ms interval costs no
// test time.
TEST_F(Viewer, SlideShowWrapsAndKeepsRunningInFullScreen)
{
    const int a = addRow(0, 0, QStringLiteral("a.jpg"), fixtures::jpeg());
    const int b = addRow(1, 0, QStringLiteral("b.jpg"), fixtures::jpeg());
    openAllPictures();
    showOn(file(QStringLiteral("a.jpg")));
    viewer->A_DiaShow->trigger();
    ASSERT_TRUE(viewer->DiaShowStarted);
    EXPECT_TRUE(viewer->Timer1->isActive());
    EXPECT_EQ(viewer->Timer1->interval(), 4000);
    // Zooming is switched off for as long as the show runs. The end of this test checks that it
    // comes back.
    EXPECT_FALSE(viewer->A_AnsZoom->isEnabled());

    viewer->Timer1Timer();
    EXPECT_EQ(currentId(), b);
    // With two rows, the second tick has no next row and goes back to the first.
    viewer->Timer1Timer();
    EXPECT_EQ(currentId(), a) << "wraps to the first row";

    // Full screen hides the toolbar but leaves the timer running, and leaving full screen brings
    // both back as they were.
    viewer->A_Fullscreen->trigger();
    EXPECT_TRUE(viewer->IsFullScreen());
    EXPECT_TRUE(viewer->Timer1->isActive());
    EXPECT_FALSE(viewer->ToolBar1->isVisible());
    viewer->A_Fullscreen->trigger();
    EXPECT_FALSE(viewer->IsFullScreen());
    EXPECT_TRUE(viewer->Timer1->isActive());
    EXPECT_TRUE(viewer->ToolBar1->isVisible());
    EXPECT_TRUE(viewer->isVisible()) << "Enter and Esc never close the viewer";

    viewer->A_DiaShow->trigger();
    EXPECT_FALSE(viewer->Timer1->isActive());
    EXPECT_TRUE(viewer->A_AnsZoom->isEnabled());
}

// A single picture row is refused with a message and one logged warning, and the show never counts
// as started.
TEST_F(Viewer, NoSlideShowWithFewerThanTwoPictures)
{
    addRow(0, 0, QStringLiteral("a.jpg"), fixtures::jpeg());
    openAllPictures();
    showOn(file(QStringLiteral("a.jpg")));
    ScriptedDialogs dialogs;
    dialogs.expectMessage(QStringLiteral("Keine Diashow mit weniger als 2 Bildern"));
    viewer->A_DiaShow->trigger();
    EXPECT_FALSE(viewer->DiaShowStarted);
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[W03 0001]")), 1);
}

// The row is stored already turned by 90°, yet it is shown at its file size with "0°". A turn
// therefore starts from what is shown: AddRotation(0, 90) writes 90, not 90 + 90.
TEST_F(Viewer, TurnsStartFromTheShownPictureAndWriteTheCatalogue)
{
    const int id = addRow(0, 0, QStringLiteral("a.jpg"), fixtures::jpeg({ 64, 48 }), 90);
    openAllPictures();
    showOn(file(QStringLiteral("a.jpg")));
    EXPECT_EQ(viewer->IE_High->pictureSize(), QSize(64, 48)) << "B_ROTATION is not applied";
    EXPECT_EQ(rotationText(), QStringLiteral("Rotation : 0°"));

    viewer->A_DrehenLinks->trigger();
    EXPECT_EQ(stored("B_ROTATION", id), 90) << "one left turn writes 90, not 180";
    // The displayed picture follows the turn at once: 64 x 48 becomes 48 x 64.
    EXPECT_EQ(viewer->IE_High->pictureSize(), QSize(48, 64));
    // The preview is made for the turn in the same step: the windows show it at once, and
    // nothing waits for the picture to be left.
    const QImage preview = QImage::fromData(
        scalar(QStringLiteral("select B_LORES from BILDER where B_ID = %1").arg(id)).toByteArray());
    EXPECT_GT(preview.height(), preview.width());
    // NewRotation stays false because the preview was already written with the turn, so nothing is
    // left pending.
    EXPECT_FALSE(viewer->NewRotation);
    for (int i = 0; i < 3; ++i)
        viewer->A_DrehenLinks->trigger();
    // The turns so far give 90, 180, 270 and then 0, and a right turn from 0 gives 270.
    EXPECT_EQ(stored("B_ROTATION", id), 0) << "four left turns";
    viewer->A_DrehenRechts->trigger();
    EXPECT_EQ(stored("B_ROTATION", id), 270);
    EXPECT_EQ(rotationText(), QStringLiteral("Rotation : 270°"));
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M03 0010] Bild manuell 270° gedreht")), 1);
}

// An 80 x 40 file with orientation 6 is shown as 40 x 80 at 270°, with its top-left mark moved to
// the top-right. Orientation 3 turns it half round, with the mark at the bottom-right. Orientation
// 2 only mirrors it: it stays 0° and 80 x 40, and the mark moves to the top-right.
TEST_F(Viewer, ExifOrientationTurnsThePictureUpright)
{
    // Turned, turned half round, mirrored: the stored top-left mark is shown where that corner
    // belongs (0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left).
    const struct
    {
        int orientation;
        QSize size;
        const char *rotation;
        int markAt;
    } cases[] = {
        { 6, QSize(40, 80), "Rotation : 270°", 1 },
        { 3, QSize(80, 40), "Rotation : 180°", 2 },
        { 2, QSize(80, 40), "Rotation : 0°", 1 },
    };
    // All rows are added before openAllPictures, so the opened catalogue holds every case.
    for (const auto &c : cases) {
        fixtures::JpegSpec spec;
        spec.width = 80;
        spec.height = 40;
        spec.orientation = c.orientation;
        const QString name = QStringLiteral("o%1.jpg").arg(c.orientation);
        addRow(c.orientation, 0, name, fixtures::jpeg(spec));
    }
    openAllPictures();
    for (const auto &c : cases) {
        showOn(file(QStringLiteral("o%1.jpg").arg(c.orientation)));
        EXPECT_EQ(rotationText(), QString::fromUtf8(c.rotation)) << c.orientation;
        EXPECT_EQ(viewer->IE_High->pictureSize(), c.size) << c.orientation;
        EXPECT_EQ(fixtures::markedCorner(viewer->IE_High->shownImage()), c.markAt) << c.orientation;
    }

    // With automatic orientation off, the same orientation-6 file is shown as stored. It is loaded
    // directly because the viewer is already visible.
    viewer->EXIFAutoOrientation = false;
    viewer->LoadHiRes(file(QStringLiteral("o6.jpg")));
    EXPECT_EQ(rotationText(), QStringLiteral("Rotation : 0°"));
    EXPECT_EQ(viewer->IE_High->pictureSize(), QSize(80, 40));
}

// The pop-up menu's EXIF and IPTC items open the metadata windows over the viewer.
TEST_F(Viewer, ExifAndIptcWindowsShowTheFileOfThePicture)
{
    // The answers below read these two windows while each one is open as a modal dialog.
    TF_EXIFInfo exif;
    TF_IPTCInfo iptc;
    fixtures::JpegSpec spec;
    spec.dateTaken = QStringLiteral("2019:07:14 10:11:12");
    spec.iptc = { fixtures::iptc(5, QStringLiteral("Waldweg")) };
    addRow(0, 0, QStringLiteral("m.jpg"), fixtures::jpeg(spec));
    addRow(1, 0, QStringLiteral("p.png"), fixtures::png(40, 30));
    openAllPictures();
    showOn(file(QStringLiteral("m.jpg")));
    // A missing caption yields a placeholder instead of an empty list access, so a failure prints
    // a readable value.
    const auto valueOf = [](QTreeWidget *list, const QString &caption) {
        const QList<QTreeWidgetItem *> rows = list->findItems(caption, Qt::MatchExactly, 0);
        return rows.isEmpty() ? QStringLiteral("<keine Zeile>") : rows.first()->text(1);
    };

    ASSERT_TRUE(viewer->A_EXIF->isEnabled());
    ASSERT_TRUE(viewer->A_IPTC->isEnabled());
    {
        ScriptedDialogs dialogs;
        // Each answer returns 0 as the dialog result after checking the window's contents.
        dialogs.expectModal(QStringLiteral("F_EXIFInfo"), [&](QDialog *) {
            EXPECT_EQ(exif.BildDateiName, file(QStringLiteral("m.jpg")));
            EXPECT_EQ(valueOf(exif.ListView1, QStringLiteral("Original Datum / Zeit")),
                QStringLiteral("2019:07:14 10:11:12"));
            return 0;
        });
        dialogs.expectModal(QStringLiteral("F_IPTCInfo"), [&](QDialog *) {
            EXPECT_EQ(valueOf(iptc.ListView1, QStringLiteral("Objekt Name")),
                QStringLiteral("Waldweg"));
            return 0;
        });
        viewer->A_EXIF->trigger();
        viewer->A_IPTC->trigger();
        EXPECT_TRUE(dialogs.allAnswered());
    }
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M03 0005] EXIF Informationen lesen")), 1);
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M03 0006] IPTC Informationen lesen")), 1);

    // A format without such data gets the message instead of the window.
    step(&TF_HiRes::DataSetNext1);
    ScriptedDialogs dialogs;
    dialogs.expectMessage(
        QStringLiteral("Für dieses Bildformat sind keine IPTC-Informationen verfügbar"));
    viewer->A_IPTC->trigger();
    EXPECT_TRUE(dialogs.allAnswered());
}

// 595 / 72 × 300 = 2479.2 and 842 / 72 × 300 = 3508.3, so the page is expected within 2 pixels of
// those sizes.
TEST_F(Viewer, PdfRowShowsItsFirstPageAt300Dpi)
{
    addRow(0, 2, QStringLiteral("doc.pdf"), fixtures::onePagePdf());
    openAllPictures();
    showOn(file(QStringLiteral("doc.pdf")));
    // 595 x 842 points at 300 dpi.
    const QSize size = viewer->IE_High->pictureSize();
    EXPECT_NEAR(size.width(), 2479, 2);
    EXPECT_NEAR(size.height(), 3508, 2);
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M03 0017]")), 1);
    // No JPEG may be left in the temporary folder once the page is shown.
    const QStringList left = QDir(paths::tempDir()).entryList({ QStringLiteral("*.jpg") }, QDir::Files);
    EXPECT_TRUE(left.isEmpty()) << left.join(QLatin1Char(' ')).toStdString();
}

// The view shows the 1600 x 1200 picture scaled down, but the selection is given in picture
// pixels, so the exported part is exactly 500 x 300.
TEST_F(Viewer, RegionExportAndClipboardUseTheFullPicture)
{
    addRow(0, 0, QStringLiteral("big.jpg"), fixtures::jpeg({ 1600, 1200 }));
    openAllPictures();
    showOn(file(QStringLiteral("big.jpg")));
    ASSERT_LT(viewer->IE_High->shownImage().width(), 1600) << "first display at the view's size";
    // The region export stays disabled until a selection exists.
    EXPECT_FALSE(viewer->A_Ausschnitt->isEnabled());
    viewer->IE_High->setSelection(QRect(100, 200, 500, 300));
    EXPECT_TRUE(viewer->A_Ausschnitt->isEnabled());

    const QString target = QDir(tmp.path()).filePath(QStringLiteral("teil"));
    {
        ScriptedDialogs dialogs;
        // The save dialog is answered without an extension, and the part is then read from the
        // same name with ".jpg" appended.
        dialogs.expectSaveFile(target);
        viewer->A_Ausschnitt->trigger();
    }
    const imaging::Image part = imaging::loadFile(target + QStringLiteral(".jpg"));
    EXPECT_EQ(part.width(), 500);
    EXPECT_EQ(part.height(), 300);
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M03 0002]")), 1);

    viewer->A_HiToClipboard->trigger();
    // The clipboard gets the full 1600 x 1200 picture, not the scaled-down display.
    EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(1600, 1200));

    // Turned by the viewer, the copy is turned too.
    viewer->A_DrehenRechts->trigger();
    viewer->A_HiToClipboard->trigger();
    EXPECT_EQ(QApplication::clipboard()->image().size(), QSize(1200, 1600));
}

// At 100 % the full picture is decoded. waitFor is needed because that result arrives only after
// the call returns.
TEST_F(Viewer, ZoomAboveTheFittedSizeDecodesTheFullPicture)
{
    addRow(0, 0, QStringLiteral("big.jpg"), fixtures::jpeg({ 1600, 1200 }));
    openAllPictures();
    showOn(file(QStringLiteral("big.jpg")));
    viewer->A_AnsZoom->trigger();
    EXPECT_TRUE(viewer->P_Zoom->isVisibleTo(viewer.get()));
    viewer->CB_ZoomChange(QStringLiteral("100"));
    EXPECT_DOUBLE_EQ(viewer->IE_High->zoom(), 100.0);
    // The zoom box shows the value in the current locale's number format with two decimals.
    EXPECT_EQ(viewer->CB_Zoom->currentText(), QLocale().toString(100.0, 'f', 2));
    EXPECT_TRUE(waitFor([&] { return viewer->IE_High->hasFullResolution(); }));
    viewer->CB_ZoomChange(QStringLiteral("passend"));
    EXPECT_LT(viewer->IE_High->zoom(), 100.0);
    // "passend" fits once and does not keep the fit mode; only the zoom action turns fitting back
    // on.
    EXPECT_FALSE(viewer->IE_High->fit()) << "fits once";
    viewer->A_AnsZoom->trigger();
    EXPECT_TRUE(viewer->IE_High->fit());
}

// The broken file names itself in a message and logs one error, and the viewer keeps the 64 x 48
// picture shown before it.
TEST_F(Viewer, AFileThatCannotBeShownKeepsThePreviousPicture)
{
    addRow(0, 0, QStringLiteral("good.jpg"), fixtures::jpeg({ 64, 48 }));
    addRow(1, 0, QStringLiteral("broken.jpg"), QByteArray("no picture at all"));
    openAllPictures();
    showOn(file(QStringLiteral("good.jpg")));
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage(QStringLiteral("broken.jpg"));
        pictures().next();
    }
    EXPECT_EQ(viewer->IE_High->pictureSize(), QSize(64, 48));
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[E03 0001]")), 1);

    // In a slide show the note goes into the information line and the show goes on.
    pictures().first();
    // The tick moves from the first row to the broken one. In a show the note goes into the
    // information line and the timer keeps running.
    viewer->A_DiaShow->trigger();
    viewer->Timer1Timer();
    EXPECT_TRUE(viewer->L_Bildinfo->text().contains(QStringLiteral("broken.jpg")));
    EXPECT_TRUE(viewer->Timer1->isActive());
}

// The one-second clip stops the timer while it plays, and its end starts the timer again. Hiding
// the viewer disconnects the video.
TEST_F(Viewer, AVideoHoldsTheSlideShowUntilItsEnd)
{
    const QString video = file(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(fixtures::makeVideo(video, 1.0));
    addRow(0, 0, QStringLiteral("a.jpg"), fixtures::jpeg());
    addRow(1, 3, QStringLiteral("clip.mp4"));
    openAllPictures();
    showOn(file(QStringLiteral("a.jpg")));
    viewer->A_DiaShow->trigger();
    viewer->Timer1Timer(); // to the video
    EXPECT_TRUE(viewer->VideoConnected());
    EXPECT_FALSE(viewer->Timer1->isActive()) << "the video holds the show";
    EXPECT_TRUE(viewer->P_Videoplayer->isVisibleTo(viewer.get()));
    EXPECT_TRUE(waitFor([&] { return !viewer->IE_High->isEmpty(); })) << "frames are shown";
    EXPECT_TRUE(waitFor([&] { return viewer->Timer1->isActive(); })) << "its end restarts it";
    viewer->hide();
    EXPECT_FALSE(viewer->VideoConnected());
}

// One meaning of a stored turn: whatever the EXIF orientation and however the picture was turned
// in the viewer, the preview made afterwards shows it as the viewer did, and every export path
// (list export and resampled copies, mail, press export) stands its copy the same way. The
// marked corner and the copy's aspect together tell each of the eight orientations apart.
TEST_F(Viewer, TurnsInTheViewerReachThePreviewAndEveryExportAlike)
{
    // The mail program and the press export dialog record what they are given, and both folders
    // lie under the test's temporary directory.
    RecordingMailProgram mail(tmp.path());
    TF_PresseExport press;
    const QString folder = QDir(tmp.path()).filePath(QStringLiteral("Export"));
    const QString pressFolder = QDir(tmp.path()).filePath(QStringLiteral("Presse"));
    QDir().mkpath(pressFolder);
    setup.setSettingPath(settings::PathSetting::PressExport, pressFolder);
    setup.CB_ManuellesDrehen->setChecked(true);

    struct Turns
    {
        const char *name;
        QList<QAction * TF_HiRes::*> actions;
    };
    // Three turn sequences over eight orientations give 24 rows. Each row is stored with the turn
    // that stands it upright, as the import stores it.
    const Turns turns[] = {
        { "links", { &TF_HiRes::A_DrehenLinks } },
        { "rechts", { &TF_HiRes::A_DrehenRechts } },
        { "zweimal", { &TF_HiRes::A_DrehenLinks, &TF_HiRes::A_DrehenLinks } },
    };
    struct Case
    {
        int orientation;
        const Turns *turns;
        int id = 0;
        int shownCorner = -1;
        bool shownTall = false;
    };
    QList<Case> cases;
    for (int orientation = 1; orientation <= 8; ++orientation) {
        for (const Turns &t : turns) {
            // The case points into turns, which lives until the test ends.
            Case c { orientation, &t };
            fixtures::JpegSpec spec;
            spec.width = 120;
            spec.height = 80;
            spec.orientation = orientation;
            // Stored as the import stores it: the turn that stands the original upright.
            c.id = addRow(int(cases.size()), 0,
                QStringLiteral("o%1_%2.jpg").arg(orientation).arg(QLatin1String(t.name)),
                fixtures::jpeg(spec), imaging::orientationTurn(orientation));
            cases << c;
        }
    }
    openAllPictures();
    viewer->show();
    for (Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("EXIF %1, %2")
                         .arg(c.orientation)
                         .arg(QLatin1String(c.turns->name))
                         .toStdString());
        // The move loads the viewer and, leaving the row before, stores that row's new preview.
        ASSERT_TRUE(pictures().locate(QStringLiteral("B_ID"), c.id));
        // LastPicture confirms that the viewer followed the cursor to this row before it is
        // turned.
        ASSERT_EQ(viewer->LastPicture, c.id);
        for (QAction *TF_HiRes::*action : c.turns->actions)
            (viewer.get()->*action)->trigger();
        const QImage shown = viewer->IE_High->shownImage();
        // The mark's corner and whether the picture is taller than wide are recorded as the
        // reference for the preview and for every copy.
        c.shownCorner = fixtures::markedCorner(shown);
        c.shownTall = shown.height() > shown.width();
    }
    // Moving away from the last case stores its preview, as each earlier move did for the row
    // before it.
    pictures().first(); // stores the last row's preview
    viewer->hide();

    QList<TBildExportItem> jobs;
    // Each job asks for a 60 x 60 copy; the orientation check relies only on the corner and the
    // aspect.
    for (const Case &c : cases)
        jobs << ExportJob(c.id, 60, 60);
    // One scripted-dialog object serves the whole loop. Each case queues one answer for the press
    // export dialog.
    ScriptedDialogs dialogs;
    const TF_Main::ExportOutcome listed = F_Main->ExportPictures(folder + QLatin1Char('/'), jobs);
    ASSERT_EQ(listed.Exported, int(cases.size()));
    const TF_Main::ExportOutcome mailed = F_Main->MailPictures(jobs);
    ASSERT_EQ(mailed.Files.size(), cases.size());

    for (int i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(QStringLiteral("EXIF %1, %2")
                         .arg(c.orientation)
                         .arg(QLatin1String(c.turns->name))
                         .toStdString());
        const QImage preview = QImage::fromData(
            scalar(QStringLiteral("select B_LORES from BILDER where B_ID = %1").arg(c.id))
                .toByteArray());
        ASSERT_FALSE(preview.isNull());
        const int corner = fixtures::markedCorner(preview);
        const bool tall = preview.height() > preview.width();
        // The corner must be one that was actually found before it is compared with what the
        // viewer showed.
        ASSERT_GE(corner, 0);
        EXPECT_EQ(corner, c.shownCorner) << "the preview shows what the viewer showed";
        EXPECT_EQ(tall, c.shownTall);

        ASSERT_TRUE(pictures().locate(QStringLiteral("B_ID"), c.id));
        // The answer shows the dialog, chooses the original size and returns the dialog's result
        // as its own.
        dialogs.expectModal(QStringLiteral("TF_PresseExport"), [](QDialog *shown) {
            auto *dialog = static_cast<TF_PresseExport *>(shown);
            dialog->show();
            dialog->B_Size_Original->click();
            return dialog->result();
        });
        F_Main->A_ExportPressExecute();
        // The expected press file is named after the case index i.
        const QString pressed = pressFolder + QStringLiteral("/Bild_%1.jpg").arg(i);

        // value(i) gives an empty name if a list is short, so the check then fails on loading
        // instead of indexing past the end.
        const QString copies[] = { listed.Files.value(i), mailed.Files.value(i), pressed };
        for (const QString &copy : copies) {
            SCOPED_TRACE(copy.toStdString());
            const QImage image = imaging::loadFile(copy).toQImage();
            EXPECT_EQ(fixtures::markedCorner(image), corner);
            EXPECT_EQ(image.height() > image.width(), tall);
        }
    }
}

// At any size the status bar keeps one line's height and the picture gets the rest.
TEST_F(Viewer, StatusBarKeepsItsHeightAndThePictureTheRest)
{
    // The status bar must keep its hinted height, and the picture must take more than two thirds
    // of the height: more than 240 pixels at 360, more than 512 at 768.
    addRow(0, 0, QStringLiteral("a.jpg"), fixtures::jpeg());
    openAllPictures();
    for (const QSize size : { QSize(480, 360), QSize(1024, 768) }) {
        SCOPED_TRACE(size.height());
        viewer->resize(size);
        showOn(file(QStringLiteral("a.jpg")));
        QCoreApplication::processEvents();
        EXPECT_EQ(viewer->StatusBar1->height(), viewer->StatusBar1->sizeHint().height());
        EXPECT_GT(viewer->IE_High->height(), viewer->height() * 2 / 3);
        // Hiding at the end of each size lets the next showOn show the viewer anew at the new
        // size.
        viewer->hide();
    }
}

TEST_F(Viewer, ShowAndHideResetTheViewerState)
{
    setup.CB_ShowHiResBildInfo->setChecked(true);
    addRow(0, 0, QStringLiteral("a.jpg"), fixtures::jpeg());
    openAllPictures();
    // Stale values are planted before showing to prove that show() clears them.
    viewer->LastPicture = 77;
    viewer->NewRotation = true;
    showOn(file(QStringLiteral("a.jpg")));
    EXPECT_EQ(viewer->LastPicture, 0);
    EXPECT_FALSE(viewer->NewRotation);
    EXPECT_TRUE(viewer->P_Infos->isVisible());
    EXPECT_TRUE(viewer->L_Bildinfo->text().startsWith(QStringLiteral("3 / ")));
    EXPECT_TRUE(viewer->L_Bildinfo->text().endsWith(QStringLiteral(" Wald")));
    // The hide flag is static, so the second trigger clears it again and later tests start with it
    // unset.
    viewer->A_HiResInfos->trigger();
    EXPECT_FALSE(viewer->P_Infos->isVisible());
    EXPECT_TRUE(TF_HiRes::InfoPanelHiddenByUser);
    viewer->A_HiResInfos->trigger();
    EXPECT_FALSE(TF_HiRes::InfoPanelHiddenByUser);
    viewer->A_Fullscreen->trigger();
    // Hiding leaves full screen and logs the closing once.
    viewer->hide();
    EXPECT_FALSE(viewer->IsFullScreen());
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M03 0011] Formular HiRes geschlossen")), 1);
}

} // namespace

// The cases run in order on one selection, each starting from the previous result. A drag inside
// the 100,100,100,80 rectangle by (+20, +10) moves it to 120,110. Pulling its right edge from x
// 220 to 260 widens it to 140. The top-left corner pulled by (-20, -20) gives 160 x 100. The move
// to x 500 stops with its right side at 400, so x = 400 - 160 = 240. A press outside it starts a
// new selection.
TEST(ImageViewSelection, DragsMoveAndSizeTheSelectionOnThePicture)
{
    // View and picture of one size: widget pixels are picture pixels.
    TImageView view;
    view.resize(400, 300);
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    view.setPicture(picture, picture.size());
    ASSERT_EQ(view.pictureRect(), QRect(0, 0, 400, 300));
    const auto send = [&view](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
        // Move events carry no button of their own; only the held buttons show the left button
        // down, as in a real drag.
        QMouseEvent event(type, QPointF(at), view.mapToGlobal(QPointF(at)),
            type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
    };
    const auto drag = [&send](QPoint from, QPoint to) {
        send(QEvent::MouseButtonPress, from, Qt::LeftButton);
        // The extra midpoint move means each drag arrives as more than one move event.
        send(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
        send(QEvent::MouseMove, to, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    };
    const struct
    {
        const char *what;
        QPoint from, to;
        QRect expected;
    } cases[] = {
        { "new selection", { 100, 100 }, { 200, 180 }, { 100, 100, 100, 80 } },
        { "inside moves it whole", { 150, 140 }, { 170, 150 }, { 120, 110, 100, 80 } },
        { "right edge sizes it", { 220, 150 }, { 260, 150 }, { 120, 110, 140, 80 } },
        { "top-left corner sizes two sides", { 120, 110 }, { 100, 90 }, { 100, 90, 160, 100 } },
        { "moved past the border it stays on the picture", { 150, 140 }, { 500, 140 },
            { 240, 90, 160, 100 } },
        { "outside starts a new one", { 10, 10 }, { 60, 40 }, { 10, 10, 50, 30 } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        drag(c.from, c.to);
        EXPECT_EQ(view.selection(), c.expected);
    }
}
