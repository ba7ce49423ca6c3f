#pragma once

#include "platform/map/mapview.h"

#include <QStringList>
#include <QVariant>

#include <functional>

#include <memory>

class QLabel;

namespace map {

namespace detail {
class BrowserPage;
}

// The map on an embedded browser page with Leaflet (the copy the system installs). Every call
// becomes a script call on the page; calls made before the page has loaded wait for it. The
// browser engine is in the program's map module, loaded when the first map is shown; without it
// the map area says so in German and the view never becomes ready.
class WebMapView : public MapView
{
    Q_OBJECT

public:
    explicit WebMapView(QWidget *parent = nullptr);
    ~WebMapView() override;

    void setCenter(double lat, double lon) override;
    int markerCount() const override { return m_markers; }
    bool firstMarker(double &lat, double &lon) const override;
    void moveFirstMarker(double lat, double lon) override;
    void createMarker(double lat, double lon, bool draggable) override;
    void setTiles(const QString &urlTemplate, const QString &attribution) override;
    bool isReady() const override { return m_ready; }

    // Runs a script on the page once it is ready; the result goes to the callback.
    void runScript(const QString &script, std::function<void(const QVariant &)> callback = {});
    // The browser page, made on first need; null when the map module cannot be loaded.
    detail::BrowserPage *page();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void run(const QString &script);
    void pageLoaded(bool ok);
    void titleChanged(const QString &title);

    std::unique_ptr<detail::BrowserPage> m_page;
    QLabel *m_failure = nullptr;
    bool m_ready = false;
    QStringList m_pending;
    int m_markers = 0;
    double m_markerLat = 0;
    double m_markerLon = 0;
    bool m_tilesFailed = false;
};

// Installs the embedded-browser map as the program's map view (with the program's name as the
// browser's user agent), falling back to the text stand-in when the browser cannot start.
void InstallWebMapView(const QString &userAgent);

// Keeps the embedded browser from writing its start-up report and its engine's log lines to the
// terminal each time a map starts. Only where the user asked for nothing: an environment
// variable (QTWEBENGINE_CHROMIUM_FLAGS, QT_LOGGING_RULES, QT_LOGGING_CONF) or a Qt logging
// configuration file of the user's own is left to say what is written. Runs before each map is
// made; what the browser engine reads, it reads when the first one starts.
void QuietBrowserEngine();

} // namespace map
