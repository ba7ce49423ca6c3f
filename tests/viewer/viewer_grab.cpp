// Writes what the full-size viewer shows for a file, as a PNG (offscreen, no catalogue):
//   build/tests/viewer-grab IN OUT.png [--no-exif]
// A JPEG with EXIF orientation 6 gives a portrait PNG; --no-exif shows the file as stored.
#include "../support/toolusage.h"
#include "viewer/tf_hires.h"

#include <QApplication>
#include <QFileInfo>

#include <cstdio>

namespace {
constexpr const char *kUsage = "usage: viewer-grab IN OUT.png [--no-exif]\n";
} // namespace

int main(int argc, char **argv)
{
    ExitOnHelp(argc, argv, kUsage);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        return UsageError(kUsage);
    }
    const QString in = args.at(1);
    const QString out = args.at(2);
    if (!QFileInfo(in).isFile()) {
        std::fprintf(stderr, "viewer-grab: %s is no file\n", qPrintable(in));
        return 1;
    }
    TF_HiRes viewer;
    viewer.EXIFAutoOrientation = !args.contains(QStringLiteral("--no-exif"));
    viewer.resize(1280, 900);
    viewer.show();
    QCoreApplication::processEvents();
    viewer.LoadHiRes(in);
    if (viewer.LastLoadFailed() || viewer.IE_High->isEmpty()) {
        std::fprintf(stderr, "viewer-grab: %s cannot be shown\n", qPrintable(in));
        return 1;
    }
    const QImage shown = viewer.IE_High->shownImage();
    if (!shown.save(out, "PNG")) {
        std::fprintf(stderr, "viewer-grab: cannot write %s\n", qPrintable(out));
        return 1;
    }
    std::printf("%s: %d x %d (%s)\n", qPrintable(out), shown.width(), shown.height(),
        qPrintable(viewer.StatusPanel(1)->text()));
    return 0;
}
