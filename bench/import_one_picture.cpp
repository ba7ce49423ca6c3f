// The wait for one picture: a single camera picture (24 megapixels, about 10 MB, EXIF, IPTC and
// GPS) imported into a catalogue of 10,000 pictures with the duplicate test on, as the scanner or
// a hot folder with one new file hands it over (nothing to prepare ahead), against the floor of
// the same work done by the standard tools: vipsthumbnail for the preview, md5sum for the
// checksum, cp into the archive. Both sides use one libvips thread. Rounds alternate; the medians
// count. Target: ours <= 1.25 x floor. The import of many pictures is bench/import_throughput.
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
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>

#include <vips/vips8>

#include <algorithm>
#include <cstdio>
#include <vector>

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

qint64 runTools(const QString &file, const QString &archiveFolder, const QString &scratch)
{
    QElapsedTimer timer;
    timer.start();
    const auto tool = [](const QString &program, const QStringList &args) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.setStandardOutputFile(QProcess::nullDevice());
        p.start(program, args);
        return p.waitForFinished(120000) && p.exitCode() == 0;
    };
    const bool ok = tool(QStringLiteral("vipsthumbnail"),
                        { QStringLiteral("--size"), QStringLiteral("300"), QStringLiteral("-o"),
                            scratch + QStringLiteral("/x.jpg[Q=50]"), file })
        && tool(QStringLiteral("md5sum"), { file })
        && tool(QStringLiteral("cp"), { file, archiveFolder });
    return ok ? timer.nsecsElapsed() : -1;
}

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
    QDir().mkpath(work + QStringLiteral("/scratch"));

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
    try {
        ConnectCatalogue(picturecatalogue::CopyCatalogue(work, shape));
        PrepareImport(work + QStringLiteral("/Archiv"));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "import_one_picture: catalogue: %s\n", e.what());
        return 1;
    }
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

    std::vector<double> oursMs, floorMs;
    // Round 0 warms both sides up (datasets opened, programs in the page cache); then the order
    // alternates.
    for (int round = 0; round <= kRounds; ++round) {
        const auto oursOnce = [&]() -> bool {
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
            if (id <= 0) {
                std::fprintf(stderr, "import_one_picture: the picture was not imported\n");
                return false;
            }
            if (round > 0)
                oursMs.push_back(ns / 1e6);
            return true;
        };
        const auto floorOnce = [&]() -> bool {
            const qint64 tools = runTools(
                theirs[round], work + QStringLiteral("/floor/"), work + QStringLiteral("/scratch"));
            if (tools < 0) {
                std::fprintf(stderr, "import_one_picture: vipsthumbnail, md5sum or cp failed\n");
                return false;
            }
            if (round > 0)
                floorMs.push_back(tools / 1e6);
            return true;
        };
        const bool ok = round % 2 == 0 ? floorOnce() && oursOnce() : oursOnce() && floorOnce();
        if (!ok)
            return 1;
    }
    const bool met = benchreport::Report("import one picture (ms)", benchreport::Median(oursMs),
        benchreport::Median(floorMs), kTarget, "ms");
    try {
        dm->DB_Bild.close();
    } catch (const std::exception &) {
    }
    return met ? 0 : 1;
}
