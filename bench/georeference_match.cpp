// Georeferencing as the user waits for it: "Georeferenz erzeugen" started on 10,000 pictures of
// the catalogue (fewer when the catalogue holds fewer) with a 100,000-point track stored in it
// (one point a second, across the spring change of Europe/Berlin, the zone the pictures were
// taken in). Timed from the start button until the dialog has written every position: the load
// of the track's points, the local-to-UTC conversion, the search and interpolation, and the
// post of each picture's position. Printed as pictures per second.
//
// The floor is isql-fb reading the same rows in one process: the track's points through the
// dialog's statement, and the rows of the same pictures, written to a file (its statistics; its
// start and attach are not part of them). Every round of both sides starts on a cold engine
// (ours detaches and attaches again and opens "Alle Bilder" before it, untimed). The pictures
// are a selection in the list, so their rows are in "Alle Bilder" before the start, fetched as
// the selection fetched them (untimed; the ids are spread over the whole list). One untimed run
// of each side, then three rounds in alternating order; medians. Targets: at most 3 times the
// floor and at least 5,000 pictures per second; exits 1 when missed.
#include "programwindows.h"
#include "support/temphome.h"

#include "geo/georeference.h"
#include "geo/gpximport.h"
#include "geo/tf_georeferencesingle.h"
#include "platform/datetime.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <random>

namespace {

const int kTrackPoints = 100000;
const QDateTime kTrackStart(QDate(2017, 3, 26), QTime(0, 0), Qt::UTC); // change at 01:00 UTC

QString writeGpx(const QString &dir)
{
    const QString path = dir + QStringLiteral("/track.gpx");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error("GPX file cannot be written");
    QTextStream out(&f);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gpx version=\"1.1\" creator=\"bench\">\n"
        << "<trk><name>Tour</name><trkseg>\n";
    for (int i = 0; i < kTrackPoints; ++i)
        out << "<trkpt lat=\"" << QString::number(48.0 + i * 1e-6, 'f', 6) << "\" lon=\""
            << QString::number(11.0 + i * 1e-6, 'f', 6) << "\"><ele>"
            << QString::number(500.0 + i * 0.01, 'f', 2) << "</ele><time>"
            << kTrackStart.addSecs(i).toString(QStringLiteral("yyyy-MM-ddThh:mm:ssZ"))
            << "</time></trkpt>\n";
    out << "</trkseg></trk>\n</gpx>\n";
    return path;
}

int count(const QString &sql)
{
    db::Query q(&DM->DB_Bild, &DM->T_Bild);
    q.setSql(sql);
    q.execQuery();
    return q.field(0).asInteger();
}

QString timestampLiteral(const QDateTime &utc)
{
    return QLatin1Char('\'') + utc.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
        + QLatin1Char('\'');
}

} // namespace

int main(int argc, char *argv[])
{
    // The pictures' clock readings are local times of this zone.
    qputenv("TZ", "Europe/Berlin");
    picturecatalogue::UseOffscreenPlatform();
    TempHome home;
    QApplication app(argc, argv);
    try {
        const picturecatalogue::Shape shape = picturecatalogue::BrowseAndSearchShape();
        QTemporaryDir dir;
        const QString file = picturecatalogue::CopyCatalogue(dir.path(), shape);
        programwindows::Session session(file);
        session.attach();
        ImportGpxFile(writeGpx(dir.path()), [](const QString &) {});
        const int track = count(QStringLiteral("select max(GPST_ID) from GPSTRACKS"));

        // Picture times: local readings spread over the track's span (the skipped hour included).
        const int pictures = std::min(10000, shape.pictures);
        const std::int64_t start = ReadingToMSecs(toTDateTime(kTrackStart.toLocalTime()));
        std::mt19937 random(42);
        std::uniform_int_distribution<int> second(0, kTrackPoints - 1);
        TF_GeoreferenceSingle dialog;
        for (int id = 1; id <= pictures; ++id)
            dialog.BildRefList.AddPicture(
                id, MSecsToReading(start + std::int64_t(second(random)) * 1000), QString());

        const auto ours = [&] {
            session.reattach();
            F_Main->A_ModeAllPicsExecute();
            QApplication::processEvents();
            if (db::Dataset *list = DM->DS_AlleBilder.dataset())
                list->fetchAll();
            dialog.FormShow();
            QElapsedTimer timer;
            timer.start();
            dialog.B_StartClick();
            const double ms = double(timer.nsecsElapsed()) / 1e6;
            F_Main->A_ModeStandByExecute();
            return ms;
        };
        const QString waypoints = DM->IBDS_PictureWaypoints.selectSql().join(QLatin1Char('\n'))
                                      .replace(QStringLiteral(":RouteID"), QString::number(track))
                                      .replace(QStringLiteral(":MinTime"), timestampLiteral(kTrackStart))
                                      .replace(QStringLiteral(":MaxTime"),
                                          timestampLiteral(kTrackStart.addSecs(kTrackPoints)));
        const QString rows = QStringLiteral("select * from BILDER where B_ID between 1 and %1")
                                 .arg(pictures);
        const auto floor = [&] { return session.isqlStatements({ waypoints, rows }); };

        const benchreport::Medians m = benchreport::CompareMedians(3, ours, floor);
        const int placed = count(QStringLiteral("select count(*) from BILDER where B_ALTITUDE is "
                                                "not null and B_ID between 1 and %1")
                                     .arg(pictures));
        std::printf("georeferencing: %d pictures on %d track points, %d placed\n", pictures,
            kTrackPoints, placed);
        if (placed < pictures * 9 / 10)
            throw std::runtime_error("the dialog placed too few pictures");
        const double rate = pictures * 1000.0 / m.ours;
        const double floorRate = pictures * 1000.0 / m.floor;
        const bool ratio = benchreport::Report(
            "georeferencing against isql-fb reading the rows", m.ours, m.floor, 3.0, "ms");
        const bool speed = rate >= 5000.0;
        std::printf("%-46s ours %10.0f /s  floor %10.0f /s (reading the rows only)  target >= "
                    "5000 /s  %s  (%s)\n",
            "pictures per second", rate, floorRate, speed ? "met" : "MISSED",
            benchreport::LoadText().c_str());
        return ratio && speed ? 0 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "georeference_match: %s\n", e.what());
        return 2;
    }
}
