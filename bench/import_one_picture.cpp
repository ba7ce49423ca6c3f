// The wait for one picture: a single camera picture (24 megapixels, about 10 MB, EXIF, IPTC and
// GPS) imported into a catalogue of 10,000 pictures with the duplicate test on, as the scanner or
// a hot folder with one new file hands it over (nothing to prepare ahead), against the floor of
// the same work done by the libraries in this warm process, no program started: the file read
// once, its MD5, a 300-pixel preview through libvips (JPEG quality 50), the copy into an archive
// folder flushed to disk with its folder, and one insert of a row like ours (preview and keyword
// text as blobs) through the client library into a second copy of the same catalogue, committed.
// Both sides use one libvips thread. Rounds alternate; the medians of the wall time count, and
// the CPU time per picture of both sides (this process's) is shown. Target: ours <= 1.25 x floor.
// The import of many pictures is bench/import_throughput.
#include "benchreport.h"
#include "camerapicture.h"
#include "picturecatalogue.h"

#include "database/tdm.h"
#include "mainwindow/tf_main.h"
#include "platform/imaging/imaging.h"
#include "settings/tf_setup.h"
#include "support/importsession.h"
#include "support/picturefixtures.h"
#include "support/temphome.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>

#include <vips/vips8>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int kPictures = 10000;
constexpr int kRounds = 7;
constexpr double kTarget = 1.25;

QByteArray withRound(const QByteArray &picture, int round)
{
    imaging::Metadata md;
    md.dateTaken = QStringLiteral("2019:07:14 10:31:02");
    md.orientation = 1;
    md.gps = fixtures::gps(47, 25, 17.3, "N", 10, 59, 8.6, "E");
    md.gps.hasAltitude = true;
    md.gps.altitude = 2962;
    md.iptc = { fixtures::iptc(5, QStringLiteral("Runde %1").arg(round)),
        fixtures::iptc(25, "Berg"), fixtures::iptc(25, "Gipfel"), fixtures::iptc(25, "Schnee"),
        fixtures::iptc(90, "Garmisch"), fixtures::iptc(120, "Blick vom Gipfel") };
    return imaging::writeMetadata(picture, md);
}

// The floor's work for one picture; the CPU time is the process's over the same span.
struct FloorSide
{
    picturecatalogue::ClientAttachment &catalogue;
    picturecatalogue::ClientStatement &insert;
    QString archive;

    void run(const QString &file)
    {
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly))
            throw std::runtime_error("picture cannot be read");
        const QByteArray bytes = in.readAll();
        in.close();
        const QByteArray md5
            = QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex().toUpper();

        VipsBlob *blob = vips_blob_new(nullptr, bytes.constData(), size_t(bytes.size()));
        QByteArray preview;
        try {
            const vips::VImage thumb = vips::VImage::thumbnail_buffer(
                blob, 300, vips::VImage::option()->set("height", 300));
            void *data = nullptr;
            size_t size = 0;
            thumb.write_to_buffer(".jpg", &data, &size, vips::VImage::option()->set("Q", 50));
            preview = QByteArray(static_cast<const char *>(data), qsizetype(size));
            g_free(data);
        } catch (const vips::VError &) {
            vips_area_unref(VIPS_AREA(blob));
            throw std::runtime_error("preview cannot be made");
        }
        vips_area_unref(VIPS_AREA(blob));

        const QString name = QFileInfo(file).fileName();
        const QByteArray copy = QFile::encodeName(archive + QLatin1Char('/') + name);
        const int fd = ::open(copy.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        bool written = fd >= 0;
        for (qsizetype done = 0; written && done < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
            written = n > 0;
            done += n > 0 ? n : 0;
        }
        written = written && ::fsync(fd) == 0;
        if (fd >= 0)
            written = ::close(fd) == 0 && written;
        const int folder = ::open(QFile::encodeName(archive).constData(), O_RDONLY | O_DIRECTORY);
        written = folder >= 0 && ::fsync(folder) == 0 && written;
        if (folder >= 0)
            ::close(folder);
        if (!written)
            throw std::runtime_error("copy cannot be written");

        Firebird::ITransaction *tra = catalogue.startTransaction();
        insert.execute(tra,
            { name.toUtf8(), QByteArray("2019-07-14 10:31:02"), preview,
                QByteArray("Berg, Gipfel, Schnee"), name.toUtf8(), name.toUtf8(),
                QByteArray("Archiv\\00001\\"), QByteArray("1"), QByteArray::number(bytes.size()),
                QByteArray("0"), md5, QByteArray("47.42147"), QByteArray("10.98572"),
                QByteArray("2962"), QByteArray("N"), QByteArray("0"), QByteArray("0") });
        catalogue.run([&] { tra->commit(catalogue.status()); });
    }
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("VIPS_CONCURRENCY", "1");
    QApplication app(argc, argv);
    TempHome home;
    const QString work = home.root() + QStringLiteral("/bench");
    QDir().mkpath(work + QStringLiteral("/src"));
    QDir().mkpath(work + QStringLiteral("/floor"));

    auto main = std::make_unique<TF_Main>();
    main->LogMemo1.setDirectory(work + QStringLiteral("/log/"));
    QDir().mkpath(work + QStringLiteral("/log"));
    main->LogMemo1.setActive(true);
    main->LogMemo1.setLevel(0);
    auto setup = std::make_unique<TF_Setup>();
    auto dm = std::make_unique<TDM>();
    UnattendedDialogs dialogs;
    imaging::setConcurrency(1);

    const picturecatalogue::Shape shape = picturecatalogue::KeywordIndexShape(kPictures, true);
    std::unique_ptr<picturecatalogue::ClientAttachment> floorCatalogue;
    std::unique_ptr<picturecatalogue::ClientStatement> floorInsert;
    try {
        ConnectCatalogue(picturecatalogue::CopyCatalogue(work, shape));
        PrepareImport(work + QStringLiteral("/Archiv"));
        QDir().mkpath(work + QStringLiteral("/floordb"));
        floorCatalogue = std::make_unique<picturecatalogue::ClientAttachment>(
            picturecatalogue::CopyCatalogue(work + QStringLiteral("/floordb"), shape));
        floorInsert = std::make_unique<picturecatalogue::ClientStatement>(*floorCatalogue,
            QStringLiteral("insert into BILDER (B_ID, B_FILENAME, B_PICTUREDATE, B_LORES, "
                           "B_KEYWORDS, B_PICTURENAME, B_BILDSERIE, B_FILEPATH, B_DIR_ID, "
                           "B_FILESIZE, B_DATEITYP, B_CHECKSUMMD5, B_LATITUDE, B_LONGITUDE, "
                           "B_ALTITUDE, B_REGISTERED, B_QUALITY, B_ROTATION) values "
                           "(gen_id(B_ID_GEN, 1), ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                           "?, ?)"));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "import_one_picture: catalogue: %s\n", e.what());
        return 1;
    }
    FloorSide floorSide { *floorCatalogue, *floorInsert, work + QStringLiteral("/floor") };
    setup->CB_Doubletten->setChecked(true);
    setup->setSettingPath(settings::PathSetting::Duplicates, work + QStringLiteral("/Doubletten"));

    const QByteArray picture = cameraPicture();
    QStringList ours, theirs;
    for (int round = 0; round <= kRounds; ++round) {
        ours << fixtures::writeFile(
            QStringLiteral("%1/src/kamera_%2.jpg").arg(work).arg(round), withRound(picture, round));
        theirs << fixtures::writeFile(QStringLiteral("%1/src/werkzeug_%2.jpg").arg(work).arg(round),
            withRound(picture, 100 + round));
    }
    std::printf("picture: 6000 x 4000, %.1f MB; catalogue: %d pictures, %d words\n",
        QFileInfo(ours.first()).size() / 1e6, kPictures, shape.vocabulary);

    std::vector<double> oursMs, floorMs, oursCpu, floorCpu;
    // Round 0 warms both sides up (datasets opened, programs in the page cache); then the order
    // alternates.
    for (int round = 0; round <= kRounds; ++round) {
        const auto oursOnce = [&]() -> bool {
            const double cpu = benchreport::CpuSeconds();
            QElapsedTimer timer;
            timer.start();
            int id = 0;
            try {
                id = main->MovePicToDatabase(
                    ours[round], QFileInfo(ours[round]).size(), true, 0, TBildKeyWordItem());
            } catch (const std::exception &e) {
                std::fprintf(stderr, "import_one_picture: import failed: %s\n", e.what());
                return false;
            }
            const qint64 ns = timer.nsecsElapsed();
            const double cpuUsed = benchreport::CpuSeconds() - cpu;
            if (id <= 0) {
                std::fprintf(stderr, "import_one_picture: the picture was not imported\n");
                return false;
            }
            if (round > 0) {
                oursMs.push_back(ns / 1e6);
                oursCpu.push_back(cpuUsed);
            }
            return true;
        };
        const auto floorOnce = [&]() -> bool {
            const double cpu = benchreport::CpuSeconds();
            QElapsedTimer timer;
            timer.start();
            try {
                floorSide.run(theirs[round]);
            } catch (const std::exception &e) {
                std::fprintf(stderr, "import_one_picture: floor: %s\n", e.what());
                return false;
            }
            const qint64 ns = timer.nsecsElapsed();
            if (round > 0) {
                floorMs.push_back(ns / 1e6);
                floorCpu.push_back(benchreport::CpuSeconds() - cpu);
            }
            return true;
        };
        const bool ok = round % 2 == 0 ? floorOnce() && oursOnce() : oursOnce() && floorOnce();
        if (!ok)
            return 1;
    }
    const bool met = benchreport::Report("import one picture (ms)", benchreport::Median(oursMs),
        benchreport::Median(floorMs), kTarget, "ms");
    benchreport::ReportCpu("CPU per picture (median)", benchreport::Median(oursCpu),
        benchreport::Median(floorCpu), "picture");
    try {
        dm->DB_Bild.close();
    } catch (const std::exception &) {
    }
    return met ? 0 : 1;
}
