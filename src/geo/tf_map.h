#pragma once

#include <QString>
#include <QWidget>

#include <memory>

namespace Ui {
class TF_Map;
}
namespace map {
class MapView;
}
class QFrame;
class QShowEvent;

// "Kartenansicht": a map centred on the current picture's position with one marker; follows
// the current picture while it is visible.
class TF_Map : public QWidget
{
    Q_OBJECT

public:
    explicit TF_Map(QWidget *parent = nullptr);
    ~TF_Map() override;

    // Centres the map on the position and puts the marker there (made on first use).
    void SetNewPosition(double NewLat, double NewLon);
    void ShowNoGeoDataPanel(bool Show);
    void FormShow();

    // The position shown when the window opens.
    double Lat = 0;
    double Lon = 0;
    // False when the window is shown without a position (a world view without marker).
    bool HasPosition = false;

    QFrame *JvPanel1;
    map::MapView *mapView() const { return m_map; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void applyTileSetting();
    // The note shown while tiles cannot be loaded, with the position as text: the marker alone
    // on an empty background tells the user nothing.
    void showOfflineNote();

    std::unique_ptr<Ui::TF_Map> ui;
    map::MapView *m_map = nullptr;
    QString m_tileUrl;
    bool m_tilesSet = false;
    bool m_tilesFailed = false;
    bool m_positionShown = false;
    double m_shownLat = 0;
    double m_shownLon = 0;
};

// The machine setting's default tile source and its attribution.
extern const char *const kDefaultMapTileUrl;
extern const char *const kMapAttribution;

extern TF_Map *F_Map;
