// Exports of picture lists into folders, on a real catalogue: rows read in batches, skipped jobs
// and the summary, names within one run, originals byte for byte, turned and resampled copies
// with their metadata, and encrypted copies.
#include "../database/dbhelpers.h"
#include "cache/tbildcachelist.h"
#include "export/picturecrypt.h"
#include "export/tf_decrypt.h"
#include "export/tf_exportgalerie.h"
#include "export/tf_exportresample.h"
#include "exportjob.h"
#include "mainwindow/tf_main.h"
#include "platform/imaging/imaging.h"
#include "platform/paths/writefailure.h"
#include "settings/tf_setup.h"
#include "support/cataloguefixture.h"
#include "support/picturefixtures.h"
#include "support/recordingmail.h"
#include "support/scripteddialogs.h"

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <optional>

#include <sys/stat.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The access bits of a file, as "ls -l" counts them.
unsigned modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? unsigned(st.st_mode & 0777) : 0u;
}

// A umask of the test's choosing while it lives (027: group may read, others nothing), so that a
// mode made from it is told apart from a fixed 0644 or the 0600 of a temporary file.
struct Umask
{
    explicit Umask(mode_t mask)
        : previous(::umask(mask))
    { }
    ~Umask() { ::umask(previous); }
    mode_t previous;
};

QStringList filesBelow(const QString &root)
{
    QStringList out;
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(root).relativeFilePath(it.next());
    out.sort();
    return out;
}

class ExportDb : public ::testing::Test
{
protected:
    ExportDb()
    {
        fx.connect();
        F_Main->LogMemo1.setLevel(2);
        archive = tmp.filePath(QStringLiteral("Archiv"));
        target = tmp.filePath(QStringLiteral("Ziel"));
        QDir().mkpath(archive + QStringLiteral("/bilder_1"));
        QDir().mkpath(archive + QStringLiteral("/bilder_2"));
        setup.setSettingPath(settings::PathSetting::ArchiveRoot, archive);
        setup.setSettingPath(settings::PathSetting::Restore, QString());
        setup.CB_DontMove->setChecked(false);
        exec(QStringLiteral("insert into DIRECTORIES (DIR_ID, DIR_DIRECTORY, DIR_ERASED) values "
                            "(501, 'bilder_1', 'N')"));
        exec(QStringLiteral("insert into DIRECTORIES (DIR_ID, DIR_DIRECTORY, DIR_ERASED) values "
                            "(502, 'bilder_2', 'N')"));
        DM->IBDS_Dirs.close();
    }

    // A catalogue row for a file of directory dir (the file is written when bytes are given).
    // rotation: what B_ROTATION holds, none for null (an import that stored no turn).
    int row(const QString &name, const QByteArray &bytes, int dir = 501,
        std::optional<int> rotation = 0, const QString &keywords = QString(), int xsId = 0)
    {
        if (!bytes.isNull())
            fixtures::writeFile(
                archive + (dir == 501 ? QStringLiteral("/bilder_1/") : QStringLiteral("/bilder_2/"))
                    + name,
                bytes);
        if (!insert) {
            insert = std::make_unique<db::Query>(&DM->DB_Bild, &DM->T_Bild);
            insert->setSql(QStringLiteral(
                "insert into BILDER (B_ID, B_FILENAME, B_FILEPATH, B_DIR_ID, B_ROTATION, "
                "B_KEYWORDS, B_XS_ID, B_PICTURENAME) values (gen_id(B_ID_GEN, 1), :NAME, '', "
                ":DIR, :ROT, :KW, :XS, :NAME) returning B_ID"));
        }
        insert->paramByName(QStringLiteral("NAME")).setString(name);
        insert->paramByName(QStringLiteral("DIR")).setInteger(dir);
        if (rotation)
            insert->paramByName(QStringLiteral("ROT")).setInteger(*rotation);
        else
            insert->paramByName(QStringLiteral("ROT")).setNull();
        if (keywords.isEmpty())
            insert->paramByName(QStringLiteral("KW")).setNull();
        else
            insert->paramByName(QStringLiteral("KW")).setString(keywords);
        insert->paramByName(QStringLiteral("XS")).setInteger(xsId);
        insert->execQuery();
        const int id = insert->fieldByName(QStringLiteral("B_ID")).asInteger();
        insert->close();
        return id;
    }

    CatalogueFixture fx;
    TF_Setup setup;
    QTemporaryDir tmp;
    QString archive, target;
    std::unique_ptr<db::Query> insert;
};

} // namespace

TEST_F(ExportDb, OriginalsOfSixteenHundredIdsInOneExport)
{
    F_Main->LogMemo1.setLevel(1); // the lookup's own lines would cost more than the export
    QList<TBildExportItem> jobs;
    for (int i = 0; i < 1600; ++i)
        jobs << ExportJob(row(QStringLiteral("P%1.JPG").arg(i), QByteArray::number(i)));
    DM->T_Bild.commitRetaining();
    ScriptedDialogs dialogs;
    const TF_Main::ExportOutcome out = F_Main->ExportPictures(target + QLatin1Char('/'), jobs);
    EXPECT_EQ(out.Exported, 1600);
    const QStringList files = filesBelow(target);
    ASSERT_EQ(files.size(), 1600);
    EXPECT_EQ(readAll(target + QStringLiteral("/P1234.JPG")), QByteArray("1234"));
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M01 0141] Bild ID: ")), 1600);
}

TEST_F(ExportDb, SkippedJobsSameNamesAndTheSummary)
{
    const QByteArray first = fixtures::jpeg({ 40, 30 });
    const QByteArray second = fixtures::jpeg({ 30, 40 });
    const int a = row(QStringLiteral("IMG_1.JPG"), first, 501);
    const int gone = row(QStringLiteral("WEG.JPG"), QByteArray(), 501);
    const int b = row(QStringLiteral("IMG_1.JPG"), second, 502);
    DM->T_Bild.commitRetaining();
    // A file of an earlier export is replaced, as the user asked for this folder.
    fixtures::writeFile(target + QStringLiteral("/IMG_1.JPG"), "alt");

    ScriptedDialogs dialogs;
    dialogs.expectMessage(QStringLiteral("2 von 4 Bildern wurden nicht exportiert"));
    const TF_Main::ExportOutcome out = F_Main->ExportPictures(target + QLatin1Char('/'),
        { ExportJob(a), ExportJob(987654), ExportJob(gone), ExportJob(b) });
    EXPECT_EQ(out.Exported, 2);
    EXPECT_EQ(filesBelow(target), QStringList({ "IMG_1.JPG", "IMG_1_1.JPG" }));
    // "Original" copies byte for byte.
    EXPECT_EQ(readAll(target + QStringLiteral("/IMG_1.JPG")), first);
    EXPECT_EQ(readAll(target + QStringLiteral("/IMG_1_1.JPG")), second);
    EXPECT_EQ(fx.countLogLines(QStringLiteral("exportiert")), 2 + 2); // two sent, two not
    EXPECT_EQ(fx.countLogLines(QStringLiteral(" nicht exportiert: ")), 2);
}

TEST_F(ExportDb, ATargetThatCannotBeWrittenLeavesNoPartFile)
{
    const int a = row(QStringLiteral("A.JPG"), fixtures::jpeg({ 40, 30 }));
    const int b = row(QStringLiteral("B.JPG"), fixtures::jpeg({ 40, 30 }));
    DM->T_Bild.commitRetaining();
    // A file where the folder should be: no folder can be made there, not even by root.
    const QString blocked = fixtures::writeFile(tmp.filePath(QStringLiteral("blockiert")), "x");
    ScriptedDialogs dialogs;
    dialogs.expectMessage(QStringLiteral("2 von 2 Bildern wurden nicht exportiert"));
    const TF_Main::ExportOutcome out = F_Main->ExportPictures(
        blocked + QStringLiteral("/Galerie/"), { ExportJob(a, 20, 20), ExportJob(b) });
    EXPECT_EQ(out.Exported, 0);
    EXPECT_EQ(filesBelow(tmp.path()).filter(QStringLiteral(".part")), QStringList());
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M01 0141]")), 0);
}

// The export folder's disk runs full at the second picture: the export ends there and says so
// once, by its cause; the pictures after it are not tried, and no half file stays.
TEST_F(ExportDb, AFullDiskEndsTheExportOnceByItsCause)
{
    QList<TBildExportItem> jobs;
    for (int i = 0; i < 4; ++i)
        jobs << ExportJob(row(QStringLiteral("P%1.JPG").arg(i), fixtures::jpeg({ 40 + i, 30 })),
            i % 2 == 0 ? 0 : 20);
    DM->T_Bild.commitRetaining();
    QDir().mkpath(target);
    paths::InjectedWriteError = [](const QString &path) {
        return QFileInfo(path).fileName().startsWith(QLatin1String("P0")) ? 0 : ENOSPC;
    };
    TF_Main::ExportOutcome out;
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage(
            QStringLiteral("3 von 4 Bildern wurden nicht exportiert (abgebrochen):\n"
                           "Der Datenträger des Ordners ")
            + target + QStringLiteral(" ist voll (noch "));
        out = F_Main->ExportPictures(target + QLatin1Char('/'), jobs);
        EXPECT_EQ(dialogs.shownMessages().value(0).count(QStringLiteral("ist voll")), 1);
    }
    paths::InjectedWriteError = nullptr;
    EXPECT_EQ(out.Exported, 1);
    EXPECT_EQ(filesBelow(target), QStringList({ "P0.JPG" }));
    EXPECT_EQ(fx.countLogLines(QStringLiteral(" nicht exportiert: Der Datenträger")), 1);
    EXPECT_EQ(fx.countLogLines(QStringLiteral("Export abgebrochen: Der Datenträger")), 1);
}

TEST_F(ExportDb, TurnedResampledCopyWithMappedIptc)
{
    // A 24 MP picture stored on its side (EXIF orientation 6), turned upright by B_ROTATION.
    fixtures::JpegSpec spec;
    spec.width = 6000;
    spec.height = 4000;
    spec.orientation = 6;
    spec.iptc = { fixtures::iptc(25, QStringLiteral("Urlaub")) };
    const int xsId = scalar(QStringLiteral("select min(XS_ID) from XML_SCHEMA")).toInt();
    ASSERT_GT(xsId, 0);
    DM->WriteGlobalSetupString(QStringLiteral("Ueberschrift"), QStringLiteral("Keywords"), QStringLiteral("IPTC"));
    DM->WriteGlobalSetupString(QStringLiteral("Ort"), QStringLiteral("City"), QStringLiteral("IPTC"));
    const int id = row(QStringLiteral("DSC_6.JPG"), fixtures::jpeg(spec), 501, 270,
        QStringLiteral("<xml><Ueberschrift>Strand</Ueberschrift><Ort>Koeln</Ort></xml>"), xsId);
    DM->T_Bild.commitRetaining();

    TBildExportItem j = ExportJob(id, 1600, 1600);
    j.JPGCompression = 80;
    ScriptedDialogs dialogs;
    const TF_Main::ExportOutcome out = F_Main->ExportPictures(target + QLatin1Char('/'), { j });
    ASSERT_EQ(out.Exported, 1);
    const QString copy = target + QStringLiteral("/DSC_6.jpg");
    const QByteArray bytes = readAll(copy);
    const imaging::Image image = imaging::load(bytes);
    EXPECT_EQ(image.width(), 1066);
    EXPECT_EQ(image.height(), 1600);
    // The marked corner (top left as stored) is top right once turned a quarter clockwise.
    const QImage shown = image.toQImage();
    EXPECT_GT(qRed(shown.pixel(shown.width() - 20, 20)), 180);
    EXPECT_LT(qRed(shown.pixel(20, 20)), 100);
    const imaging::Metadata md = imaging::readMetadata(bytes);
    EXPECT_EQ(md.orientation, 1);

    QProcess exiv2;
    exiv2.start(QStringLiteral("exiv2"), { QStringLiteral("-pi"), copy });
    ASSERT_TRUE(exiv2.waitForFinished(20000));
    const QString iptc = QString::fromLatin1(exiv2.readAllStandardOutput());
    EXPECT_TRUE(iptc.contains(QStringLiteral("Urlaub Strand"))) << iptc.toStdString();
    EXPECT_TRUE(iptc.contains(QStringLiteral("Iptc.Application2.City"))) << iptc.toStdString();
    EXPECT_TRUE(iptc.contains(QStringLiteral("Koeln"))) << iptc.toStdString();
    exiv2.start(QStringLiteral("exiv2"), { QStringLiteral("-pt"), copy });
    ASSERT_TRUE(exiv2.waitForFinished(20000));
    EXPECT_FALSE(exiv2.readAllStandardOutput().contains("Exif.Thumbnail"));
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M01 0147] Resample IPTC Inject")), 1);
}

// Every copy stands as the catalogue shows the picture. A row without a stored turn (an import
// with "NeueBilderLoRes drehen" off) stands upright by its EXIF orientation, as its preview does;
// a stored turn keeps its meaning: the turn after the EXIF mirror is undone.
TEST_F(ExportDb, CopiesStandAsTheRowSaysForEveryOrientationAndStoredTurn)
{
    // Where the stored top-left corner of the 120 x 80 original shows on the copy (0 top left,
    // 1 top right, 2 bottom right, 3 bottom left), and whether the copy stands tall (40 x 60)
    // or lies (60 x 40).
    const struct
    {
        int orientation;
        std::optional<int> stored;
        int corner;
        bool tall;
    } cases[] = {
        { 1, std::nullopt, 0, false },
        { 1, 0, 0, false },
        { 1, 90, 3, true },
        { 2, std::nullopt, 1, false },
        { 2, 0, 1, false },
        { 2, 90, 0, true },
        { 3, std::nullopt, 2, false },
        { 3, 0, 0, false },
        { 3, 90, 3, true },
        { 4, std::nullopt, 3, false },
        { 4, 0, 1, false },
        { 4, 90, 0, true },
        { 5, std::nullopt, 0, true },
        { 5, 0, 1, false },
        { 5, 90, 0, true },
        { 6, std::nullopt, 1, true },
        { 6, 0, 0, false },
        { 6, 90, 3, true },
        { 7, std::nullopt, 2, true },
        { 7, 0, 1, false },
        { 7, 90, 0, true },
        { 8, std::nullopt, 3, true },
        { 8, 0, 0, false },
        { 8, 90, 3, true },
    };
    const auto nameOf = [](int orientation, const std::optional<int> &stored) {
        return QStringLiteral("o%1_%2.jpg")
            .arg(orientation)
            .arg(stored ? QString::number(*stored) : QStringLiteral("none"));
    };
    QList<TBildExportItem> jobs;
    for (const auto &c : cases) {
        fixtures::JpegSpec spec;
        spec.width = 120;
        spec.height = 80;
        spec.orientation = c.orientation;
        jobs << ExportJob(
            row(nameOf(c.orientation, c.stored), fixtures::jpeg(spec), 501, c.stored), 60, 60);
    }
    DM->T_Bild.commitRetaining();
    ScriptedDialogs dialogs;
    ASSERT_EQ(F_Main->ExportPictures(target + QLatin1Char('/'), jobs).Exported, int(jobs.size()));
    for (const auto &c : cases) {
        const QString name = nameOf(c.orientation, c.stored);
        SCOPED_TRACE(name.toStdString());
        const QByteArray bytes = readAll(target + QLatin1Char('/') + name);
        const QImage copy = imaging::load(bytes).toQImage();
        EXPECT_EQ(copy.size(), c.tall ? QSize(40, 60) : QSize(60, 40));
        EXPECT_EQ(fixtures::markedCorner(copy), c.corner);
        EXPECT_EQ(imaging::readMetadata(bytes).orientation, 1);
    }
}

// The single copies of the current picture, when its row stores no turn: the size the resampled
// copy dialog offers, the copy it writes and the copy a mail carries all stand upright.
TEST_F(ExportDb, SingleCopiesOfARowWithoutAStoredTurnStandUpright)
{
    TF_ExportResample resampleDialog;
    TF_ExportGalerie mailDialog;
    fixtures::JpegSpec spec;
    spec.width = 1200;
    spec.height = 800;
    spec.orientation = 6; // a phone's portrait
    const int id = row(QStringLiteral("hoch.jpg"), fixtures::jpeg(spec), 501, std::nullopt);
    DM->T_Bild.commitRetaining();
    F_Main->A_ModeAllPicsExecute();
    ASSERT_EQ(DM->DS_AlleBilder.dataset()->fieldByName(QStringLiteral("B_ID")).asInteger(), id);
    setup.setSettingPath(settings::PathSetting::Export, target);
    QDir().mkpath(target);

    QString written;
    {
        ScriptedDialogs dialogs;
        dialogs.expectModal(QStringLiteral("TF_ExportResample"), [&](QDialog *) {
            EXPECT_EQ(resampleDialog.E_OrgWidth->text(), QStringLiteral("800"));
            EXPECT_EQ(resampleDialog.E_OrgHeight->text(), QStringLiteral("1200"));
            resampleDialog.CB_KeepAspect->setChecked(true);
            resampleDialog.E_NewHeight->setText(QStringLiteral("600"));
            written = resampleDialog.E_FileName->text();
            return int(QDialog::Accepted);
        });
        F_Main->A_ExportResampleExecute();
    }
    const QImage copy = imaging::load(readAll(written)).toQImage();
    EXPECT_EQ(copy.size(), QSize(400, 600));
    EXPECT_EQ(fixtures::markedCorner(copy), 1);

    // The mail's copy, handed to a recording mail program.
    RecordingMailProgram mail(tmp.path());
    {
        ScriptedDialogs dialogs;
        dialogs.expectModal(QStringLiteral("TF_ExportGalerie"), [&](QDialog *) {
            mailDialog.SetSize(600, 600);
            return int(QDialog::Accepted);
        });
        F_Main->A_MailToExecute();
    }
    const QStringList attached = mail.arguments().filter(QStringLiteral("hoch"));
    ASSERT_EQ(attached.size(), 1);
    const QImage mailed = imaging::loadFile(attached[0]).toQImage();
    EXPECT_EQ(mailed.size(), QSize(400, 600));
    EXPECT_EQ(fixtures::markedCorner(mailed), 1);
}

// "Export mit Grössenänderung" on default settings: a quick size keeps the picture's
// proportions, and without an export folder the copy lands in the user's picture folder (his
// home when he has none); no desktop folder is made for it.
TEST_F(ExportDb, ResampledCopyKeepsItsProportionsAndLandsInThePictureFolder)
{
    TF_ExportResample dialog;
    setup.setSettingPath(settings::PathSetting::Export, QString());
    const QString home = fx.home().home();
    QDir(home + QStringLiteral("/Desktop")).removeRecursively();
    const int id = row(QStringLiteral("quer.jpg"), fixtures::jpeg({ 1800, 1200 }));
    DM->T_Bild.commitRetaining();
    F_Main->A_ModeAllPicsExecute();
    ASSERT_EQ(DM->DS_AlleBilder.dataset()->fieldByName(QStringLiteral("B_ID")).asInteger(), id);

    for (const QString &expected : { home, home + QStringLiteral("/Pictures") }) {
        SCOPED_TRACE(expected.toStdString());
        QDir().mkpath(expected);
        QString written;
        {
            ScriptedDialogs dialogs;
            dialogs.expectModal(QStringLiteral("TF_ExportResample"), [&](QDialog *) {
                EXPECT_TRUE(dialog.CB_KeepAspect->isChecked());
                written = dialog.E_FileName->text();
                dialog.B_Q640->click();
                EXPECT_EQ(dialog.E_NewWidth->text(), QStringLiteral("640"));
                EXPECT_EQ(dialog.E_NewHeight->text(), QStringLiteral("426"));
                return int(QDialog::Accepted);
            });
            F_Main->A_ExportResampleExecute();
        }
        EXPECT_EQ(QFileInfo(written).absolutePath(), expected);
        const imaging::Image copy = imaging::load(readAll(written));
        // Fitted into 640 x 426 with the proportions kept exactly (not stretched to 640 x 480).
        EXPECT_EQ(copy.height(), 426);
        EXPECT_NEAR(double(copy.width()) / copy.height(), 1.5, 0.005);
        QFile::remove(written);
    }
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/Desktop")));
}

// The resample dialog's size fields say what the copy gets, whether a quick button or the
// coupled fields filled them: 1200 x 800 with "800 * 600" showed 800 x 533 and wrote 799 x 533.
TEST_F(ExportDb, TheResampledCopyHasTheSizeTheDialogShows)
{
    TF_ExportResample dialog;
    setup.setSettingPath(settings::PathSetting::Export, target);
    QDir().mkpath(target);
    const int id = row(QStringLiteral("breit.jpg"), fixtures::jpeg({ 1200, 800 }));
    DM->T_Bild.commitRetaining();
    F_Main->A_ModeAllPicsExecute();
    ASSERT_EQ(DM->DS_AlleBilder.dataset()->fieldByName(QStringLiteral("B_ID")).asInteger(), id);

    const struct
    {
        QPushButton *button; // a quick button, or none: the width is typed
        QString typedWidth;
        QSize shown;
    } cases[] = {
        { dialog.B_Q800, {}, { 800, 533 } },
        { dialog.B_H600, {}, { 600, 400 } },
        { dialog.B_Q1024, {}, { 1024, 682 } },
        { nullptr, QStringLiteral("1000"), { 1000, 666 } },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown.width());
        QString written;
        {
            ScriptedDialogs dialogs;
            dialogs.expectModal(QStringLiteral("TF_ExportResample"), [&](QDialog *) {
                EXPECT_TRUE(dialog.CB_KeepAspect->isChecked());
                if (c.button) {
                    c.button->click();
                } else {
                    dialog.E_NewWidth->setText(c.typedWidth);
                    Q_EMIT dialog.E_NewWidth->textEdited(c.typedWidth);
                }
                EXPECT_EQ(dialog.E_NewWidth->text(), QString::number(c.shown.width()));
                EXPECT_EQ(dialog.E_NewHeight->text(), QString::number(c.shown.height()));
                written = dialog.E_FileName->text();
                return int(QDialog::Accepted);
            });
            F_Main->A_ExportResampleExecute();
        }
        const imaging::Image copy = imaging::load(readAll(written));
        EXPECT_EQ(QSize(copy.width(), copy.height()), c.shown);
        QFile::remove(written);
    }
}

// "HiRes exportieren", "LoRes exportieren" and the export of a version without an export folder
// in the settings: the save dialog starts where the resampled copy goes (the user's picture
// folder, his home when he has none), never in the root of the file system.
TEST_F(ExportDb, WithoutAnExportFolderTheSingleCopiesStartInThePictureFolder)
{
    setup.setSettingPath(settings::PathSetting::Export, QString());
    const QString home = fx.home().home();
    row(QStringLiteral("hafen.jpg"), fixtures::jpeg({ 60, 40 }));
    DM->T_Bild.commitRetaining();
    F_Main->A_ModeAllPicsExecute();
    for (const QString &expected : { home, home + QStringLiteral("/Pictures") }) {
        SCOPED_TRACE(expected.toStdString());
        QDir().mkpath(expected);
        ScriptedDialogs dialogs;
        dialogs.expectSaveFile(QString()).expectSaveFile(QString());
        F_Main->A_HiResExportExecute();
        F_Main->A_LoResExportExecute();
        ASSERT_EQ(dialogs.openedChoosers().size(), 2u);
        for (const ScriptedDialogs::Chooser &chooser : dialogs.openedChoosers())
            EXPECT_EQ(QFileInfo(chooser.dir).absolutePath(), expected) << chooser.dir.toStdString();
    }
}

TEST_F(ExportDb, ACopyOfACachedOriginalComesFromTheCache)
{
    const int id = row(QStringLiteral("CACHE.JPG"), fixtures::jpeg({ 400, 300 }));
    DM->T_Bild.commitRetaining();
    // The cache holds a green picture for the file: a copy made from it is green, one decoded
    // from the file would be blue.
    QImage green(400, 300, QImage::Format_RGB32);
    green.fill(QColor(0, 255, 0));
    auto item = std::make_unique<TBildCacheItem>();
    item->BildID = id;
    item->Bild = imaging::Image::fromQImage(green);
    item->Filename = archive + QStringLiteral("/bilder_1/CACHE.JPG");
    F_Main->CacheList->Add(std::move(item));
    struct ClearCache
    {
        ~ClearCache() { F_Main->CacheList->Clear(); }
    } clear;

    ScriptedDialogs dialogs;
    ASSERT_EQ(
        F_Main->ExportPictures(target + QLatin1Char('/'), { ExportJob(id, 200, 200) }).Exported, 1);
    const QImage copy = imaging::loadFile(target + QStringLiteral("/CACHE.jpg")).toQImage();
    ASSERT_EQ(copy.size(), QSize(200, 150));
    EXPECT_GT(qGreen(copy.pixel(150, 100)), 200);
    EXPECT_LT(qBlue(copy.pixel(150, 100)), 60);

    // The single copy for a mail takes it from the cache as well.
    TBildExportItem single = ExportJob(id, 100, 100);
    single.Highres_FileName = archive + QStringLiteral("/bilder_1/CACHE.JPG");
    const QString mailed = F_Main->ResampleAPicture(single);
    ASSERT_FALSE(mailed.isEmpty());
    const QImage small = imaging::loadFile(mailed).toQImage();
    EXPECT_GT(qGreen(small.pixel(50, 40)), 200);
    QFile::remove(mailed);
}

TEST_F(ExportDb, EncryptedCopyIsAPngThatDecrypts)
{
    const int id = row(QStringLiteral("IMG_7.JPG"), fixtures::jpeg({ 400, 300 }));
    DM->T_Bild.commitRetaining();
    TBildExportItem j = ExportJob(id, 200, 200);
    j.Crypt = true;
    j.Password = QStringLiteral("geheim");
    ScriptedDialogs dialogs;
    ASSERT_EQ(F_Main->ExportPictures(target + QLatin1Char('/'), { j }).Exported, 1);
    const QString png = target + QStringLiteral("/IMG_7.png");
    ASSERT_TRUE(picturecrypt::IsEncryptedPng(png));
    QString error;
    const auto pixels = picturecrypt::DecryptPng(png, QStringLiteral("geheim"), &error);
    ASSERT_TRUE(pixels.has_value()) << error.toStdString();
    EXPECT_EQ(pixels->width, 200);
    EXPECT_EQ(pixels->height, 150);
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M01 0148] Resample Crypt")), 1);
    EXPECT_EQ(fx.countLogLines(QStringLiteral("geheim")), 0);
}

TEST(ExportCopyTool, CopiesStandUprightWithTheLongestSideAskedFor)
{
    QTemporaryDir dir;
    // The fixture marks the stored top-left corner; upright, the mark sits where the stored
    // corner belongs (orientation 3: the stored picture stands on its head).
    const struct
    {
        int orientation;
        QSize size; // of the copy, longest side 120
        QPoint mark;
    } cases[] = { { 1, { 120, 80 }, { 3, 3 } }, { 3, { 120, 80 }, { 116, 76 } },
        { 6, { 80, 120 }, { 76, 3 } }, { 7, { 80, 120 }, { 76, 116 } } };
    for (const auto &c : cases) {
        fixtures::JpegSpec spec;
        spec.width = 600;
        spec.height = 400;
        spec.orientation = c.orientation;
        spec.iptc = { fixtures::iptc(25, QStringLiteral("Hafen")) };
        const QString in = fixtures::writeFile(
            dir.filePath(QStringLiteral("in%1.jpg").arg(c.orientation)), fixtures::jpeg(spec));
        const QString out = dir.filePath(QStringLiteral("out%1.jpg").arg(c.orientation));
        QProcess tool;
        tool.start(QStringLiteral(PIXELHORST_TOOLS_DIR "/export-copy"),
            { in, out, QStringLiteral("120") });
        ASSERT_TRUE(tool.waitForFinished(60000));
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        const QByteArray bytes = readAll(out);
        const QImage copy = imaging::load(bytes).toQImage();
        EXPECT_EQ(copy.size(), c.size) << c.orientation;
        const QRgb mark = copy.pixel(c.mark);
        EXPECT_TRUE(qRed(mark) > 180 && qBlue(mark) < 80) << "orientation " << c.orientation;
        const imaging::Metadata md = imaging::readMetadata(bytes);
        EXPECT_EQ(md.orientation, 1);
        EXPECT_TRUE(md.iptc.contains(imaging::IptcEntry { 2, 25, QByteArray("Hafen") }));
    }
}

// --stored-turn says what the catalogue row holds: a phone's portrait (EXIF 6, stored 1200 x 800)
// without a stored turn stands upright, 533 x 800; a stored turn counts after the EXIF mirror.
TEST(ExportCopyTool, StoredTurnOption)
{
    QTemporaryDir dir;
    fixtures::JpegSpec spec;
    spec.width = 1200;
    spec.height = 800;
    spec.orientation = 6;
    const QString in
        = fixtures::writeFile(dir.filePath(QStringLiteral("in.jpg")), fixtures::jpeg(spec));
    const struct
    {
        const char *option;
        QSize size;
        int corner; // of the stored top-left corner: 0 top left, 1 top right, ...
    } cases[] = { { "--stored-turn=none", { 533, 800 }, 1 }, { "--stored-turn=0", { 800, 533 }, 0 },
        { "--stored-turn=90", { 533, 800 }, 3 }, { "--stored-turn=180", { 800, 533 }, 2 },
        { "--stored-turn=270", { 533, 800 }, 1 } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.option);
        const QString out = dir.filePath(QStringLiteral("out.jpg"));
        QProcess tool;
        tool.start(QStringLiteral(PIXELHORST_TOOLS_DIR "/export-copy"),
            { in, out, QStringLiteral("800"), QString::fromLatin1(c.option) });
        ASSERT_TRUE(tool.waitForFinished(60000));
        ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
        EXPECT_EQ(tool.readAllStandardOutput().trimmed(),
            QStringLiteral("%1 x %2").arg(c.size.width()).arg(c.size.height()).toUtf8());
        const QImage copy = imaging::loadFile(out).toQImage();
        EXPECT_EQ(copy.size(), c.size);
        EXPECT_EQ(fixtures::markedCorner(copy), c.corner);
    }
    for (const char *bad : { "--stored-turn=45", "--stored-turn=", "--stored-turn=links" }) {
        QProcess tool;
        tool.start(QStringLiteral(PIXELHORST_TOOLS_DIR "/export-copy"),
            { in, dir.filePath(QStringLiteral("bad.jpg")), QStringLiteral("800"),
                QString::fromLatin1(bad) });
        ASSERT_TRUE(tool.waitForFinished(60000));
        EXPECT_EQ(tool.exitCode(), 2) << bad;
    }
}

TEST_F(ExportDb, ExportedFilesGetTheUsersModeWhateverTheirSource)
{
    const Umask mask(027);
    const int id = row(QStringLiteral("KARTE.JPG"), fixtures::jpeg({ 80, 60 }));
    DM->T_Bild.commitRetaining();
    // An original as a camera card leaves it: readable by its owner alone.
    QFile::setPermissions(archive + QStringLiteral("/bilder_1/KARTE.JPG"),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    ScriptedDialogs dialogs;
    ASSERT_EQ(F_Main->ExportPictures(target + QLatin1Char('/'),
                  { ExportJob(id), ExportJob(id, 40, 40) })
                  .Exported,
        2);
    const QStringList files = filesBelow(target);
    ASSERT_EQ(files.size(), 2);
    for (const QString &f : files)
        EXPECT_EQ(modeOf(target + QLatin1Char('/') + f), 0640u) << f.toStdString();
}

TEST_F(ExportDb, DecryptionIntoTheArchiveNeverReplacesAFile)
{
    const Umask mask(027);
    const QByteArray source = fixtures::jpeg({ 120, 90 });
    const int id = row(QStringLiteral("IMG_8.JPG"), source);
    DM->T_Bild.commitRetaining();
    TBildExportItem j = ExportJob(id, 120, 120);
    j.Crypt = true;
    j.Password = QStringLiteral("Kennwort 1");
    ScriptedDialogs dialogs;
    ASSERT_EQ(F_Main->ExportPictures(target + QLatin1Char('/'), { j }).Exported, 1);

    // The encrypted copy is catalogued, with a JPEG of its base name beside it already.
    const QString folder = archive + QStringLiteral("/bilder_2/");
    const QString png = folder + QStringLiteral("IMG_8.png");
    ASSERT_TRUE(QFile::copy(target + QStringLiteral("/IMG_8.png"), png));
    fixtures::writeFile(folder + QStringLiteral("IMG_8.jpg"), "vorher");
    const int encrypted = row(QStringLiteral("IMG_8.png"), QByteArray(), 502);
    DM->T_Bild.commitRetaining();

    TF_Decrypt dlg;
    dlg.SetSource(png);
    dlg.Edit1->setText(QStringLiteral("falsch"));
    dialogs.expectMessage(picturecrypt::WrongPasswordText());
    EXPECT_FALSE(dlg.B_DecryptClick());
    dlg.Edit1->setText(QStringLiteral("Kennwort 1"));
    ASSERT_TRUE(dlg.B_DecryptClick());
    EXPECT_EQ(dlg.Decrypted().size(), QSize(120, 90));

    db::Dataset &single = DM->IBDS_SinglePicture;
    single.close();
    single.paramByName(QStringLiteral("BildID")).setInteger(encrypted);
    single.open();
    ASSERT_TRUE(F_Main->DecryptIntoArchive(single, png, dlg.Decrypted()));
    EXPECT_EQ(readAll(folder + QStringLiteral("IMG_8.jpg")), QByteArray("vorher"));
    // Written through a private temporary file, it is for every user of the archive all the same.
    EXPECT_EQ(modeOf(folder + QStringLiteral("IMG_8_1.jpg")), 0640u);
    const imaging::Image back = imaging::loadFile(folder + QStringLiteral("IMG_8_1.jpg"));
    EXPECT_EQ(back.width(), 120);
    EXPECT_EQ(back.height(), 90);
    EXPECT_EQ(scalar(QStringLiteral("select B_FILENAME from BILDER where B_ID = %1").arg(encrypted))
                  .toString(),
        QStringLiteral("IMG_8_1.jpg"));
    EXPECT_FALSE(scalar(QStringLiteral("select B_LORES from BILDER where B_ID = %1").arg(encrypted))
                     .toByteArray()
                     .isEmpty());
    EXPECT_EQ(filesBelow(folder).filter(QStringLiteral(".part")), QStringList());
}

// One picture not sent is told in the singular.
TEST_F(ExportDb, OneMissedPictureIsToldAsOne)
{
    const int a = row(QStringLiteral("A.JPG"), fixtures::jpeg({ 40, 30 }));
    DM->T_Bild.commitRetaining();
    ScriptedDialogs dialogs;
    dialogs.expectMessage(QStringLiteral("1 von 2 Bildern wurde nicht exportiert"));
    const TF_Main::ExportOutcome out = F_Main->ExportPictures(
        target + QLatin1Char('/'), { ExportJob(a), ExportJob(987654) });
    EXPECT_EQ(out.Exported, 1);
}
