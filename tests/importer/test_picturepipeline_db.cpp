// Pictures prepared ahead on worker threads: a door's batch must give the catalogue, the archive
// and the log exactly what importing the files one by one gives, and a preparation that no
// longer fits the file or the settings must not reach the catalogue.
#include "../database/dbhelpers.h"
#include "importer/importerrors.h"
#include "importer/picturepipeline.h"
#include "mainwindow/tf_main.h"
#include "platform/imaging/imaging.h"
#include "platform/log/log.h"
#include "settings/tf_setup.h"
#include "support/cataloguefixture.h"
#include "support/importsession.h"
#include "support/picturefixtures.h"
#include "support/scripteddialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QThread>

#include <optional>

#include <gtest/gtest.h>

namespace {

struct Source
{
    const char *name;
    QByteArray bytes;
};

// A batch larger than the workers' window, with what makes one picture differ from the next:
// dates (one that does not convert), orientations, keywords, a position, a duplicate of an
// earlier file within the batch, a truncated picture, a PNG and a file that is no picture.
QList<Source> batch()
{
    QList<Source> files;
    for (int i = 0; i < 14; ++i) {
        fixtures::JpegSpec spec;
        spec.width = 120 + 7 * i;
        spec.height = 90;
        spec.dateTaken = QStringLiteral("2019:07:%1 10:31:02").arg(10 + i);
        spec.orientation = (i % 8) + 1;
        spec.iptc = { fixtures::iptc(25, QStringLiteral("Wort%1").arg(i)) };
        if (i == 3)
            spec.gps = fixtures::gps(47, 25, 17.3, "N", 10, 59, 8.6, "E");
        if (i == 5)
            spec.dateTaken = QStringLiteral("2019:13:45 99:00:00");
        files.append({ nullptr, fixtures::jpeg(spec) });
    }
    const QByteArray again = files[2].bytes;
    files.insert(9, { nullptr, again });
    files.insert(4, { nullptr, fixtures::truncated(files[6].bytes, 0.5) });
    files.insert(7, { nullptr, fixtures::png(50, 40) });
    files.insert(11, { nullptr, QByteArray("kein Bild\n") });
    return files;
}

class PipelinedImport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        catalogue.connect();
        PrepareImport(dir.filePath("Archiv"));
        F_Main->LogMemo1.setLevel(2);
        F_Main->E_PicName->setText("Ferien");
        F_Main->E_Counter->setValue(1);
        F_Main->E_KeyWord->clear();
        F_Main->dtpVorgaben->setDate(QDate(2020, 5, 17));
        F_Main->QuietFileErrors = true;
        setup.CB_Doubletten->setChecked(true);
        setup.setSettingPath(settings::PathSetting::Duplicates, dir.filePath("Doubletten"));
    }
    void TearDown() override { F_Main->QuietFileErrors = false; }

    // Writes the batch (fresh sources, an empty archive and duplicates folder) and returns the
    // files in order.
    QStringList writeBatch()
    {
        for (const char *folder : { "src", "Doubletten" })
            QDir(dir.filePath(folder)).removeRecursively();
        QDir(archiveFolder()).removeRecursively();
        QDir().mkpath(archiveFolder());
        QStringList files;
        const QList<Source> sources = batch();
        for (int i = 0; i < sources.size(); ++i)
            files << fixtures::writeFile(
                dir.filePath(QStringLiteral("src/bild%1.jpg").arg(i, 2, 10, QLatin1Char('0'))),
                sources[i].bytes);
        return files;
    }
    QString archiveFolder() { return dir.filePath("Archiv/") + F_Main->Active_Directory + "/"; }

    // Everything the import leaves: the rows in the order of their ids, the archive and
    // duplicates folders and the import's log lines (without time stamps).
    struct Outcome
    {
        QStringList rows;
        QStringList archive;
        QStringList duplicates;
        QStringList log;
        int counter = 0;
    };
    Outcome run(const std::function<void(const QStringList &)> &import)
    {
        const QStringList files = writeBatch();
        Outcome out;
        LogHandler previous;
        previous = setLogHandler([&](int level, const QString &text) {
            out.log << QString::number(level) + QLatin1Char(' ') + text;
            if (previous)
                previous(level, text);
        });
        F_Main->E_Counter->setValue(1);
        import(files);
        setLogHandler(previous);
        out.rows = column(QStringLiteral(
            "select B_PICTURENAME || '|' || B_FILENAME || '|' || B_PICTUREDATE || '|' || "
            "coalesce(B_KEYWORDS, '') || '|' || coalesce(B_CHECKSUMMD5, '') || '|' || "
            "coalesce(cast(B_LATITUDE as varchar(30)), '') || '|' || "
            "coalesce(cast(B_ROTATION as varchar(10)), '') || '|' || B_DATEITYP || '|' || "
            "B_FILESIZE || '|' || coalesce(cast(hash(B_LORES) as varchar(30)), '') "
            "from BILDER order by B_ID"));
        out.archive = QDir(archiveFolder()).entryList(QDir::Files, QDir::Name);
        out.duplicates = QDir(dir.filePath("Doubletten")).entryList(QDir::Files, QDir::Name);
        out.counter = F_Main->E_Counter->value();
        exec(QStringLiteral("delete from BILDER"));
        return out;
    }

    CatalogueFixture catalogue;
    TF_Setup setup;
    QTemporaryDir dir;
};

} // namespace

TEST_F(PipelinedImport, BatchThroughTheDoorEqualsOneByOne)
{
    const auto oneByOne = [](const QStringList &files) {
        ASSERT_EQ(F_Main->ImportAhead, nullptr);
        for (const QString &file : files) {
            try {
                F_Main->MovePicToDatabase(file, QFileInfo(file).size(), true, 0, {});
            } catch (const EFileError &) {
            }
        }
    };
    run(oneByOne); // the archive folder and the datasets are made, as for any later batch
    const Outcome single = run(oneByOne);
    const Outcome piped = run([](const QStringList &files) {
        ScriptedDialogs dialogs;
        dialogs.expectOpenFiles(files);
        F_Main->A_import->setEnabled(true);
        F_Main->A_import->trigger();
        EXPECT_EQ(F_Main->ImportAhead, nullptr); // the door's workers are gone with it
    });

    // The batch did what it was made for: pictures in, the duplicate moved aside, the
    // truncated picture and the text file refused, the invalid date replaced by the panel's.
    ASSERT_GE(single.rows.size(), 15);
    EXPECT_EQ(single.duplicates, QStringList { "bild12.jpg" });
    EXPECT_EQ(single.counter, 1 + single.rows.size());
    EXPECT_TRUE(single.log.join('\n').contains("[E01 0003]"));

    EXPECT_EQ(piped.rows, single.rows);
    EXPECT_EQ(piped.archive, single.archive);
    EXPECT_EQ(piped.duplicates, single.duplicates);
    EXPECT_EQ(piped.counter, single.counter);
    // The same lines in the same order: the workers' lines are written when their picture's
    // turn comes. Only the door's own lines differ, and the rows' ids.
    const auto comparable = [](QStringList log) {
        log.removeIf([](const QString &line) {
            return line.contains("[M01 0085]") || line.contains("[M01 0031]");
        });
        static const QRegularExpression id(QStringLiteral("(BildID: |BeforeScroll )\\d+"));
        log.replaceInStrings(id, QStringLiteral("\\1#"));
        return log;
    };
    EXPECT_EQ(comparable(piped.log), comparable(single.log));
}

// A file prepared ahead that changes before its turn, or settings changed in between: the row
// holds what the file and the settings are when the picture is imported.
TEST_F(PipelinedImport, StalePreparationIsNotUsed)
{
    struct Case
    {
        const char *what;
        bool rewrite;
        int previewSize;
    };
    const Case cases[] = {
        { "unchanged", false, 0 },
        { "file rewritten", true, 0 },
        { "preview size changed", false, 400 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        setup.SE_MaxPicSize->setValue(300);
        const QByteArray before = fixtures::jpeg({ 400, 300 });
        const QByteArray after = fixtures::jpeg({ 200, 100 });
        const QString file
            = fixtures::writeFile(dir.filePath(QStringLiteral("stale/%1.jpg").arg(c.what)), before);
        int id = 0;
        {
            PicturePipeline ahead({ file }, F_Main->ImportAhead);
            // Let the worker finish with the old state.
            QThread::msleep(300);
            if (c.rewrite) {
                QFile f(file);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write(after);
                f.close();
                // A rewrite within the same second: the size tells it apart.
            }
            if (c.previewSize)
                setup.SE_MaxPicSize->setValue(c.previewSize);
            id = F_Main->MovePicToDatabase(file, QFileInfo(file).size(), false, 0, {});
        }
        ASSERT_GT(id, 0);
        const QByteArray expected = c.rewrite ? after : before;
        EXPECT_EQ(scalar(QStringLiteral("select B_CHECKSUMMD5 from BILDER where B_ID = %1").arg(id))
                      .toString(),
            imaging::md5Hex(expected));
        const imaging::Image preview = imaging::load(
            scalar(QStringLiteral("select B_LORES from BILDER where B_ID = %1").arg(id)).toByteArray());
        const int longSide = c.previewSize ? c.previewSize : 300;
        EXPECT_EQ(std::max(preview.width(), preview.height()), longSide);
        EXPECT_EQ(preview.width() * 100 / preview.height(), c.rewrite ? 200 : 133);
        exec(QStringLiteral("delete from BILDER"));
    }
}

// A door that stops early: the prepared pictures are dropped, never more than a window's worth
// is read ahead, and files passed over do not block the ones after them.
TEST_F(PipelinedImport, MemoryStaysBoundedAndPassedOverFilesAreDropped)
{
    QStringList files;
    for (int i = 0; i < 60; ++i)
        files << fixtures::writeFile(
            dir.filePath(QStringLiteral("many/%1.jpg").arg(i)), fixtures::jpeg({ 64 + i, 48 }));
    const int window = PicturePipeline::windowSize();
    PicturePipeline ahead(files, F_Main->ImportAhead);
    EXPECT_LE(ahead.inFlight(), window);
    for (int i = 0; i < 40; i += 3) {
        const std::optional<PreparedPicture> p = ahead.take(files[i]);
        ASSERT_TRUE(p.has_value()) << i;
        EXPECT_FALSE(p->Error);
        // Read once: the bytes went into the archive copy staged ahead, or are still held.
        EXPECT_EQ(p->Picture.Size, QFileInfo(files[i]).size());
        if (p->Staged.valid()) {
            EXPECT_EQ(QFileInfo(p->Staged.path()).size(), QFileInfo(files[i]).size());
            EXPECT_TRUE(p->Staged.flushed()); // on the disk before the import may name it
        } else
            EXPECT_EQ(p->Picture.Bytes.size(), QFileInfo(files[i]).size());
        EXPECT_TRUE(p->Description.Described);
        EXPECT_FALSE(p->Description.Preview.isEmpty());
        EXPECT_LE(ahead.inFlight(), 2 * window);
    }
    // Taken once only; an unannounced file has no preparation.
    EXPECT_FALSE(ahead.take(files[0]).has_value());
    EXPECT_FALSE(ahead.take(dir.filePath("elsewhere.jpg")).has_value());
    // A file passed over a moment ago is still there when it is asked for late.
    EXPECT_TRUE(ahead.take(files[37]).has_value());
}
