// Export of resampled copies: 100 photo-like 24 MP JPEGs, made and catalogued in the run, are
// exported by TF_Main::ExportPictures into a folder at 1600 x 1600 (aspect kept, quality 80).
// The floor is vipsthumbnail making the same copies, the files split over one process per core,
// each process with one worker thread (VIPS_CONCURRENCY=1), so that the floor uses the cores
// once and not cores x threads. One untimed run of each side, then three rounds in alternating
// order; the medians are compared. Exits 1 when the ratio is above 1.3.
//
// $PIXELHORST_BENCH_EXPORT_PICTURES sets another number of pictures for a quick trial.
#include "database/tdm.h"
#include "mainwindow/tf_main.h"
#include "platform/imaging/imaging.h"
#include "settings/tf_setup.h"
#include "support/cataloguefixture.h"
#include "support/importsession.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent>

#include <vips/vips8>

#include "benchreport.h"

#include <cstdio>

namespace {

// A picture with the structure of a photograph: smooth shapes, edges and fine grain, so that
// decoding and resampling cost what they cost for a camera's JPEG (about 6 to 9 MB).
QByteArray photoLike(int seed)
{
    using vips::VImage;
    const int w = 6000;
    const int h = 4000;
    std::vector<VImage> bands;
    for (int b = 0; b < 3; ++b) {
        VImage coarse = VImage::gaussnoise(w / 40, h / 40,
            VImage::option()->set("mean", 128.0)->set("sigma", 60.0)->set("seed", seed * 7 + b));
        VImage smooth = coarse.resize(40.0, VImage::option()->set("kernel", VIPS_KERNEL_CUBIC));
        VImage grain = VImage::gaussnoise(w, h,
            VImage::option()->set("mean", 0.0)->set("sigma", 10.0)->set("seed", seed * 13 + b));
        bands.push_back((smooth + grain).cast(VIPS_FORMAT_UCHAR));
    }
    VImage image = bands[0].bandjoin({ bands[1], bands[2] })
                       .copy(VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    void *data = nullptr;
    size_t size = 0;
    image.write_to_buffer(".jpg", &data, &size, VImage::option()->set("Q", 92));
    QByteArray bytes(static_cast<const char *>(data), qsizetype(size));
    g_free(data);
    return bytes;
}

double exportOnce(const QList<TBildExportItem> &jobs, const QString &target)
{
    QDir(target).removeRecursively();
    QElapsedTimer t;
    t.start();
    const TF_Main::ExportOutcome out = F_Main->ExportPictures(target + QLatin1Char('/'), jobs);
    const double seconds = t.elapsed() / 1000.0;
    if (out.Exported != jobs.size()) {
        std::fprintf(stderr, "export: only %d of %lld exported\n", out.Exported,
            static_cast<long long>(jobs.size()));
        std::exit(2);
    }
    return seconds;
}

double vipsthumbnailOnce(const QStringList &files, const QString &target)
{
    QDir(target).removeRecursively();
    QDir().mkpath(target);
    const int processes = std::max(1, QThread::idealThreadCount());
    std::vector<std::unique_ptr<QProcess>> running;
    QElapsedTimer t;
    t.start();
    for (int p = 0; p < processes; ++p) {
        QStringList args { QStringLiteral("-s"), QStringLiteral("1600x1600"), QStringLiteral("-o"),
            target + QStringLiteral("/tn_%s.jpg[Q=80]") };
        bool any = false;
        for (int i = p; i < files.size(); i += processes) {
            args << files[i];
            any = true;
        }
        if (!any)
            continue;
        auto proc = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VIPS_CONCURRENCY"), QStringLiteral("1"));
        proc->setProcessEnvironment(env);
        proc->start(QStringLiteral("vipsthumbnail"), args);
        running.push_back(std::move(proc));
    }
    for (auto &proc : running) {
        if (!proc->waitForFinished(600000) || proc->exitCode() != 0) {
            std::fprintf(stderr, "vipsthumbnail failed: %s\n",
                proc->readAllStandardError().constData());
            std::exit(2);
        }
    }
    return t.elapsed() / 1000.0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    UnattendedDialogs dialogs;
    const int count = qEnvironmentVariableIntValue("PIXELHORST_BENCH_EXPORT_PICTURES") > 0
        ? qEnvironmentVariableIntValue("PIXELHORST_BENCH_EXPORT_PICTURES")
        : 100;

    CatalogueFixture fx;
    fx.connect();
    TF_Setup setup;
    QTemporaryDir work;
    const QString archive = work.filePath(QStringLiteral("Archiv"));
    const QString folder = archive + QStringLiteral("/bilder_1");
    QDir().mkpath(folder);
    setup.setSettingPath(settings::PathSetting::ArchiveRoot, archive);
    setup.setSettingPath(settings::PathSetting::Restore, QString());
    setup.CB_DontMove->setChecked(false);
    F_Main->LogMemo1.setLevel(0);

    std::printf("making %d photo-like 24 MP JPEGs …\n", count);
    std::fflush(stdout);
    imaging::init();
    QList<int> seeds;
    for (int i = 0; i < count; ++i)
        seeds << i;
    QStringList files;
    for (int i = 0; i < count; ++i)
        files << folder + QStringLiteral("/IMG_%1.JPG").arg(i, 4, 10, QLatin1Char('0'));
    QtConcurrent::blockingMap(seeds, [&](int i) {
        QFile f(files[i]);
        if (f.open(QIODevice::WriteOnly))
            f.write(photoLike(i + 1));
    });

    db::Query q(&DM->DB_Bild, &DM->T_Bild);
    q.setSql(QStringLiteral("insert into DIRECTORIES (DIR_ID, DIR_DIRECTORY, DIR_ERASED) values "
                            "(501, 'bilder_1', 'N')"));
    q.execQuery();
    q.close();
    q.setSql(QStringLiteral("insert into BILDER (B_ID, B_FILENAME, B_FILEPATH, B_DIR_ID, B_ROTATION) "
                            "values (gen_id(B_ID_GEN, 1), :NAME, '', 501, 0) returning B_ID"));
    QList<TBildExportItem> jobs;
    for (const QString &file : files) {
        q.paramByName(QStringLiteral("NAME")).setString(QFileInfo(file).fileName());
        q.execQuery();
        TBildExportItem job;
        job.BildID = q.fieldByName(QStringLiteral("B_ID")).asInteger();
        job.Breite = 1600;
        job.Hoehe = 1600;
        job.KeepAspect = true;
        job.JPGCompression = 80;
        jobs << job;
        q.close();
    }
    DM->T_Bild.commitRetaining();
    DM->IBDS_Dirs.close();

    const benchreport::Medians m = benchreport::CompareMedians(3,
        [&] { return exportOnce(jobs, work.filePath(QStringLiteral("export"))); },
        [&] { return vipsthumbnailOnce(files, work.filePath(QStringLiteral("thumbs"))); });
    std::printf("export_resample: %d pictures, vipsthumbnail %d processes of one thread\n", count,
        QThread::idealThreadCount());
    return benchreport::Report("export, resampled to 1600 (median of 3)", m.ours, m.floor, 1.3,
               "s")
        ? 0
        : 1;
}
