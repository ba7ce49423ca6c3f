// GPX import into a copy of the 100,000-picture catalogue: files of 10,000 and 100,000 track
// points through ImportGpxFile (the data module's connection and transaction, the import's
// savepoint, the retaining commit). The floor is isql-fb inserting the same waypoint rows from
// one script into the same file, its own start and attach subtracted. Rounds alternate, medians
// are compared. Targets: ten times the points take at most twelve times as long, and 100,000
// points take at most twice the floor.
#include "picturecatalogue.h"

#include "geo/gpximport.h"

#include <QApplication>
#include <QTextStream>

namespace {

const int kRounds = 3;

QString pointTime(int i)
{
    return QDateTime(QDate(2024, 5, 1), QTime(6, 0), Qt::UTC)
        .addSecs(i)
        .toString(QStringLiteral("yyyy-MM-ddThh:mm:ssZ"));
}

double lat(int i)
{
    return 47.0 + (i % 100000) * 0.00001;
}

double lon(int i)
{
    return 8.0 + (i % 77777) * 0.00001;
}

double ele(int i)
{
    return 400.0 + (i % 500) * 0.5;
}

// One track of one segment with count points.
QString writeGpx(const QString &dir, int count)
{
    const QString path = dir + QStringLiteral("/track-%1.gpx").arg(count);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error("GPX file cannot be written");
    QTextStream out(&f);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"bench\">\n"
        << "<trk><name>Tour " << count << "</name><trkseg>\n";
    for (int i = 0; i < count; ++i)
        out << "<trkpt lat=\"" << QString::number(lat(i), 'f', 6) << "\" lon=\""
            << QString::number(lon(i), 'f', 6) << "\"><ele>" << QString::number(ele(i), 'f', 1)
            << "</ele><time>" << pointTime(i) << "</time></trkpt>\n";
    out << "</trkseg></trk>\n</gpx>\n";
    return path;
}

// The same rows as isql-fb script: a track, then one insert per point, one commit.
QString isqlScript(int count, int round)
{
    QString script;
    QTextStream out(&script);
    const int track = -1000 - round;
    out << "insert into GPSTRACKS (GPST_ID, GPST_NAME) values (" << track << ", 'isql');\n";
    for (int i = 0; i < count; ++i)
        out << "insert into GPSWAYPOINTS (GPSW_ID, GPSW_GPSTID, GPSW_LAT, GPSW_LON, GPSW_ELEV, "
               "GPSW_TIME) values (gen_id(GPSW_ID_GEN, 1), "
            << track << ", " << QString::number(lat(i), 'f', 6) << ", "
            << QString::number(lon(i), 'f', 6) << ", " << QString::number(ele(i), 'f', 1)
            << ", '" << pointTime(i).chopped(1).replace(u'T', u' ') << "');\n";
    out << "commit;\n";
    return script;
}

double oursRun(TDM &dm, const QString &file, const QString &gpx)
{
    picturecatalogue::ConnectDataModule(dm, file);
    QElapsedTimer timer;
    timer.start();
    ImportGpxFile(gpx, [](const QString &) {});
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    dm.DB_Bild.close();
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    picturecatalogue::UseOffscreenPlatform();
    QApplication app(argc, argv);
    try {
        QTemporaryDir dir;
        const QString file = picturecatalogue::CopyCatalogue(dir.path());
        const QString small = writeGpx(dir.path(), 10000);
        const QString large = writeGpx(dir.path(), 100000);
        TDM dm;
        dm.TerminateProgram = [](int code) { throw ProgramTerminated(code); };
        oursRun(dm, file, small); // warm-up, untimed
        std::vector<double> ours10k, ours100k, floor100k;
        picturecatalogue::AlternatingRounds(
            kRounds,
            [&] {
                ours10k.push_back(oursRun(dm, file, small));
                ours100k.push_back(oursRun(dm, file, large));
            },
            [&] {
                floor100k.push_back(picturecatalogue::IsqlWorkMilliseconds(
                    file, isqlScript(100000, int(floor100k.size()))));
            });
        using picturecatalogue::Median;
        const double a = Median(ours10k), b = Median(ours100k);
        std::printf("GPX import: 10,000 points %.0f ms, 100,000 points %.0f ms\n", a, b);
        const bool growth = picturecatalogue::Report(
            "100,000 against 10,000 points (growth)", b, a, 12.0, "ms");
        const bool floor = picturecatalogue::Report(
            "100,000 points against isql-fb script", b, Median(floor100k), 2.0, "ms");
        return growth && floor ? 0 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "gpx_import: %s\n", e.what());
        return 2;
    }
}
