// The embedded-browser map: tiles from a local template load; an unreachable tile server is
// reported while the marker still goes to its position.
#include "platform/map/webmapview.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <QCoreApplication>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Waits (with a generous bound, never as a timing check) until the condition holds.
bool waitFor(const std::function<bool()> &condition, int ms = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

QVariant evaluate(map::WebMapView &view, const QString &script)
{
    QVariant result;
    bool done = false;
    view.runScript(script, [&](const QVariant &value) {
        result = value;
        done = true;
    });
    waitFor([&] { return done; });
    return result;
}

TEST(WebMapView, LocalTilesLoadAndAnUnreachableServerIsReported)
{
    QTemporaryDir tiles;
    ASSERT_TRUE(tiles.isValid());
    QImage tile(256, 256, QImage::Format_RGB32);
    tile.fill(Qt::green);
    // One picture per zoom level serves every tile of that level.
    for (int z = 0; z <= 19; ++z)
        ASSERT_TRUE(tile.save(tiles.filePath(QStringLiteral("%1_tile.png").arg(z))));

    map::WebMapView view;
    view.resize(400, 300);
    view.show();
    int loaded = 0;
    int failed = 0;
    QObject::connect(&view, &map::MapView::tilesLoaded, [&] { ++loaded; });
    QObject::connect(&view, &map::MapView::tilesFailed, [&] { ++failed; });
    // Calls made before the page is ready wait for it.
    view.setTiles(QUrl::fromLocalFile(tiles.path()).toString() + QStringLiteral("/{z}_tile.png"),
        QStringLiteral("© Test"));
    view.setCenter(48.137154, 11.575382);
    view.createMarker(48.137154, 11.575382, false);
    ASSERT_TRUE(waitFor([&] { return view.isReady(); })) << "the map page did not load";
    ASSERT_TRUE(waitFor([&] { return loaded > 0; })) << "no tile loaded";
    EXPECT_EQ(failed, 0);

    view.setTiles(QStringLiteral("http://127.0.0.1:9/{z}/{x}/{y}.png"), QStringLiteral("© Test"));
    view.setCenter(-33.856784, 151.215297);
    view.moveFirstMarker(-33.856784, 151.215297);
    ASSERT_TRUE(waitFor([&] { return failed > 0; })) << "the failure was not reported";
    EXPECT_NEAR(evaluate(view, QStringLiteral("markers[0].getLatLng().lat")).toDouble(), -33.856784, 1e-9);
    EXPECT_NEAR(evaluate(view, QStringLiteral("markers[0].getLatLng().lng")).toDouble(), 151.215297, 1e-9);
    EXPECT_EQ(evaluate(view, QStringLiteral("markers.length")).toInt(), 1);
    EXPECT_EQ(view.markerCount(), 1);
}

// Messages that reach Qt's message handler, by category, while the object lives.
class CapturedMessages
{
public:
    CapturedMessages()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &context, const QString &text) {
                if (s_current)
                    s_current->categories << QString::fromLatin1(context.category)
                                          << text.left(80);
            });
    }
    ~CapturedMessages()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    QStringList categories;

private:
    static inline CapturedMessages *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
};

// Starting a map writes nothing of the browser engine's set-up to the terminal unless asked for.
TEST(WebMapView, TheBrowserStartsQuietly)
{
    ASSERT_FALSE(qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"));
    ASSERT_FALSE(qEnvironmentVariableIsSet("QT_LOGGING_RULES"));
    CapturedMessages messages;
    {
        map::WebMapView view;
        view.resize(400, 300);
        view.show();
        ASSERT_TRUE(waitFor([&] { return view.isReady(); })) << "the map page did not load";
    }
    EXPECT_FALSE(messages.categories.contains(QStringLiteral("qt.webenginecontext")))
        << messages.categories.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), QByteArray("--log-level=3"));
    qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    QLoggingCategory::setFilterRules(QString());
}

// What the user set in the environment stays as it is.
TEST(WebMapView, TheUsersLoggingSettingsWin)
{
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--enable-logging --log-level=0");
    qputenv("QT_LOGGING_RULES", "qt.webenginecontext.info=true");
    map::QuietBrowserEngine();
    EXPECT_EQ(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS"), QByteArray("--enable-logging --log-level=0"));
    EXPECT_TRUE(QLoggingCategory("qt.webenginecontext").isInfoEnabled());
    qunsetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    qunsetenv("QT_LOGGING_RULES");
}

} // namespace
