/*
 * Shows a map view with one marker inside the WebBrowser1 area. Tile source and attribution come
 * from the settings window or a built-in default. The data module gets hooks to ask whether the
 * map is visible, to show or hide the no-geodata panel and to move the position. The destructor
 * clears these hooks again. When tiles fail to load, a note shows the last position as text. The
 * note is hidden again once tiles load or a new tile source is set.
 */
#include "geo/tf_map.h"

#include "database/tdm.h"
#include "platform/map/mapview.h"
#include "settings/tf_setup.h"

#include "ui_tf_map.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>
#include <QLocale>
#include <QVBoxLayout>

TF_Map *F_Map = nullptr;

const char *const kDefaultMapTileUrl = "https://tile.openstreetmap.org/{z}/{x}/{y}.png";
const char *const kMapAttribution = "© OpenStreetMap-Mitwirkende";

TF_Map::TF_Map(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , ui(std::make_unique<Ui::TF_Map>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("F_Map"));
    JvPanel1 = ui->JvPanel1;
    // The view fills the placeholder widget through a layout with no margins.
    m_map = map::CreateMapView(ui->WebBrowser1);
    auto *layout = new QVBoxLayout(ui->WebBrowser1);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_map);
    connect(m_map, &map::MapView::tilesFailed, this, [this] {
        m_tilesFailed = true;
        showOfflineNote();
    });
    connect(m_map, &map::MapView::tilesLoaded, this, [this] {
        m_tilesFailed = false;
        ui->L_Kartendienst->hide();
    });
    applyTileSetting();

    // The hooks hold this window's this pointer, which is why the destructor sets them back to
    // null.
    if (DM) {
        DM->Hooks.MapVisible = [this] { return isVisible(); };
        DM->Hooks.ShowNoGeoDataPanel = [this](bool show) { ShowNoGeoDataPanel(show); };
        DM->Hooks.SetNewPosition
            = [this](double lat, double lon) { SetNewPosition(lat, lon); };
    }
    if (!F_Map)
        F_Map = this;
}

TF_Map::~TF_Map()
{
    if (DM) {
        DM->Hooks.MapVisible = nullptr;
        DM->Hooks.ShowNoGeoDataPanel = nullptr;
        DM->Hooks.SetNewPosition = nullptr;
    }
    if (F_Map == this)
        F_Map = nullptr;
}

void TF_Map::applyTileSetting()
{
    // A trimmed URL from the settings field is used if the field exists; otherwise the built-in
    // default is used.
    const QString url = F_Setup && F_Setup->E_MapTileURL
        ? F_Setup->E_MapTileURL->text().trimmed()
        : QString::fromUtf8(kDefaultMapTileUrl);
    // An unchanged URL is not passed again, so each showing leaves loaded tiles alone unless the
    // setting changed.
    if (m_tilesSet && url == m_tileUrl)
        return;
    m_tileUrl = url;
    m_tilesSet = true;
    // A new source starts with no failure, and its note stays hidden until it fails on its own.
    m_tilesFailed = false;
    ui->L_Kartendienst->hide();
    m_map->setTiles(url, QString::fromUtf8(kMapAttribution));
}

void TF_Map::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TF_Map::FormShow()
{
    // Reapplied on every showing, so a tile URL changed in the settings takes effect when the map
    // is next opened.
    applyTileSetting();
    ShowNoGeoDataPanel(!HasPosition);
    if (HasPosition)
        SetNewPosition(Lat, Lon);
}

void TF_Map::ShowNoGeoDataPanel(bool Show)
{
    JvPanel1->setVisible(Show);
}

void TF_Map::showOfflineNote()
{
    QString text = QStringLiteral("Kartendienst nicht erreichbar - nur die Position wird angezeigt");
    if (m_positionShown)
        text += QStringLiteral(": Breite %1, Länge %2")
                    .arg(QLocale().toString(m_shownLat, 'f', 6),
                        QLocale().toString(m_shownLon, 'f', 6));
    ui->L_Kartendienst->setText(text);
    ui->L_Kartendienst->show();
}

void TF_Map::SetNewPosition(double NewLat, double NewLon)
{
    // The position is stored first so that the offline note, if shown, can name the new
    // coordinates.
    m_positionShown = true;
    m_shownLat = NewLat;
    m_shownLon = NewLon;
    if (m_tilesFailed)
        showOfflineNote();
    m_map->setCenter(NewLat, NewLon);
    // Only one marker is ever made; later positions move it.
    if (m_map->markerCount() > 0)
        m_map->moveFirstMarker(NewLat, NewLon);
    else
        m_map->createMarker(NewLat, NewLon, false);
}
