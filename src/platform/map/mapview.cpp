/*
 * Decides how map views are made and gives the text-only view. CreateMapView asks the factory set
 * through SetMapViewFactory and makes a TextMapView when none is set or the factory returns null.
 * TextMapView keeps the centre, the marker count and the first marker's position, and rewrites its
 * one label after each change.
 */
#include "platform/map/mapview.h"

#include <QLabel>
#include <QLocale>
#include <QVBoxLayout>

namespace map {

namespace {

MapViewFactory &factory()
{
    static MapViewFactory instance;
    return instance;
}

// Uses the default QLocale with six decimals, so under a German locale 52.52 shows as 52,520000°.
QString degrees(double value)
{
    return QLocale().toString(value, 'f', 6) + QStringLiteral("°");
}

} // namespace

TextMapView::TextMapView(QWidget *parent)
    : MapView(parent)
    , m_label(new QLabel(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_label);
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    showText();
}

void TextMapView::setCenter(double lat, double lon)
{
    m_centerLat = lat;
    m_centerLon = lon;
    m_hasCenter = true;
    showText();
}

bool TextMapView::firstMarker(double &lat, double &lon) const
{
    if (m_markers == 0)
        return false;
    lat = m_markerLat;
    lon = m_markerLon;
    return true;
}

void TextMapView::moveFirstMarker(double lat, double lon)
{
    if (m_markers == 0)
        return;
    m_markerLat = lat;
    m_markerLon = lon;
    showText();
}

void TextMapView::createMarker(double lat, double lon, bool)
{
    // Only the first marker's position is kept; later markers only raise the count, and draggable
    // is ignored.
    if (++m_markers == 1) {
        m_markerLat = lat;
        m_markerLon = lon;
    }
    showText();
}

void TextMapView::showText()
{
    QString text = QStringLiteral("Kartenansicht nicht verfügbar");
    // A marker's position wins over the centre; with neither set, only the note is shown.
    if (m_markers > 0)
        text += QStringLiteral("\n\nPosition: ") + degrees(m_markerLat) + QStringLiteral(", ")
            + degrees(m_markerLon);
    else if (m_hasCenter)
        text += QStringLiteral("\n\nPosition: ") + degrees(m_centerLat) + QStringLiteral(", ")
            + degrees(m_centerLon);
    m_label->setText(text);
}

void SetMapViewFactory(MapViewFactory f)
{
    factory() = std::move(f);
}

MapView *CreateMapView(QWidget *parent)
{
    if (factory()) {
        if (MapView *view = factory()(parent))
            return view;
    }
    return new TextMapView(parent);
}

} // namespace map
