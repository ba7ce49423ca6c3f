// Importing one file into a catalogue: duplicates, names and series, metadata, previews of
// pictures, documents and videos, refused files and a post the catalogue refuses.
#include "../export/exportjob.h"
#include "database/dbhelpers.h"
#include "importer/importerrors.h"
#include "mainwindow/tf_main.h"
#include "platform/imaging/imaging.h"
#include "platform/paths/paths.h"
#include "settings/tf_setup.h"
#include "support/cataloguefixture.h"
#include "support/importsession.h"
#include "support/picturefixtures.h"
#include "support/scripteddialogs.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Each test gets a connected catalogue and an archive under the temporary "Archiv". The panel is
// reset to no picture name, no keyword, CB_New checked and the default date 2020-05-17. The tests
// below expect that date wherever a picture has no usable date of its own.
class ImportOne : public ::testing::Test
{
protected:
    void SetUp() override
    {
        catalogue.connect();
        PrepareImport(dir.filePath("Archiv"));
        F_Main->LogMemo1.setLevel(2);
        F_Main->E_PicName->clear();
        F_Main->E_KeyWord->clear();
        F_Main->CB_New->setChecked(true);
        F_Main->dtpVorgaben->setDate(QDate(2020, 5, 17));
        F_Main->CD_BildSerie.clear();
        F_Main->CD_Stichwort.clear();
    }

    // Writes the bytes under "src/" and returns the path; writing the same name again restores a
    // source that an import has moved away.
    QString source(const QString &name, const QByteArray &bytes)
    {
        return fixtures::writeFile(dir.filePath("src/") + name, bytes);
    }
    // Passes the file's current size; a missing file gives 0. The result is the new row's B_ID, 0
    // for a duplicate the tests see not imported, or an exception.
    int import(const QString &file, bool moveHi = true)
    {
        return F_Main->MovePicToDatabase(file, QFileInfo(file).size(), moveHi, 0, {});
    }
    // The column name is put into the SQL text as it stands, so only literal column names belong
    // here.
    QVariant value(int id, const char *column)
    {
        return scalar(QStringLiteral("select %1 from BILDER where B_ID = %2")
                          .arg(QString::fromLatin1(column))
                          .arg(id));
    }
    // Decodes the B_LORES bytes stored with the row.
    imaging::Image preview(int id)
    {
        return imaging::load(value(id, "B_LORES").toByteArray());
    }
    int rows() { return scalar("select count(*) from BILDER").toInt(); }
    // Where archive copies land: the "Archiv" root plus the active directory name.
    QString archiveFolder() { return dir.filePath("Archiv/") + F_Main->Active_Directory + "/"; }

    CatalogueFixture catalogue;
    // The tests switch import options through the check boxes and paths of this setup object.
    TF_Setup setup;
    QTemporaryDir dir;
};

} // namespace

TEST_F(ImportOne, DuplicatesNamesAndTheArchiveCopy)
{
    setup.CB_Doubletten->setChecked(true);
    setup.setSettingPath(settings::PathSetting::Duplicates, dir.filePath("Doubletten"));
    // The quality set here is what the row stores in B_QUALITY.
    F_Main->SearchQualitySpin()->setValue(3);
    const QByteArray first = fixtures::jpeg({ 80, 60 });
    const QString a = source("a.jpg", first);

    const int id = import(a);
    ASSERT_GT(id, 0);
    EXPECT_TRUE(QFileInfo::exists(a)); // copied, not moved
    EXPECT_TRUE(QFileInfo::exists(archiveFolder() + "a.jpg"));
    // A checksum is stored only while the duplicate test is on; the last import below checks it is
    // null once the test is off.
    EXPECT_EQ(value(id, "B_CHECKSUMMD5").toString(), imaging::md5Hex(first));
    EXPECT_EQ(value(id, "B_PICTURENAME").toString(), "a.jpg");
    EXPECT_EQ(value(id, "B_BILDSERIE").toString(), "a.jpg");
    EXPECT_EQ(value(id, "B_FILESIZE").toInt(), first.size());
    EXPECT_EQ(value(id, "B_DIR_ID").toInt(), F_Main->Akt_Dir_ID);
    // The stored path is the active directory with a backslash at its end, not a path from this
    // file system.
    EXPECT_EQ(value(id, "B_FILEPATH").toString(), F_Main->Active_Directory + "\\");
    EXPECT_EQ(value(id, "B_REGISTERED").toString(), "N");
    EXPECT_EQ(value(id, "B_QUALITY").toInt(), 3);
    EXPECT_TRUE(value(id, "B_ROTATION").isNull());

    // The same file again: into the duplicates folder, the second time under a1.jpg.
    EXPECT_EQ(import(a), 0);
    // The same bytes again are no new row: import returns 0 and the source is moved into the
    // duplicates folder.
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("Doubletten/a.jpg")));
    // The source was moved, so it is written again; "a.jpg" is already taken in the duplicates
    // folder, so this one must arrive as "a1.jpg".
    source("a.jpg", first);
    setup.CB_DoublettenNotice->setChecked(true);
    {
        // The notice box is expected only now that CB_DoublettenNotice is checked; the scope ends
        // the script after this one import.
        ScriptedDialogs dialogs;
        dialogs.expectMessage("Duplikat wurde in den Duplikateordner verschoben");
        EXPECT_EQ(import(a), 0);
    }
    setup.CB_DoublettenNotice->setChecked(false);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("Doubletten/a1.jpg")));
    // None of the duplicates added a row.
    EXPECT_EQ(rows(), 1);

    // Kept in place and not to be moved: the duplicate stays where it is.
    setup.CB_DontMove->setChecked(true);
    source("a.jpg", first);
    EXPECT_EQ(import(a), 0);
    EXPECT_TRUE(QFileInfo::exists(a));
    setup.CB_DontMove->setChecked(false);

    // Another picture of the same name: the archive copy and its name get the counter.
    const QString other = source("a.jpg", fixtures::jpeg({ 81, 60 }));
    // Width 81 gives other bytes, so this is no duplicate; "a.jpg" is already in the archive
    // folder, so file and picture name become "a1.jpg".
    const int second = import(other);
    EXPECT_EQ(value(second, "B_FILENAME").toString(), "a1.jpg");
    EXPECT_EQ(value(second, "B_PICTURENAME").toString(), "a1.jpg");

    // Without the test duplicates are imported and carry no checksum.
    setup.CB_Doubletten->setChecked(false);
    // With the duplicate test off, the same bytes are imported a second time.
    const int third = import(other);
    EXPECT_GT(third, 0);
    EXPECT_TRUE(value(third, "B_CHECKSUMMD5").isNull());
    EXPECT_EQ(rows(), 3);
}

// An archive copy never gets a name the listings hide: a name that is only an extension (after
// trimming) or begins with a dot gets a stem, and a clash counts on as usual.
TEST_F(ImportOne, ArchiveNamesHaveAStem)
{
    // Traced: " .jpg" trims to ".jpg", only an extension, and becomes "_.jpg". The plain ".jpg"
    // then clashes with that copy and counts on to "_1.jpg". ".versteckt.jpg" begins with a dot
    // and only gets "_" before it.
    const struct
    {
        const char *source, *archived;
    } cases[] = {
        { " .jpg", "_.jpg" },
        { ".jpg", "_1.jpg" },
        { ".versteckt.jpg", "_.versteckt.jpg" },
        { "bild.jpg", "bild.jpg" },
    };
    // Each picture gets another width, so no two sources have the same bytes.
    int width = 40;
    for (const auto &c : cases) {
        const QString file = source(QString::fromUtf8(c.source), fixtures::jpeg({ ++width, 30 }));
        const int id = import(file);
        ASSERT_GT(id, 0) << c.source;
        EXPECT_EQ(value(id, "B_FILENAME").toString(), QString::fromUtf8(c.archived)) << c.source;
        EXPECT_TRUE(QFileInfo::exists(archiveFolder() + QString::fromUtf8(c.archived))) << c.source;
    }
}

// Both an unusable duplicates folder and an empty path must throw EDuplicateError. Each time the
// watch button is unchecked, Timer1 is stopped and the source is left in place.
TEST_F(ImportOne, DuplicatesFolderThatCannotTakeTheFileStopsTheWatch)
{
    setup.CB_Doubletten->setChecked(true);
    const QString a = source("a.jpg", fixtures::jpeg());
    ASSERT_GT(import(a), 0);
    // A plain file named "Datei" means "Datei/Doubletten" cannot be made a folder.
    fixtures::writeFile(dir.filePath("Datei"), "kein Ordner");
    for (const QString &folder : { dir.filePath("Datei/Doubletten"), QString() }) {
        setup.setSettingPath(settings::PathSetting::Duplicates, folder);
        // The watch is switched on again before each attempt, so the checks below see this attempt
        // switch it off.
        F_Main->TB_Pollen->setEnabled(true);
        F_Main->TB_Pollen->setChecked(true);
        F_Main->Timer1->start();
        ScriptedDialogs dialogs;
        dialogs.expectMessage("Duplikate können nicht verschoben werden");
        EXPECT_THROW(import(a), EDuplicateError);
        EXPECT_FALSE(F_Main->TB_Pollen->isChecked());
        EXPECT_FALSE(F_Main->Timer1->isActive());
        EXPECT_TRUE(QFileInfo::exists(a));
    }
    // One log line for each of the two refused attempts.
    EXPECT_EQ(catalogue.countLogLines("Fehler: Duplikate können nicht verschoben werden"), 2);
    // Only the row from the first import, made before the duplicates folder was spoiled.
    EXPECT_EQ(rows(), 1);
}

TEST_F(ImportOne, PanelNamesCounterDatesAndPositions)
{
    // Names take the panel text, an underscore and the counter padded to four digits. Each import
    // advances the counter: 7, 8 and 9 are used and 10 is left.
    F_Main->E_PicName->setText("Urlaub");
    F_Main->E_Counter->setValue(7);
    F_Main->CB_New->setChecked(false);
    QList<int> ids;
    for (int i = 0; i < 3; ++i)
        ids << import(source(QStringLiteral("u%1.jpg").arg(i), fixtures::jpeg({ 40 + i, 30 })));
    EXPECT_EQ(value(ids[0], "B_PICTURENAME").toString(), "Urlaub_0007");
    EXPECT_EQ(value(ids[2], "B_PICTURENAME").toString(), "Urlaub_0009");
    EXPECT_EQ(value(ids[1], "B_BILDSERIE").toString(), "Urlaub");
    EXPECT_EQ(F_Main->E_Counter->value(), 10);
    // "Y" here, where CB_New is unchecked and a name is set; the first test, with CB_New checked
    // and no name, stores "N".
    EXPECT_EQ(value(ids[0], "B_REGISTERED").toString(), "Y");
    // A counter beyond four digits is written whole, not cut.
    F_Main->E_Counter->setValue(12345);
    EXPECT_EQ(value(import(source("v.jpg", fixtures::jpeg({ 50, 30 }))), "B_PICTURENAME").toString(),
        "Urlaub_12345");
    // Cleared so the pictures below keep the names of their files.
    F_Main->E_PicName->clear();

    // No EXIF date: the panel's; position 0/0 stays empty.
    fixtures::JpegSpec zero;
    // Position 0/0 counts as no position, so neither latitude nor altitude is stored.
    zero.gps = fixtures::gps(0, 0, 0, "N", 0, 0, 0, "E");
    const int plain = import(source("plain.jpg", fixtures::jpeg(zero)));
    EXPECT_EQ(value(plain, "B_PICTUREDATE").toDateTime().date(), QDate(2020, 5, 17));
    EXPECT_TRUE(value(plain, "B_LATITUDE").isNull());
    EXPECT_TRUE(value(plain, "B_ALTITUDE").isNull());

    fixtures::JpegSpec spec;
    spec.dateTaken = "2017:12:28 14:05:09";
    // Traced: 48 + 8/60 + 30.5/3600 = 48.14181 north. West turns 11 + 34/60 = 11.56667 into
    // -11.56667. Altitude reference 1 stores the 3 as -3.
    spec.gps = fixtures::gps(48, 8, 30.5, "N", 11, 34, 0, "W");
    spec.gps.hasAltitude = true;
    spec.gps.altitude = 3;
    spec.gps.altitudeRef = 1;
    spec.iptc = { fixtures::iptc(25, "Berg"), fixtures::iptc(25, "See") };
    F_Main->E_KeyWord->setText("Sommer");
    const int id = import(source("gps.jpg", fixtures::jpeg(spec)));
    EXPECT_EQ(value(id, "B_PICTUREDATE").toDateTime(), QDateTime(QDate(2017, 12, 28), QTime(14, 5, 9)));
    EXPECT_NEAR(value(id, "B_LATITUDE").toDouble(), 48.14181, 0.00001);
    EXPECT_NEAR(value(id, "B_LONGITUDE").toDouble(), -11.56667, 0.00001);
    EXPECT_DOUBLE_EQ(value(id, "B_ALTITUDE").toDouble(), -3);
    // The IPTC keywords (dataset 25) form one "Keywords:" line ending in CR LF, and the panel
    // keyword follows after a comma.
    EXPECT_EQ(value(id, "B_KEYWORDS").toString(), "Keywords: Berg,See\r\n,Sommer");
    // The keyword index of the row is built by the post.
    EXPECT_GT(scalar(QStringLiteral("select count(*) from BILD_2_SWI where B2S_BID = %1").arg(id))
                  .toInt(),
        0);
}

// What other programs write: UTF-8 IPTC without its declaration, keywords with another dataset
// between them, a date taken of blanks and colons from a camera without a clock.
TEST_F(ImportOne, MetadataAsOtherProgramsWriteIt)
{
    fixtures::JpegSpec spec;
    // The dataset 90 value lies between the two keywords, yet the expected text keeps both
    // keywords on one line and puts "Rom" on a "City:" line of its own.
    spec.iptc = { fixtures::iptc(25, QStringLiteral("Möwe"), true), fixtures::iptc(90, "Rom"),
        fixtures::iptc(25, "Meer") };
    // Only blanks and colons: the panel date replaces it, and one log line names the file.
    spec.dateTaken = QStringLiteral("    :  :     :  :  ");
    const int id = import(source("kueste.jpg", fixtures::jpeg(spec)));
    ASSERT_GT(id, 0);
    EXPECT_EQ(value(id, "B_KEYWORDS").toString(),
        QStringLiteral("Keywords: Möwe,Meer\r\nCity: Rom\r\n"));
    EXPECT_EQ(value(id, "B_PICTUREDATE").toDateTime().date(), QDate(2020, 5, 17));
    EXPECT_EQ(catalogue.countLogLines(
                  "[E01 0003] ungültiges Bilddatum, durch Vorgabe ersetzt: " + dir.filePath("src/kueste.jpg")),
        1);

    // The index holds the words without line ends, so the quick search finds them.
    db::Query q(&DM->DB_Bild, &DM->T_Bild);
    // Lists the index words linked to this row, sorted, to see how the keyword text was split.
    q.setSql({ QStringLiteral("select SWI_WORT from STICHWORTINDEX join BILD_2_SWI"),
        QStringLiteral("on B2S_SWIID = SWI_ID where B2S_BID = :ID order by SWI_WORT") });
    q.paramByName(QStringLiteral("ID")).setInteger(id);
    q.execQuery();
    QStringList words;
    for (; !q.eof(); q.next())
        words << q.field(0).asString();
    // The text is split on blanks and line ends, so the labels "City:" and "Keywords:" are words
    // too and no word carries a CR LF.
    EXPECT_EQ(words, (QStringList { "City:", "Keywords:", "Meer", QStringLiteral("Möwe"), "Rom" }));

    // A quick search for the non-ASCII keyword must show exactly this one row.
    F_Main->E_Schnellsuche->setText(QStringLiteral("Möwe"));
    F_Main->B_SchnellsucheClick();
    db::Dataset *shown = DM->DS_AlleBilder.dataset();
    ASSERT_TRUE(shown && shown->active());
    EXPECT_EQ(shown->recordCount(), 1);
    EXPECT_EQ(shown->fieldByName("B_ID").asInteger(), id);
}

TEST_F(ImportOne, CompanionFilesGoOnlyWithTheRow)
{
    setup.CB_TXTforMeta->setChecked(true);
    setup.CB_XMLforMeta->setChecked(true);
    // The companions differ from the picture's name only in case ("see.TXT", "See.xml") and are
    // still taken.
    const QString pic = source("see.jpg", fixtures::jpeg());
    const QString txt = source("see.TXT", "Urlaub\r\n");
    const QString xml = source("See.xml",
        "<xml><picture><picturename>  </picturename><keywords></keywords></picture></xml>");
    const int id = import(pic);
    // The TXT text becomes the keywords; the empty XML keywords do not clear it.
    EXPECT_EQ(value(id, "B_KEYWORDS").toString(), "Urlaub\r\n");
    EXPECT_EQ(value(id, "B_PICTURENAME").toString(), "see.jpg"); // blank name kept
    // Once the row exists, neither companion is left at the source.
    EXPECT_FALSE(QFileInfo::exists(txt));
    EXPECT_FALSE(QFileInfo::exists(xml));
}

// Name and series longer than their columns are stored cut, and the log names the whole text and
// what was stored, wherever the name came from: two long names that differ only behind the cut
// would look alike in every list.
TEST_F(ImportOne, ANameLongerThanItsColumnIsCutAndTheLogSaysToWhat)
{
    // Traced: 96 "n" plus "Tag 1.jpg" is 105 characters. The first 100 end in "Tag ", so "1.jpg"
    // is lost.
    const QString stem = QString(96, QLatin1Char('n'));
    const int fromFile = import(source(stem + "Tag 1.jpg", fixtures::jpeg()));
    const QString cut = (stem + "Tag 1.jpg").left(100);
    EXPECT_EQ(value(fromFile, "B_PICTURENAME").toString(), cut);
    EXPECT_EQ(value(fromFile, "B_BILDSERIE").toString(), cut);
    EXPECT_EQ(catalogue.countLogLines(QStringLiteral(
                  "[W01 0022] Bildname gekürzt auf 100 Zeichen: \"%1Tag 1.jpg\" wird gespeichert "
                  "als \"%2\"")
                                          .arg(stem, cut)),
        1);
    // The series, also taken from the file name, is cut too and logged on a line of its own.
    EXPECT_EQ(catalogue.countLogLines("[W01 0022] Bildserie gekürzt auf 100 Zeichen: "), 1);

    // A sidecar's name replaces the one from the file name, and is cut and told the same way.
    setup.CB_XMLforMeta->setChecked(true);
    // 99 "x" plus " Tag 2" is 105 characters; the stored name keeps the 99 "x" and the blank.
    const QString longName = QString(99, QLatin1Char('x')) + " Tag 2";
    source("kurz.xml",
        ("<xml><picture><picturename>" + longName + "</picturename></picture></xml>").toUtf8());
    const int fromSidecar = import(source("kurz.jpg", fixtures::jpeg({ 50, 40 })));
    EXPECT_EQ(value(fromSidecar, "B_PICTURENAME").toString(), longName.left(100));
    // The series still comes from the file name, which is short; the series count below therefore
    // stays at the one line from the first import.
    EXPECT_EQ(value(fromSidecar, "B_BILDSERIE").toString(), "kurz.jpg");
    EXPECT_EQ(catalogue.countLogLines(
                  QStringLiteral("[W01 0022] Bildname gekürzt auf 100 Zeichen: \"%1\"").arg(longName)),
        1);
    EXPECT_EQ(catalogue.countLogLines("[W01 0022] Bildserie gekürzt"), 1);
}

TEST_F(ImportOne, EveryExifOrientationGivesAnUprightPreviewAndExportedCopy)
{
    setup.CB_LoResEXIF->setChecked(true);
    const QString target = dir.filePath("Export/");
    // The fixture marks the stored top-left corner; upright, the mark sits where the stored
    // corner belongs: 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left.
    const int markAt[] = { 0, 0, 1, 2, 3, 0, 1, 2, 3 };
    for (int orientation = 1; orientation <= 8; ++orientation) {
        fixtures::JpegSpec spec;
        spec.width = 600;
        spec.height = 400;
        spec.orientation = orientation;
        const QString name = QStringLiteral("o%1.jpg").arg(orientation);
        const int id = import(source(name, fixtures::jpeg(spec)));
        ASSERT_GT(id, 0) << orientation;
        // Orientations 5 to 8 swap width and height. The 600x400 picture gives a 300x200 preview,
        // or 200x300 when turned.
        const bool sideways = orientation >= 5;
        const QImage p = preview(id).toQImage();
        EXPECT_EQ(p.size(), sideways ? QSize(200, 300) : QSize(300, 200)) << orientation;
        EXPECT_EQ(fixtures::markedCorner(p), markAt[orientation]) << "preview, orientation " << orientation;
        // The stored rotation must be what imaging::orientationTurn gives for this orientation.
        EXPECT_EQ(value(id, "B_ROTATION").toInt(), imaging::orientationTurn(orientation))
            << orientation;

        // The resampled copy says orientation 1: its pixels stand upright themselves.
        ScriptedDialogs dialogs;
        // Exported into a 300x300 box: the copy gets the same size as the preview.
        ASSERT_EQ(F_Main->ExportPictures(target, { ExportJob(id, 300, 300) }).Exported, 1);
        QFile file(target + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << orientation;
        const QByteArray copy = file.readAll();
        const QImage c = imaging::load(copy).toQImage();
        EXPECT_EQ(c.size(), sideways ? QSize(200, 300) : QSize(300, 200)) << orientation;
        EXPECT_EQ(fixtures::markedCorner(c), markAt[orientation])
            << "exported copy, orientation " << orientation;
        // Orientation 1, so a viewer does not turn the already upright pixels a second time.
        EXPECT_EQ(imaging::readMetadata(copy).orientation, 1);
    }
}

TEST_F(ImportOne, PreviewsOfPicturesDocumentsAndVideos)
{
    setup.CB_LoResEXIF->setChecked(true);
    fixtures::JpegSpec turned;
    turned.width = 600;
    turned.height = 400;
    // Orientation 6 turns the 600x400 picture to 200x300, which the row records as rotation 270.
    turned.orientation = 6;
    const int jpeg = import(source("hoch.jpg", fixtures::jpeg(turned)));
    const QImage p = preview(jpeg).toQImage();
    EXPECT_EQ(p.size(), QSize(200, 300));
    const QColor corner = p.pixelColor(p.width() - 3, 2); // the top-left went to the top right
    EXPECT_GT(corner.red(), 180);
    EXPECT_LT(corner.blue(), 80);
    EXPECT_EQ(value(jpeg, "B_ROTATION").toInt(), 270);
    // B_DATEITYP is 0 for pictures here, 2 for the PDF and 3 for the video below.
    EXPECT_EQ(value(jpeg, "B_DATEITYP").toInt(), 0);

    // A TIFF over 64 KiB whose directory comes after its pixels.
    const int tiff = import(source("gross.tif", fixtures::tiff(200, 150)));
    ASSERT_GT(tiff, 0);
    EXPECT_EQ(value(tiff, "B_DATEITYP").toInt(), 0);
    // 200x150 is enlarged to 300x225, so a preview's long side becomes 300 even when the source is
    // smaller.
    EXPECT_EQ(preview(tiff).width(), 300);
    EXPECT_EQ(preview(tiff).height(), 225);
    EXPECT_TRUE(QFileInfo::exists(archiveFolder() + "gross.tif"));

    // A blank and a percent sign in the name must not stop the import.
    const int pdf = import(source("brief 100%.pdf", fixtures::onePagePdf()));
    EXPECT_EQ(value(pdf, "B_DATEITYP").toInt(), 2);
    EXPECT_EQ(preview(pdf).width(), 212);
    EXPECT_EQ(preview(pdf).height(), 300);

    const QString clip = dir.filePath("src/film.mp4");
    ASSERT_TRUE(fixtures::makeVideo(clip));
    const int video = import(clip);
    EXPECT_EQ(value(video, "B_DATEITYP").toInt(), 3);
    EXPECT_EQ(preview(video).width(), 300);
    EXPECT_EQ(preview(video).height(), 225);
    EXPECT_TRUE(QFileInfo::exists(archiveFolder() + "film.mp4"));
}

TEST_F(ImportOne, FilesThatCannotBeImportedLeaveEverythingAsItWas)
{
    // Opened so its bytes can be read into the truncated copy of the first case.
    QFile clip(dir.filePath("clip.mp4"));
    ASSERT_TRUE(fixtures::makeVideo(clip.fileName()));
    ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
    const struct
    {
        QString name;
        QByteArray bytes;
        QString message;
        bool keptInPlace;
    } cases[] = {
        { "kaputt.mp4", fixtures::truncated(clip.readAll()), "Dateiformat wird nicht unterstützt",
            false },
        // Pictures the decoder cannot read to their end, cut inside the pixels.
        { "halb.jpg", fixtures::truncated(fixtures::jpeg({ 640, 480 }), 0.7),
            "Bild ist beschädigt", false },
        { "halb.tif", fixtures::truncated(fixtures::tiff(200, 200), 0.7), "Bild ist beschädigt",
            false },
        { "notiz.txt", "Urlaub am See", "Dateiformat wird nicht unterstützt", false },
        { QStringLiteral("Ольга.jpg"), fixtures::jpeg(), "kann nicht in der Datenbank", true },
    };
    for (const auto &c : cases) {
        const QString file = source(c.name, c.bytes);
        ScriptedDialogs dialogs;
        dialogs.expectMessage(c.message);
        // keptInPlace passes false as moveHi, so the name that cannot go into the database is also
        // tried as a file kept on its medium. Every case must throw EFileError with its message
        // and leave the source where it is.
        EXPECT_THROW(F_Main->MovePicToDatabase(file, c.bytes.size(), !c.keptInPlace, 0, {}),
            EFileError)
            << c.name.toStdString();
        EXPECT_TRUE(QFileInfo::exists(file));
    }
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage("Datei kann nicht gelesen werden");
        // A missing file fails with its own message.
        EXPECT_THROW(import(dir.filePath("src/fehlt.jpg")), EFileError);
    }
    // No refused file left a row, nor a file in the archive root.
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(QDir(dir.filePath("Archiv")).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // Active_Directory can be empty when nothing was imported; the archive folder is only checked
    // when there is one.
    const QString folder = F_Main->Active_Directory.isEmpty() ? QString() : archiveFolder();
    if (!folder.isEmpty()) {
        EXPECT_TRUE(QDir(folder).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
}

TEST_F(ImportOne, RefusedPostLeavesNoRowNoCopyAndTheSourceInPlace)
{
    // The trigger refuses every row whose file name is "nein.jpg", so the post fails only after
    // everything before it has run.
    exec("create exception PH_TEST_REFUSED 'abgelehnt'");
    exec("create trigger PH_TEST_REFUSE for BILDER before insert as begin "
         "if (new.B_FILENAME = 'nein.jpg') then exception PH_TEST_REFUSED; end");
    // Commits so the new exception and trigger are in place before the import posts.
    DM->T_Bild.commitRetaining();
    setup.CB_TXTforMeta->setChecked(true);
    // The source folder is the hot folder, so the successful import below moves its file.
    setup.setSettingPath(settings::PathSetting::HotFolder, dir.filePath("src"));
    // Set here, so the check below can see that the refused post leaves the same dataset shown.
    DM->DS_AlleBilder.setDataset(&DM->IBDS_AlleBilder);
    const QString file = source("nein.jpg", fixtures::jpeg());
    const QString txt = source("nein.txt", "Wald");

    // A DatabaseError is what comes out of the refused post. There is no row, no archive copy, the
    // source and its companion stay, and no file is left under "Importe".
    EXPECT_THROW(import(file), db::DatabaseError);
    EXPECT_EQ(rows(), 0);
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_TRUE(QFileInfo::exists(txt));
    EXPECT_FALSE(QFileInfo::exists(archiveFolder() + "nein.jpg"));
    EXPECT_EQ(QDir(archiveFolder()).entryList(QDir::Files | QDir::Hidden), QStringList());
    EXPECT_EQ(DM->DS_AlleBilder.dataset(), &DM->IBDS_AlleBilder);
    // The insert dataset must not be left waiting in Insert state.
    EXPECT_NE(DM->IBDS_BildInsert.state(), db::Dataset::Insert);
    EXPECT_TRUE(QDir(F_Main->AppDataDir + "Importe").entryList(QDir::Files).isEmpty());

    // The next file goes through; from the hot folder it is moved, its companion with it.
    const QString ok = source("ja.jpg", fixtures::jpeg());
    const QString okTxt = source("ja.txt", "Wald");
    // After a refused post the next file goes through. Coming from the hot folder, it and its
    // companion leave the source, and "Importe" is again empty.
    const int id = import(ok);
    EXPECT_GT(id, 0);
    EXPECT_FALSE(QFileInfo::exists(ok));
    EXPECT_FALSE(QFileInfo::exists(okTxt));
    EXPECT_TRUE(QFileInfo::exists(archiveFolder() + "ja.jpg"));
    EXPECT_TRUE(QDir(F_Main->AppDataDir + "Importe").entryList(QDir::Files).isEmpty());
}

TEST_F(ImportOne, FilesKeptOnTheirMediumKeepTheirFolder)
{
    F_Main->CD_DirID = 4711;
    F_Main->CD_BildSerie = "Italien";
    F_Main->CD_Stichwort = "Reise,Italien";
    const QString file = source("cd/Rom/forum.jpg", fixtures::jpeg());
    // moveHi false: the file stays on its medium, and the row takes CD_DirID, the CD series and
    // the CD keywords instead of the panel's.
    const int id = import(file, false);
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(value(id, "B_DIR_ID").toInt(), 4711);
    // The stored path is the file's folder relative to paths::driveRoot, with slashes turned into
    // backslashes and one backslash at the end.
    const QString expected = QDir(paths::driveRoot(file)).relativeFilePath(QFileInfo(file).absolutePath());
    EXPECT_EQ(value(id, "B_FILEPATH").toString(), QString(expected).replace('/', '\\') + "\\");
    EXPECT_EQ(value(id, "B_BILDSERIE").toString(), "Italien");
    EXPECT_EQ(value(id, "B_PICTURENAME").toString(), "forum.jpg");
    EXPECT_EQ(value(id, "B_KEYWORDS").toString(), "Reise,Italien");
}

TEST_F(ImportOne, ArchiveStructureErrorStopsTheWatch)
{
    // The archive root does not exist. The import must throw EPictureError, switch the watch
    // button and Timer1 off, keep the file and add no row.
    setup.setSettingPath(settings::PathSetting::ArchiveRoot, dir.filePath("fehlt"));
    F_Main->TB_Pollen->setEnabled(true);
    F_Main->TB_Pollen->setChecked(true);
    F_Main->Timer1->start();
    ScriptedDialogs dialogs;
    dialogs.expectMessage("Archivstruktur existiert nicht");
    const QString file = source("a.jpg", fixtures::jpeg());
    EXPECT_THROW(import(file), EPictureError);
    EXPECT_FALSE(F_Main->TB_Pollen->isChecked());
    EXPECT_FALSE(F_Main->Timer1->isActive());
    EXPECT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(rows(), 0);
}
