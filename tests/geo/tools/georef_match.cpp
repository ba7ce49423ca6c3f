// georef-match TRACK.gpx [--zone ZONE] [--offset [-]HH:MM:SS] [--deviation SECONDS] LOCALTIME
// Prints the position the georeferencing gives a picture taken at LOCALTIME (camera clock,
// "yyyy-MM-ddTHH:mm:ss") on the track points of the file: "lat lon alt", or "kein Trackpunkt".
#include "../../support/toolusage.h"
#include "geo/georeference.h"
#include "geo/gpxreader.h"
#include "settings/tclock.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <algorithm>
#include <cstdio>

namespace {
constexpr const char *kUsage = "usage: georef-match TRACK.gpx [--zone ZONE] [--offset [-]HH:MM:SS]"
                               " [--deviation SECONDS] yyyy-MM-ddTHH:mm:ss\n";
} // namespace

int main(int argc, char **argv)
{
    ExitOnHelp(argc, argv, kUsage);
    QCoreApplication app(argc, argv);
    // Drops the program path, so only the options and the two plain arguments remain.
    QStringList args = app.arguments().mid(1);
    QString zoneName = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    double offset = 0;
    int deviation = 45;
    QStringList plain;
    // An option takes the next argument as its value only when one exists; a trailing --zone with
    // nothing after it lands in plain and then fails the count check.
    for (int i = 0; i < args.size(); ++i) {
        const QString a = args[i];
        if ((a == u"--zone" || a == u"--offset" || a == u"--deviation") && i + 1 < args.size()) {
            const QString v = args[++i];
            if (a == u"--zone")
                zoneName = v;
            else if (a == u"--deviation")
                deviation = v.toInt();
            else if (const auto days = OffsetTextToDays(v))
                offset = *days;
            else {
                // Only a malformed --offset value exits here with 2; a non-numeric --deviation
                // becomes 0 through toInt.
                std::fprintf(stderr, "georef-match: offset is [-]HH:MM:SS\n");
                return 2;
            }
        } else {
            plain << a;
        }
    }
    // value(1) gives an empty string when a plain argument is missing, so taken is invalid and the
    // check below rejects it, as it does a wrong count or an unknown zone.
    const QDateTime taken = QDateTime::fromString(plain.value(1), Qt::ISODate);
    const QTimeZone zone(zoneName.toUtf8());
    if (plain.size() != 2 || !taken.isValid() || !zone.isValid()) {
        return UsageError(kUsage);
    }
    QFile file(plain[0]);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "georef-match: cannot read %s\n", qPrintable(plain[0]));
        return 2;
    }
    GpxDocument doc;
    try {
        doc = ReadGpx(file.readAll(), QFileInfo(plain[0]).fileName());
    } catch (const GpxError &e) {
        std::fprintf(stderr, "georef-match: %s\n", qPrintable(e.message()));
        return 2;
    }
    TrackPoints points;
    // Only points with a time take part, gathered from every segment of every track; route points
    // are left out.
    std::vector<std::tuple<std::int64_t, double, double, double>> all;
    for (const GpxRoute &route : doc.routes) {
        if (route.kind != GpxRoute::Track)
            continue;
        for (const auto &segment : route.segments)
            for (const GpxPoint &p : segment)
                if (p.time != 0)
                    all.emplace_back(ReadingToMSecs(p.time), p.lat, p.lon, p.elev);
    }
    // Sorting by milliseconds makes the points ascend across all tracks; stable_sort keeps
    // document order for equal times.
    std::stable_sort(all.begin(), all.end(),
        [](const auto &a, const auto &b) { return std::get<0>(a) < std::get<0>(b); });
    for (const auto &[t, lat, lon, elev] : all)
        points.append(t, lat, lon, elev);

    // The camera clock minus the offset is local time; the table is built for just that moment, so
    // the zone rule then in force turns it into UTC milliseconds.
    const TDateTime local = toTDateTime(taken) - offset;
    const LocalToUtcTable table(zone, local, local);
    LocatedPosition pos;
    // Exit code 1 means no point was found within the deviation in seconds; on success latitude
    // and longitude print with eight decimals and elevation with three.
    if (!LocateInTrack(points, table.toUtcMSecs(ReadingToMSecs(local)), deviation, loInterpolate, pos)) {
        std::printf("kein Trackpunkt\n");
        return 1;
    }
    std::printf("%.8f %.8f %.3f\n", pos.lat, pos.lon, pos.elev);
    return 0;
}
