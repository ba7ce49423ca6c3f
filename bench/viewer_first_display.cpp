// The full-size viewer's first display of a 24-megapixel JPEG: LoadHiRes until the view has
// painted, in a viewer whose picture area is 1920 x 1080 (offscreen, no cache), against the
// floor of libvips' shrink-on-load thumbnail of the same file to 1920 x 1080 in the same run.
// Rounds alternate; the median of seven on each side counts. Target: ours <= 1.3 x floor.
#include "camerapicture.h"
#include "platform/imaging/imaging.h"
#include "viewer/tf_hires.h"

#include "benchreport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QTemporaryDir>

#include <vips/vips8>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int kRounds = 7;
constexpr double kTarget = 1.3;

class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

double median(std::vector<qint64> values)
{
    std::sort(values.begin(), values.end());
    return double(values[values.size() / 2]);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    imaging::init();
    QTemporaryDir dir;
    const QString file = QDir(dir.path()).filePath(QStringLiteral("kamera.jpg"));
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(cameraPicture()) < 0) {
            std::fprintf(stderr, "viewer_first_display: cannot write the picture\n");
            return 1;
        }
    }

    TF_HiRes viewer;
    viewer.setWindowState(Qt::WindowNoState);
    // The offscreen screen is 1080 pixels high: the bars go, as in full screen, so the picture
    // area can be 1920 x 1080.
    viewer.MainMenu1->hide();
    viewer.ToolBar1->hide();
    viewer.StatusBar1->hide();
    viewer.show();
    for (int i = 0; i < 3; ++i) {
        const QSize extra = viewer.size() - viewer.IE_High->size();
        viewer.resize(QSize(1920, 1080) + extra);
        QCoreApplication::processEvents();
    }
    if (viewer.IE_High->size() != QSize(1920, 1080)) {
        std::fprintf(stderr, "viewer_first_display: view is %d x %d, not 1920 x 1080\n",
            viewer.IE_High->width(), viewer.IE_High->height());
        return 1;
    }
    PaintCounter counter;
    viewer.IE_High->installEventFilter(&counter);

    std::vector<qint64> ours, floor;
    {
        const auto oursSide = [&]() -> qint64 {
            QElapsedTimer timer;
            timer.start();
            viewer.LoadHiRes(file);
            const int before = counter.paints;
            viewer.IE_High->repaint();
            const qint64 ns = timer.nsecsElapsed();
            if (viewer.LastLoadFailed() || counter.paints == before) {
                std::fprintf(stderr, "viewer_first_display: the picture was not shown\n");
                std::exit(1);
            }
            return ns;
        };
        const auto floorSide = [&]() -> qint64 {
            QElapsedTimer timer;
            timer.start();
            try {
                vips::VImage thumb = vips::VImage::thumbnail(file.toUtf8().constData(), 1920,
                    vips::VImage::option()->set("height", 1080)->set("size", VIPS_SIZE_DOWN));
                thumb = thumb.copy_memory();
            } catch (const vips::VError &e) {
                std::fprintf(stderr, "viewer_first_display: vips: %s\n", e.what());
                std::exit(1);
            }
            return timer.nsecsElapsed();
        };
        oursSide(); // warms both sides up
        floorSide();
        benchreport::AlternatingRounds(
            kRounds,
            [&] {
                ours.push_back(oursSide());
                QCoreApplication::processEvents();
            },
            [&] { floor.push_back(floorSide()); });
    }
    const double oursMs = median(ours) / 1e6;
    const double floorMs = median(floor) / 1e6;
    const double ratio = oursMs / floorMs;
    std::printf("viewer first display (6000 x 4000 JPEG, view 1920 x 1080): ours %.1f ms, "
                "floor %.1f ms (libvips thumbnail), ratio %.2f, target <= %.1f: %s  (%s)\n",
        oursMs, floorMs, ratio, kTarget, ratio <= kTarget ? "met" : "MISSED",
        benchreport::LoadText().c_str());
    return ratio <= kTarget ? 0 : 1;
}
