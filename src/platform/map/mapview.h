#pragma once

#include <QWidget>

#include <functional>

class QLabel;

namespace map {

// A map with markers, as the map window needs it: centre it on a position, count the markers,
// read and move the first one, create one. Positions are decimal degrees (south and west
// negative). Calls made before the map is ready are applied once it is.
class MapView : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

    virtual void setCenter(double lat, double lon) = 0;
    virtual int markerCount() const = 0;
    // False when there is no marker.
    virtual bool firstMarker(double &lat, double &lon) const = 0;
    virtual void moveFirstMarker(double lat, double lon) = 0;
    virtual void createMarker(double lat, double lon, bool draggable) = 0;
    // The tile source: a URL template with {z}, {x} and {y}; empty shows no tiles.
    virtual void setTiles(const QString &urlTemplate, const QString &attribution) = 0;
    virtual bool isReady() const = 0;

Q_SIGNALS:
    void ready();
    // Tiles could not be loaded (offline, unreachable server), or loaded again after that.
    void tilesFailed();
    void tilesLoaded();
};

// The stand-in where no embedded browser can run: the position as text under a note.
class TextMapView : public MapView
{
    Q_OBJECT

public:
    explicit TextMapView(QWidget *parent = nullptr);

    void setCenter(double lat, double lon) override;
    int markerCount() const override { return m_markers; }
    bool firstMarker(double &lat, double &lon) const override;
    void moveFirstMarker(double lat, double lon) override;
    void createMarker(double lat, double lon, bool draggable) override;
    void setTiles(const QString &, const QString &) override { }
    bool isReady() const override { return true; }

private:
    void showText();

    QLabel *m_label;
    double m_centerLat = 0;
    double m_centerLon = 0;
    bool m_hasCenter = false;
    int m_markers = 0;
    double m_markerLat = 0;
    double m_markerLon = 0;
};

// How map views are made: the program installs the embedded-browser map at start; without it
// (and when it cannot start) the text stand-in is used.
using MapViewFactory = std::function<MapView *(QWidget *parent)>;
void SetMapViewFactory(MapViewFactory factory);
MapView *CreateMapView(QWidget *parent);

} // namespace map
