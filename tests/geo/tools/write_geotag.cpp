// write-geotag FILE.jpg LATITUDE LONGITUDE
// Writes the position into the EXIF GPS tags of a JPEG file as the georeferencing does.
#include "../../support/toolusage.h"
#include "platform/imaging/exifgps.h"

#include <QCoreApplication>

#include <cstdio>

namespace {
constexpr const char *kUsage = "usage: write-geotag FILE.jpg LATITUDE LONGITUDE\n";
} // namespace

int main(int argc, char **argv)
{
    ExitOnHelp(argc, argv, kUsage);
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    bool latOk = false;
    bool lonOk = false;
    const double lat = args.value(2).toDouble(&latOk);
    const double lon = args.value(3).toDouble(&lonOk);
    if (args.size() != 4 || !latOk || !lonOk) {
        return UsageError(kUsage);
    }
    QString error;
    if (!imaging::WriteExifGps(args[1], lat, lon, &error)) {
        std::fprintf(stderr, "write-geotag: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
