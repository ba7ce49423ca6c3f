// export-copy IN OUT LONGEST_SIDE [--stored-turn=none|0|90|180|270]
// One resampled copy of a picture made the way the exports make it: stood upright (the mirror
// of its EXIF orientation, then the turn the catalogue row holds for it), fitted so that its
// longer side is LONGEST_SIDE, JPEG of quality 80, the original's EXIF data (orientation 1, the
// copy's size, no thumbnail) and IPTC data written. Prints the copy's size.
//
// --stored-turn says what the row's B_ROTATION holds: "none" (null, the default: an import
// that stored no turn, so the copy stands upright by its EXIF orientation as the preview does)
// or the counter-clockwise degrees stored.
#include "../../support/toolusage.h"
#include "export/exportcopy.h"

#include <QCoreApplication>
#include <QSaveFile>

#include <cstdio>
#include <optional>

namespace {
constexpr const char *kUsage
    = "usage: export-copy IN OUT LONGEST_SIDE [--stored-turn=none|0|90|180|270]\n";

int usage()
{
    return UsageError(kUsage);
}

} // namespace

int main(int argc, char **argv)
{
    ExitOnHelp(argc, argv, kUsage);
    QCoreApplication app(argc, argv);
    QStringList a = app.arguments();
    std::optional<int> storedTurn;
    const QString option = QStringLiteral("--stored-turn=");
    for (int i = a.size() - 1; i > 0; --i) {
        if (!a[i].startsWith(option))
            continue;
        const QString value = a.takeAt(i).mid(option.size());
        if (value == QLatin1String("none")) {
            storedTurn.reset();
            continue;
        }
        bool ok = false;
        const int turn = value.toInt(&ok);
        if (!ok || turn < 0 || turn >= 360 || turn % 90 != 0)
            return usage();
        storedTurn = turn;
    }
    bool ok = false;
    const int longest = a.size() == 4 ? a[3].toInt(&ok) : 0;
    if (!ok || longest < 1)
        return usage();
    exportcopy::Request request;
    request.source = a[1];
    request.breite = longest;
    request.hoehe = longest;
    request.keepAspect = true;
    request.quality = 80;
    request.rotation = storedTurn;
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
