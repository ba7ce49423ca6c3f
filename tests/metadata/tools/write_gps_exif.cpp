// write-gps-exif FILE.jpg LATITUDE LONGITUDE ALTITUDE
// Writes a position into the EXIF GPS tags of a JPEG file the way the EXIF window does.
#include "../../support/toolusage.h"
#include "metadata/tf_exifinfo.h"

#include <QCoreApplication>

#include <cstdio>

namespace {
constexpr const char *kUsage = "usage: write-gps-exif FILE.jpg LATITUDE LONGITUDE ALTITUDE\n";
} // namespace

int main(int argc, char **argv)
{
    ExitOnHelp(argc, argv, kUsage);
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    bool ok[3] = { false, false, false };
    const double lat = args.value(2).toDouble(&ok[0]);
    const double lon = args.value(3).toDouble(&ok[1]);
    const double alt = args.value(4).toDouble(&ok[2]);
    if (args.size() != 5 || !ok[0] || !ok[1] || !ok[2]) {
        return UsageError(kUsage);
    }
    QString message;
    if (!WriteGpsToExif(args[1], lat, lon, alt, &message)) {
        std::fprintf(stderr, "write-gps-exif: %s\n", qPrintable(message));
        return 1;
    }
    return 0;
}
