// Reading a GPX track of 1,000,000 points: the peak memory of the whole process, beside the
// floor of holding the file's bytes (the peak after reading the file, before parsing it).
// Target: the peak stays under 1 GB.
#include "../tests/support/toolusage.h"
#include "geo/gpxreader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

namespace {

double peakMegabytes()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0; // kilobytes on Linux
}

constexpr const char *kUsage = "usage: gpx_read [POINTS]\n";
} // namespace

int main(int argc, char **argv)
{
    ExitOnHelp(argc, argv, kUsage);
    QCoreApplication app(argc, argv);
    // Without an argument the track has 1,000,000 points; text that atoi cannot read gives 0, so
    // the track then has no points.
    const int points = argc > 1 ? std::atoi(argv[1]) : 1000000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("track.gpx"));
    {
        // The enclosing scope ends before the read below, so this file is closed and its bytes
        // flushed before it is opened again.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return 2;
        file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<gpx version=\"1.1\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
                   "<trk><name>Lang</name><trkseg>\n");
        for (int i = 0; i < points; ++i) {
            char line[200];
            // Latitude steps by 1e-5 and wraps every 100,000 points, and longitude steps by 1e-3
            // per 100,000; for example, i = 150,000 gives lat 47.5, lon 11.001, ele 500.
            const int n = std::snprintf(line, sizeof line,
                "<trkpt lat=\"%.7f\" lon=\"%.7f\"><ele>%.1f</ele>"
                "<time>2024-05-%02dT%02d:%02d:%02dZ</time></trkpt>\n",
                47.0 + (i % 100000) * 1e-5, 11.0 + (i / 100000) * 1e-3, 500.0 + i % 300,
                1 + (i / 86400) % 28, (i / 3600) % 24, (i / 60) % 60, i % 60);
            file.write(line, n);
        }
        file.write("</trkseg></trk></gpx>\n");
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 2;
    const QByteArray content = file.readAll();
    // The peak is taken after readAll and before parsing, so this floor already includes the whole
    // file held in memory.
    const double floor = peakMegabytes();

    QElapsedTimer clock;
    clock.start();
    const GpxDocument doc = ReadGpx(content, QStringLiteral("track.gpx"));
    const qint64 ms = clock.elapsed();
    const double ours = peakMegabytes();

    // A document without routes counts zero points, which fails the exit check.
    const int read = doc.routes.isEmpty() ? 0 : doc.routes[0].pointCount();
    std::printf("gpx_read: %d points, file %.1f MB, read in %lld ms\n", read,
        content.size() / 1048576.0, static_cast<long long>(ms));
    std::printf("peak memory: ours %.1f MB, floor (file held) %.1f MB, ratio %.2f, "
                "target under 1024 MB: %s\n",
        ours, floor, ours / floor, ours < 1024.0 ? "met" : "MISSED");
    // Exit 0 needs every point read and a peak under 1024 MB; exit 2 above means the file could
    // not be opened.
    return read == points && ours < 1024.0 ? 0 : 1;
}
