// export-copy IN OUT LONGEST_SIDE
// One resampled copy of a picture made the way the exports make it: stood upright (the mirror
// of its EXIF orientation and the turn the import stores for it), fitted so that its longer side
// is LONGEST_SIDE, JPEG of quality 80, the original's EXIF data (orientation 1, the copy's size,
// no thumbnail) and IPTC data written. Prints the copy's size.
#include "export/exportcopy.h"
#include "platform/imaging/imaging.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    bool ok = false;
    const int longest = a.size() == 4 ? a[3].toInt(&ok) : 0;
    if (!ok || longest < 1) {
        std::fprintf(stderr, "usage: export-copy IN OUT LONGEST_SIDE\n");
        return 2;
    }
    QFile in(a[1]);
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "Datei kann nicht gelesen werden: %s\n", qPrintable(a[1]));
        return 1;
    }
    int orientation = 0;
    try {
        orientation = imaging::readMetadata(in.readAll()).orientation;
    } catch (const imaging::ImagingError &) {
        orientation = 0; // a damaged metadata block: as stored
    }
    exportcopy::Request request;
    request.source = a[1];
    request.breite = longest;
    request.hoehe = longest;
    request.keepAspect = true;
    request.quality = 80;
    request.rotation = imaging::orientationTurn(orientation);
    const exportcopy::Result r = exportcopy::Make(request);
    if (!r.ok) {
        std::fprintf(stderr, "%s\n", qPrintable(r.error));
        return 1;
    }
    QSaveFile out(a[2]);
    if (!out.open(QIODevice::WriteOnly) || out.write(r.bytes) != r.bytes.size() || !out.commit()) {
        std::fprintf(stderr, "Datei kann nicht geschrieben werden: %s\n", qPrintable(a[2]));
        return 1;
    }
    std::printf("%d x %d\n", r.width, r.height);
    return 0;
}
