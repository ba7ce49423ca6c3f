// GPX import into a copy of the 100,000-picture catalogue: files of 10,000 and 100,000 track
// points through ImportGpxFile (the data module's connection and transaction, the import's
// savepoint, the retaining commit). The floor is isql-fb inserting the same waypoint rows into
// the same file with one execute block: one prepared insert run for every point with the
// point's values as parameters, one commit; its own start and attach subtracted. Rounds
// alternate, the same number on both sides, medians are compared. Targets: ten times the points take at most twelve times as long, and 100,000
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

// The same rows as one isql-fb execute block: a track, then one prepared insert executed for
// every point, its values computed as the GPX file holds them, one commit.
QString isqlScript(int count, int round)
{
    const int track = -1000 - round;
    return QStringLiteral(
        "insert into GPSTRACKS (GPST_ID, GPST_NAME) values (%1, 'isql');\n"
        "set term ^ ;\n"
        "execute block as\n"
        "  declare i integer = 0;\n"
        "begin\n"
        "  while (i < %2) do\n"
        "  begin\n"
        "    insert into GPSWAYPOINTS (GPSW_ID, GPSW_GPSTID, GPSW_LAT, GPSW_LON, GPSW_ELEV,\n"
        "      GPSW_TIME) values (gen_id(GPSW_ID_GEN, 1), %1,\n"
        "      47.0 + mod(:i, 100000) * 0.00001, 8.0 + mod(:i, 77777) * 0.00001,\n"
        "      400.0 + mod(:i, 500) * 0.5,\n"
        "      dateadd(:i second to timestamp '2024-05-01 06:00:00'));\n"
        "    i = i + 1;\n"
        "  end\n"
        "end^\n"
        "set term ; ^\n"
        "commit;\n")
        .arg(track)
        .arg(count);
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
        std::vector<double> ours10k, ours100k, floor10k, floor100k;
        picturecatalogue::AlternatingRounds(
            kRounds,
            [&] {
                ours10k.push_back(oursRun(dm, file, small));
                ours100k.push_back(oursRun(dm, file, large));
            },
            [&] {
                floor10k.push_back(picturecatalogue::IsqlWorkMilliseconds(
                    file, isqlScript(10000, 2 * int(floor10k.size()))));
                floor100k.push_back(picturecatalogue::IsqlWorkMilliseconds(
                    file, isqlScript(100000, 2 * int(floor100k.size()) + 1)));
            });
        using picturecatalogue::Median;
        const double a = Median(ours10k), b = Median(ours100k);
        std::printf("GPX import: 10,000 points %.0f ms, 100,000 points %.0f ms\n", a, b);
        const bool growth = picturecatalogue::Report(
            "100,000 against 10,000 points (growth)", b, a, 12.0, "ms");
        picturecatalogue::Report("10,000 points against isql-fb execute block", a,
            Median(floor10k), 0, "ms");
        const bool floor = picturecatalogue::Report(
            "100,000 points against isql-fb execute block", b, Median(floor100k), 2.0, "ms");
        return growth && floor ? 0 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "gpx_import: %s\n", e.what());
        return 2;
    }
}
