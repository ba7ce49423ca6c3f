/*
 * Implements the map as a Leaflet page in an embedded browser. Each MapView call becomes a call to
 * a JavaScript function defined in kPage; run() queues these until the page reports a successful
 * load, and pageLoaded() plays them in order before emitting ready. page() makes the browser
 * lazily, from showEvent or runScript, through the map module's entry point; a ModuleError becomes
 * a log line and a German label in the view. Tile results come back through the page title, which
 * titleChanged() turns into tilesFailed and tilesLoaded. The marker count and the first position
 * are mirrored here, so reading them needs no script.
 */
#include "platform/map/webmapview.h"

#include "platform/log/log.h"
#include "platform/map/browserpage.h"
#include "platform/modules/modules.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QUrl>
#include <QVBoxLayout>

namespace map {

namespace {

// Base URL of the page, so the relative links to leaflet.css and leaflet.js in kPage resolve in
// this folder.
const char *const kLeafletFolder = "/usr/share/javascript/leaflet/";

// The page: a world view without marker until the program places one. Tile results reach the
// program through the page title, which needs no extra channel.
const char *const kPage = R"(<!DOCTYPE html>
<html><head><meta charset="utf-8">
<link rel="stylesheet" href="leaflet.css">
<script src="leaflet.js"></script>
<style>html, body, #map { height: 100%; margin: 0; }</style>
</head><body><div id="map"></div>
<script>
var map = L.map('map', { worldCopyJump: true }).setView([20, 0], 2);
var markers = [];
var tiles = null;
var tileErrors = 0, tileLoads = 0;
function report() {
  document.title = 'tiles:' + (tileLoads > 0 ? 'ok' : (tileErrors > 0 ? 'error' : 'none'))
    + ':' + tileErrors + ':' + tileLoads;
}
function setTiles(url, attribution) {
  if (tiles) { map.removeLayer(tiles); tiles = null; }
  tileErrors = 0; tileLoads = 0; report();
  if (!url) return;
  tiles = L.tileLayer(url, { maxZoom: 19, attribution: attribution });
  tiles.on('tileerror', function () { tileErrors++; report(); });
  tiles.on('tileload', function () { tileLoads++; report(); });
  tiles.addTo(map);
}
function centre(lat, lon) { map.setView([lat, lon], Math.max(map.getZoom(), 13)); }
function moveFirst(lat, lon) { if (markers.length) markers[0].setLatLng([lat, lon]); }
function addMarker(lat, lon, draggable) {
  markers.push(L.marker([lat, lon], { draggable: draggable }).addTo(map));
}
</script></body></html>)";

// QString::number ignores the locale, so the decimal point is always the dot JavaScript needs;
// with 17 significant digits a double round-trips exactly, which is why 0.1 is written as
// 0.10000000000000001.
QString number(double value)
{
    return QString::number(value, 'g', 17);
}

QString jsString(const QString &text)
{
    QString out = QStringLiteral("'");
    for (const QChar c : text) {
        if (c == u'\\' || c == u'\'')
            out += u'\\';
        if (c.unicode() < 0x20 || c == QChar(0x2028) || c == QChar(0x2029)) {
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            continue;
        }
        out += c;
    }
    return out + u'\'';
}

} // namespace

// The browser's user agent, given to the browser profile when the first map is made.
static QString &userAgentText()
{
    static QString text;
    return text;
}

void QuietBrowserEngine()
{
    // The engine's own log: only what ends it.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--log-level=3");
    // The report of its graphics set-up and start parameters, written at information level.
    const bool userRules = qEnvironmentVariableIsSet("QT_LOGGING_RULES")
        || qEnvironmentVariableIsSet("QT_LOGGING_CONF")
        || !QStandardPaths::locate(
            QStandardPaths::GenericConfigLocation, QStringLiteral("QtProject/qtlogging.ini"))
                .isEmpty();
    if (!userRules)
        QLoggingCategory::setFilterRules(QStringLiteral("qt.webenginecontext.info=false"));
}

WebMapView::WebMapView(QWidget *parent)
    : MapView(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

// The embedded browser starts processes of its own and takes a good part of a second: it is
// made when the map is first shown (or a script result is asked for), not with the window.
detail::BrowserPage *WebMapView::page()
{
    // Once the page exists, or once the module has failed, this returns at once; a failure is not
    // retried, so every later call returns null.
    if (m_page || m_failure)
        return m_page.get();
    try {
        QuietBrowserEngine();
        // Loads the map module on first use; a missing module, a failed load or a missing entry
        // point throws ModuleError, which is handled below.
        const auto create = modules::entry<detail::CreateBrowserPage>(QStringLiteral("map"),
            detail::kCreateBrowserPageEntry, QStringLiteral("die Kartenansicht"));
        detail::BrowserEvents events;
        events.loadFinished = [this](bool ok) { pageLoaded(ok); };
        events.titleChanged = [this](const QString &title) { titleChanged(title); };
        m_page.reset(create(this, userAgentText(), events));
    } catch (const modules::ModuleError &e) {
        const QString text = e.text();
        say(0, QStringLiteral("Kartenansicht nicht verfügbar: ") + text);
        m_failure = new QLabel(QStringLiteral("Kartenansicht nicht verfügbar\n\n") + text, this);
        m_failure->setAlignment(Qt::AlignCenter);
        m_failure->setWordWrap(true);
        layout()->addWidget(m_failure);
        return nullptr;
    }
    layout()->addWidget(m_page->widget());
    // Setting the HTML starts loading the page; its loadFinished event later reaches pageLoaded.
    m_page->setHtml(QString::fromUtf8(kPage), QUrl::fromLocalFile(QString::fromLatin1(kLeafletFolder)));
    return m_page.get();
}

void WebMapView::showEvent(QShowEvent *event)
{
    MapView::showEvent(event);
    // Showing the view is what makes the browser, so a map that is never shown never loads the
    // module.
    page();
}

WebMapView::~WebMapView() = default;

void WebMapView::pageLoaded(bool ok)
{
    // A failed load leaves the queue waiting; a later successful load after readiness does
    // nothing, so the queued scripts run only once.
    if (!ok || m_ready)
        return;
    m_ready = true;
    // The queue is taken out before it runs, and its scripts run in the order they were queued.
    const QStringList pending = std::exchange(m_pending, {});
    for (const QString &script : pending)
        m_page->runJavaScript(script, {});
    // Emitted after the queued calls, so scripts waiting in runScript see the centre and markers
    // already applied.
    Q_EMIT ready();
}

void WebMapView::titleChanged(const QString &title)
{
    if (!title.startsWith(QLatin1String("tiles:")))
        return;
    // Titles look like tiles:error:3:0 (state, errors, loads); only the state field is read, and
    // the state none is ignored.
    const QString state = title.section(u':', 1, 1);
    // tilesFailed is emitted once per run of failures; m_tilesFailed holds back repeats until a
    // tile loads.
    if (state == QLatin1String("error") && !m_tilesFailed) {
        m_tilesFailed = true;
        Q_EMIT tilesFailed();
    } else if (state == QLatin1String("ok") && m_tilesFailed) {
        m_tilesFailed = false;
        Q_EMIT tilesLoaded();
    } else if (state == QLatin1String("ok")) {
        Q_EMIT tilesLoaded();
    }
}

void WebMapView::run(const QString &script)
{
    // run() does not make the page; before readiness scripts only queue, and they stay queued for
    // good when the module cannot load.
    if (m_ready)
        m_page->runJavaScript(script, {});
    else
        m_pending << script;
}

void WebMapView::runScript(const QString &script, std::function<void(const QVariant &)> callback)
{
    if (!page())
        return; // no browser: the result never comes
    const auto go = [this, script, callback] { m_page->runJavaScript(script, callback); };
    if (m_ready) {
        go();
        return;
    }
    // The single-shot connection runs the script on the first ready and then disconnects; script
    // and callback are copies held by the lambda.
    connect(this, &MapView::ready, this, go, Qt::SingleShotConnection);
}

void WebMapView::setCenter(double lat, double lon)
{
    // setCenter(52.5, -13.25) sends centre(52.5, -13.25); and the page also zooms in to at least
    // level 13.
    run(QStringLiteral("centre(%1, %2);").arg(number(lat), number(lon)));
}

bool WebMapView::firstMarker(double &lat, double &lon) const
{
    if (m_markers == 0)
        return false;
    lat = m_markerLat;
    lon = m_markerLon;
    return true;
}

void WebMapView::moveFirstMarker(double lat, double lon)
{
    if (m_markers == 0)
        return;
    m_markerLat = lat;
    m_markerLon = lon;
    run(QStringLiteral("moveFirst(%1, %2);").arg(number(lat), number(lon)));
}

void WebMapView::createMarker(double lat, double lon, bool draggable)
{
    // Only the first marker's position is stored; later markers only raise the count.
    if (++m_markers == 1) {
        m_markerLat = lat;
        m_markerLon = lon;
    }
    run(QStringLiteral("addMarker(%1, %2, %3);")
            .arg(number(lat), number(lon), draggable ? QStringLiteral("true") : QStringLiteral("false")));
}

void WebMapView::setTiles(const QString &urlTemplate, const QString &attribution)
{
    // The page's setTiles resets its counters, so the failure flag starts fresh as well.
    m_tilesFailed = false;
    run(QStringLiteral("setTiles(%1, %2);").arg(jsString(urlTemplate), jsString(attribution)));
}

void InstallWebMapView(const QString &userAgent)
{
    userAgentText() = userAgent;
    // The factory always returns a WebMapView, so without the module the map area shows the label
    // from page() rather than a TextMapView.
    SetMapViewFactory([](QWidget *parent) -> MapView * { return new WebMapView(parent); });
}

} // namespace map
