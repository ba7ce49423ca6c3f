// Importing a folder of camera pictures through the import dialog's door into a fresh catalogue
// (duplicate test on, previews of 300 pixels), against the floor of the same work done by the
// standard tools on every core: one chain per core over its share of the files, each tool
// started once per chain (md5sum of the files, one vipsthumbnail to 300 pixels with one libvips
// thread, cp, then sync of every copy and its folder, as the import flushes its copies). The
// pictures (12 to 24 megapixels, EXIF dates) are made once into the benchmark data folder and
// reused. Rounds alternate; medians of pictures per second are compared, and the wall time and
// CPU time per picture of both sides are shown (ours: the process over the import; the floor:
// its ended child processes). Target: the floor's rate / ours <= 1.0.
// Then the peak memory of an import of the same pictures in a process of its own (the
// test-support program import-run, a fresh catalogue, the copies flushed as above). Target: at
// most 300 MB.
//
//   build/bench/import_throughput        (PIXELHORST_BENCH_IMPORT_PICTURES=<n> for a trial)
#include "benchreport.h"
#include "camerapicture.h"

#include "database/tdm.h"
#include "importer/picturepipeline.h"
#include "mainwindow/tf_main.h"
#include "platform/db/query.h"
#include "platform/imaging/imaging.h"
#include "settings/tf_setup.h"
#include "support/cataloguefixture.h"
#include "support/importsession.h"
#include "support/temphome.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <vips/vips8>

#include <atomic>
#include <cstdio>
#include <memory>

namespace {

constexpr int kRounds = 3; // pairs, after one untimed run of each side
constexpr double kTarget = 1.0;
constexpr double kPeakMegabytes = 300;

int pictureCount()
{
    const int n = qEnvironmentVariableIntValue("PIXELHORST_BENCH_IMPORT_PICTURES");
    return n > 0 ? n : 200;
}

// A camera-like picture of 12 to 24 megapixels with an EXIF date and orientation.
QByteArray numberedPicture(int n)
{
    static const int sizes[][2] = { { 4000, 3000 }, { 4608, 3456 }, { 5472, 3648 }, { 6000, 4000 } };
    const QByteArray bytes = cameraPicture(sizes[n % 4][0], sizes[n % 4][1]);
    imaging::Metadata md;
    md.dateTaken = QStringLiteral("2021:08:%1 %2:14:05")
                       .arg(1 + n % 28, 2, 10, QLatin1Char('0'))
                       .arg(8 + n % 12, 2, 10, QLatin1Char('0'));
    md.orientation = 1;
    return imaging::writeMetadata(bytes, md);
}

// The pictures, made once (in parallel) into the benchmark data folder.
QStringList cameraPictures(int count)
{
    const QString env = qEnvironmentVariable("PIXELHORST_BENCH_DATA");
    const QString dir = (env.isEmpty() ? QCoreApplication::applicationDirPath()
                                           + QStringLiteral("/bench-data")
                                       : env)
        + QStringLiteral("/camera-pictures");
    QDir().mkpath(dir);
    QLockFile lock(dir + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    if (!lock.lock())
        throw std::runtime_error("picture folder lock not available");
    QStringList files;
    QList<int> missing;
    for (int i = 0; i < count; ++i) {
        files << QStringLiteral("%1/IMG_%2.JPG").arg(dir).arg(i + 1, 4, 10, QLatin1Char('0'));
        if (!QFileInfo::exists(files.last()))
            missing << i;
    }
    if (!missing.isEmpty()) {
        std::fprintf(stderr, "making %lld camera pictures in %s (once) ...\n",
            static_cast<long long>(missing.size()), qPrintable(dir));
        imaging::init(); // libvips started before the makers run in parallel
        std::atomic<bool> failed = false;
        QtConcurrent::blockingMap(missing, [&](int i) {
            QByteArray bytes;
            try {
                bytes = numberedPicture(i);
            } catch (const std::exception &e) {
                std::fprintf(stderr, "import_throughput: picture %d: %s\n", i, e.what());
                failed = true;
                return;
            }
            const QString part = files[i] + QStringLiteral(".part");
            QFile f(part);
            if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
                failed = true;
                return;
            }
            f.close();
            if (!QFile::rename(part, files[i]))
                failed = true;
        });
        if (failed)
            throw std::runtime_error("camera pictures cannot be written");
    }
    return files;
}

// The import dialog chooses the benchmark's files.
class ChoosingDialogs : public UnattendedDialogs
{
public:
    QStringList Files;
    QStringList openFiles(const QString &, const QString &, const QString &, QWidget *) override
    {
        return Files;
    }
};

struct Side
{
    std::vector<double> rates; // pictures per second
    std::vector<double> seconds; // wall time of the whole import
    std::vector<double> cpu; // CPU seconds per picture
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TempHome home;
    const QString work = home.root() + QStringLiteral("/bench");
    QDir().mkpath(work);

    auto main = std::make_unique<TF_Main>();
    QDir().mkpath(work + QStringLiteral("/log"));
    main->LogMemo1.setDirectory(work + QStringLiteral("/log/"));
    main->LogMemo1.setActive(true);
    main->LogMemo1.setLevel(0);
    auto setup = std::make_unique<TF_Setup>();
    auto dm = std::make_unique<TDM>();
    ChoosingDialogs dialogs;

    const int count = pictureCount();
    QStringList files;
    const QString fresh = work + QStringLiteral("/fresh.fdb");
    try {
        files = cameraPictures(count);
        MakeCatalogue(fresh);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "import_throughput: %s\n", e.what());
        return 1;
    }
    dialogs.Files = files;
    qint64 bytes = 0;
    for (const QString &f : files)
        bytes += QFileInfo(f).size();
    const int cores = QThread::idealThreadCount();
    std::printf("%d camera pictures (12 to 24 megapixels), %.0f MB; %d cores, %d read ahead\n",
        count, bytes / 1e6, cores, PicturePipeline::windowSize());
    std::fflush(stdout);

    Side ours, floor;
    bool failed = false;
    int round = 0;

    const auto oursOnce = [&] {
        ++round;
        const QString catalogue = work + QStringLiteral("/round.fdb");
        const QString archive = work + QStringLiteral("/Archiv");
        QDir(archive).removeRecursively();
        QFile::remove(catalogue);
        QFile::copy(fresh, catalogue);
        QFile::setPermissions(catalogue, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        try {
            ConnectCatalogue(catalogue);
            PrepareImport(archive);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "import_throughput: catalogue: %s\n", e.what());
            failed = true;
            return;
        }
        setup->CB_Doubletten->setChecked(true);
        setup->setSettingPath(settings::PathSetting::Duplicates, work + QStringLiteral("/Doubletten"));
        main->A_import->setEnabled(true);

        const double cpu0 = benchreport::CpuSeconds(RUSAGE_SELF);
        QElapsedTimer timer;
        timer.start();
        main->A_import->trigger();
        const double seconds = timer.nsecsElapsed() / 1e9;
        const double cpu = benchreport::CpuSeconds(RUSAGE_SELF) - cpu0;

        int rows = 0;
        try {
            db::Query q(&dm->DB_Bild, &dm->T_Bild);
            q.setSql({ QStringLiteral("select count(*) from BILDER") });
            q.execQuery();
            rows = q.field(0).asInteger();
            dm->DB_Bild.close();
        } catch (const std::exception &e) {
            std::fprintf(stderr, "import_throughput: %s\n", e.what());
        }
        if (rows != count) {
            std::fprintf(stderr, "import_throughput: %d of %d pictures imported\n", rows, count);
            failed = true;
        }
        ours.rates.push_back(count / seconds);
        ours.seconds.push_back(seconds);
        ours.cpu.push_back(cpu / count);
        std::printf("  ours:  %6.2f pictures/s, %6.2f s, CPU %.0f %% (%.3f s per picture)\n",
            count / seconds, seconds, 100 * cpu / seconds, cpu / count);
        std::fflush(stdout);
        QDir(archive).removeRecursively();
    };

    // One chain per core over its share of the files, each tool started once per chain.
    QList<QStringList> shares(cores);
    for (int i = 0; i < files.size(); ++i)
        shares[i % cores] << files[i];
    const auto floorOnce = [&] {
        const QString target = work + QStringLiteral("/floor");
        const QString thumbs = work + QStringLiteral("/thumbs");
        QDir(target).removeRecursively();
        QDir(thumbs).removeRecursively();
        QDir().mkpath(thumbs);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VIPS_CONCURRENCY"), QStringLiteral("1"));
        // $1: the thumbnail folder, $2: the chain's copy folder, then its files. The copies and
        // their folder are flushed to disk at the end, as the import flushes each copy.
        static const QString chain = QStringLiteral(
            "t=$1; d=$2; shift 2; md5sum \"$@\" >/dev/null "
            "&& vipsthumbnail --size 300 -o \"$t/%s.jpg[Q=50]\" \"$@\" "
            "&& cp \"$@\" \"$d/\" && sync \"$d\"/* \"$d\"");
        std::vector<std::unique_ptr<QProcess>> chains;
        const double cpu0 = benchreport::CpuSeconds(RUSAGE_CHILDREN);
        QElapsedTimer timer;
        timer.start();
        for (int c = 0; c < cores; ++c) {
            if (shares[c].isEmpty())
                continue;
            const QString copies = QStringLiteral("%1/%2").arg(target).arg(c);
            QDir().mkpath(copies);
            auto p = std::make_unique<QProcess>();
            p->setProcessEnvironment(env);
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p->setStandardOutputFile(QProcess::nullDevice());
            p->start(QStringLiteral("sh"),
                QStringList { QStringLiteral("-c"), chain, QStringLiteral("sh"), thumbs, copies }
                    + shares[c]);
            chains.push_back(std::move(p));
        }
        bool ok = true;
        for (const auto &p : chains)
            ok = p->waitForFinished(-1) && p->exitStatus() == QProcess::NormalExit
                && p->exitCode() == 0 && ok;
        const double seconds = timer.nsecsElapsed() / 1e9;
        const double cpu = benchreport::CpuSeconds(RUSAGE_CHILDREN) - cpu0;
        int copied = 0;
        for (int c = 0; c < cores; ++c)
            copied += QDir(QStringLiteral("%1/%2").arg(target).arg(c)).entryList(QDir::Files).size();
        if (!ok || copied != count
            || QDir(thumbs).entryList(QDir::Files).size() != count) {
            std::fprintf(stderr, "import_throughput: md5sum, vipsthumbnail, cp or sync failed\n");
            failed = true;
        }
        floor.rates.push_back(count / seconds);
        floor.seconds.push_back(seconds);
        floor.cpu.push_back(cpu / count);
        std::printf("  floor: %6.2f pictures/s, %6.2f s, CPU %.0f %% (%.3f s per picture)\n",
            count / seconds, seconds, 100 * cpu / seconds, cpu / count);
        std::fflush(stdout);
        QDir(target).removeRecursively();
        QDir(thumbs).removeRecursively();
    };

    // One untimed run of each side (page cache, datasets), then alternating pairs.
    oursOnce();
    floorOnce();
    ours = {};
    floor = {};
    benchreport::AlternatingRounds(kRounds, oursOnce, floorOnce);
    if (failed)
        return 1;

    const double oursRate = benchreport::Median(ours.rates);
    const double floorRate = benchreport::Median(floor.rates);
    std::printf("wall time of %d pictures (median): ours %.2f s, floor %.2f s\n", count,
        benchreport::Median(ours.seconds), benchreport::Median(floor.seconds));
    const bool met = benchreport::Report("import of camera pictures (pictures/s)", oursRate,
        floorRate, kTarget, "pic/s", true);
    benchreport::ReportCpu("CPU per picture (median)", benchreport::Median(ours.cpu),
        benchreport::Median(floor.cpu), "picture");

    // The peak memory of one import in a process of its own, which says it itself: the
    // benchmark's process holds the rounds before it, and a child's resource usage counts the
    // parent's peak from before its program was started.
    const QString catalogue = work + QStringLiteral("/memory.fdb");
    const QString archive = work + QStringLiteral("/memory-archive");
    QFile::copy(fresh, catalogue);
    QFile::setPermissions(catalogue, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString importRun
        = QCoreApplication::applicationDirPath() + QStringLiteral("/../tests/import-run");
    QProcess run;
    run.setStandardOutputFile(QProcess::nullDevice());
    run.start(importRun,
        { catalogue, archive, QFileInfo(files.first()).absolutePath(),
            QStringLiteral("--peak-memory") });
    run.waitForFinished(-1);
    const QString said = QString::fromLocal8Bit(run.readAllStandardError());
    const QRegularExpressionMatch peak
        = QRegularExpression(QStringLiteral("peak memory (\\d+) kB")).match(said);
    QDir(archive).removeRecursively();
    const bool ran = run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0
        && peak.hasMatch();
    if (!ran)
        std::fprintf(stderr, "import_throughput: %s failed: %s\n", qPrintable(importRun),
            qPrintable(said));
    const QString what = QStringLiteral("peak memory of an import of %1 pictures").arg(count);
    const bool memoryMet = benchreport::ReportLimit(qPrintable(what),
        ran ? peak.captured(1).toDouble() / 1024 : 0, kPeakMegabytes, "MB");
    return met && memoryMet ? 0 : 1;
}
