#include "geo/tf_georeferencesingle.h"

#include "controls/formplacement.h"
#include "database/tdm.h"
#include "geo/coordinates.h"
#include "geo/gpxtracks.h"
#include "platform/db/databaseerror.h"
#include "platform/db/datasettablemodel.h"
#include "platform/db/datasource.h"
#include "platform/db/query.h"
#include "platform/dialogs/dialogs.h"
#include "platform/imaging/exifgps.h"
#include "platform/log/log.h"
#include "session/session.h"
#include "settings/tf_setup.h"
#include "settings/tgettimethread.h"
#include "users/datasetactions.h"
#include "users/userrights.h"

#include "ui_tf_georeferencesingle.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QLocale>
#include <QSet>
#include <QShowEvent>
#include <QSpinBox>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <optional>

TF_GeoreferenceSingle *F_GeoreferenceSingle = nullptr;

namespace {

const QString kPlacementSection = QStringLiteral("TF_GeoreferenceSingle");

// A coordinate for the protocol: six decimals are about ten centimetres, more than any GPS
// track holds; altitudes get one.
QString number(double value, int decimals = 6)
{
    return QLocale().toString(value, 'f', decimals);
}

// A UTC instant (ms) as the typed timestamp parameter the data layer sends: the UTC clock
// reading, whole seconds.
QDateTime utcParameter(qint64 msecs)
{
    const qint64 whole = msecs >= 0 ? (msecs + 500) / 1000 * 1000 : -((-msecs + 500) / 1000 * 1000);
    return fromTDateTime(MSecsToReading(whole));
}

// Keeps the shared picture dataset's position and its bound controls as they were, whatever way
// the run ends.
class PictureCursorGuard
{
public:
    explicit PictureCursorGuard(db::Dataset *ds)
        : m_ds(ds)
    {
        if (!m_ds)
            return;
        if (m_ds->active())
            m_mark = m_ds->bookmark();
        m_ds->disableControls();
    }
    ~PictureCursorGuard()
    {
        if (!m_ds)
            return;
        try {
            if (m_ds->active() && m_ds->bookmarkValid(m_mark))
                m_ds->gotoBookmark(m_mark);
        } catch (const std::exception &) {
            // The row went away meanwhile; the cursor stays where it is.
        }
        m_ds->enableControls();
    }
    PictureCursorGuard(const PictureCursorGuard &) = delete;
    PictureCursorGuard &operator=(const PictureCursorGuard &) = delete;

private:
    db::Dataset *m_ds;
    db::Dataset::Bookmark m_mark {};
};

// Where the listed pictures stand in the shared picture dataset: one pass over its rows
// (fetching as far as the last of them) instead of a search from the top for every picture.
using PictureRows = QHash<int, int>;

PictureRows findPictureRows(db::Dataset &pictures, const TBildRefList &list)
{
    QSet<int> wanted;
    for (int i = 0; i < list.Count(); ++i)
        wanted.insert(list.GetBildCache(i)->BildID);
    PictureRows rows;
    const int idField = pictures.fieldIndex(QStringLiteral("B_ID"));
    if (idField < 0)
        return rows;
    for (int row = 0; rows.size() < wanted.size(); ++row) {
        if (row >= pictures.recordCount()) {
            if (pictures.allFetched())
                break;
            pictures.fetchRows(1024);
            if (row >= pictures.recordCount())
                break;
        }
        const QVariant id = pictures.valueAt(row, idField);
        if (id.isNull())
            continue;
        const int value = id.toInt();
        if (wanted.contains(value) && !rows.contains(value))
            rows.insert(value, row);
    }
    return rows;
}

// Writes the positions of a run: per picture one prepared update of the three position
// columns, which reads nothing first and leaves every other column as it is stored, a keyword
// text or a name that another workstation edited meanwhile included; the keyword index has
// nothing to do, since no keyword text changes. The update applies only while the row still
// holds the position the list shows: a position another workstation stored since is not
// overwritten, as an edit of the row would not overwrite it. Retaining commits end every block
// of pictures and the run, so that no row stays locked for long.
class PositionWriter
{
public:
    // Pictures between two commits: each commit waits for the disk, and a block is written in
    // well under a second.
    static constexpr int kBlock = 2000;

    explicit PositionWriter(db::Dataset &pictures)
        : m_pictures(pictures)
        , m_update(&DM->DB_Bild, &DM->T_Bild)
    {
        m_update.setSql(QStringList {
            QStringLiteral("update BILDER set B_LATITUDE = :LAT, B_LONGITUDE = :LON, "
                           "B_ALTITUDE = :ALT"),
            QStringLiteral("where B_ID = :ID and B_LATITUDE is not distinct from :OLD_LAT"),
            QStringLiteral("and B_LONGITUDE is not distinct from :OLD_LON"),
            QStringLiteral("and B_ALTITUDE is not distinct from :OLD_ALT") });
        for (const char *name : { "B_LATITUDE", "B_LONGITUDE", "B_ALTITUDE" })
            m_fields.push_back(pictures.fieldIndex(QLatin1String(name)));
        m_lat = &m_update.paramByName(QStringLiteral("LAT"));
        m_lon = &m_update.paramByName(QStringLiteral("LON"));
        m_alt = &m_update.paramByName(QStringLiteral("ALT"));
        m_id = &m_update.paramByName(QStringLiteral("ID"));
        m_oldLat = &m_update.paramByName(QStringLiteral("OLD_LAT"));
        m_oldLon = &m_update.paramByName(QStringLiteral("OLD_LON"));
        m_oldAlt = &m_update.paramByName(QStringLiteral("OLD_ALT"));
    }
    ~PositionWriter()
    {
        try {
            commit();
        } catch (const std::exception &e) {
            say(0, QStringLiteral("Georeferenzen konnten nicht gespeichert werden: ")
                    + QString::fromUtf8(e.what()));
        }
    }
    PositionWriter(const PositionWriter &) = delete;
    PositionWriter &operator=(const PositionWriter &) = delete;

    // Writes the position of the picture id shown in the list's row; false when the row holds
    // another position or is gone in the catalogue (nothing is written then).
    bool write(int row, int id, double lat, double lon, double elev)
    {
        const auto old = [&](int field) {
            return field >= 0 ? m_pictures.valueAt(row, field) : QVariant();
        };
        m_lat->setDouble(lat);
        m_lon->setDouble(lon);
        m_alt->setDouble(elev);
        m_id->setInteger(id);
        m_oldLat->setValue(old(m_fields[0]));
        m_oldLon->setValue(old(m_fields[1]));
        m_oldAlt->setValue(old(m_fields[2]));
        m_update.execQuery();
        const bool written = m_update.rowsAffected() == 1;
        if (written) {
            ++m_pending;
            m_written.append(id);
        }
        if (m_pending >= kBlock)
            commit();
        return written;
    }

    void commit()
    {
        if (m_pending == 0)
            return;
        m_pending = 0;
        DM->T_Bild.commitRetaining();
    }

    // The pictures whose positions were written, in the order of the run.
    const QList<int> &written() const { return m_written; }

private:
    db::Dataset &m_pictures;
    db::Query m_update;
    std::vector<int> m_fields;
    db::Param *m_lat, *m_lon, *m_alt, *m_id, *m_oldLat, *m_oldLon, *m_oldAlt;
    int m_pending = 0;
    QList<int> m_written;
};

} // namespace

int TBildRefList::AddPicture(int ID, TDateTime Zeit, const QString &FileName)
{
    auto item = std::make_unique<TBildRefItem>();
    item->BildID = ID;
    item->BildTime = Zeit;
    item->FileName = FileName;
    m_items.push_back(std::move(item));
    return int(m_items.size()) - 1;
}

void TBildRefList::Clear()
{
    m_items.clear();
}

void TBildRefList::Delete(int Index)
{
    if (Index >= 0 && Index < Count())
        m_items.erase(m_items.begin() + Index);
}

void TBildRefList::SetBildCache(int Index, const TBildRefItem &Item)
{
    *m_items.at(std::size_t(Index)) = Item;
}

TDateTime TBildRefList::GetMinTime() const
{
    TDateTime result = m_items.front()->BildTime;
    for (const auto &item : m_items)
        result = std::min(result, item->BildTime);
    return result;
}

TDateTime TBildRefList::GetMaxTime() const
{
    TDateTime result = m_items.front()->BildTime;
    for (const auto &item : m_items)
        result = std::max(result, item->BildTime);
    return result;
}

TF_GeoreferenceSingle::TF_GeoreferenceSingle(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TF_GeoreferenceSingle>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("F_GeoreferenceSingle"));
    C_CamTime = ui->C_CamTime;
    E_TimeDiffHours = ui->E_TimeDiffHours;
    E_TimeDiffMinutes = ui->E_TimeDiffMinutes;
    E_TimeDiffSeconds = ui->E_TimeDiffSeconds;
    E_Aberration = ui->E_Aberration;
    B_Start = ui->B_Start;
    DBGrid1 = ui->DBGrid1;
    RE_Log = ui->RE_Log;

    IBDS_Routen.setObjectName(QStringLiteral("IBDS_Routen"));
    IBDS_Routen.setSelectSql({ QStringLiteral("select GPST_CHANGEDATE, GPST_CHANGEUSER, "
                                              "GPST_CREATEDATE, GPST_CREATEUSER, GPST_DATE,"),
        QStringLiteral("GPST_FILENAME, GPST_ID, GPST_NAME, GPST_TRACK, GPST_USERGROUP_ID,"),
        QStringLiteral("min(GPSW_TIME) AS MINTIME, max(GPSW_TIME) AS MAXTIME, count(*) AS "
                       "WEGPUNKTE"),
        QStringLiteral("from GPSTRACKS T join GPSWaypoints W on W.GPSW_GPSTID = T.GPST_ID"),
        QStringLiteral("where exists ( select SW.GPSW_GPSTID from GPSWAYPOINTS SW"),
        QStringLiteral("where SW.GPSW_GPSTID = T.GPST_ID and SW.GPSW_TIME > :MinimumTime )"),
        QStringLiteral("and exists ( select SW.GPSW_GPSTID from GPSWAYPOINTS SW"),
        QStringLiteral("where SW.GPSW_GPSTID = T.GPST_ID and SW.GPSW_TIME < :MaximumTime )"),
        QStringLiteral("group By GPST_CHANGEDATE, GPST_CHANGEUSER, GPST_CREATEDATE, "
                       "GPST_CREATEUSER, GPST_DATE,"),
        QStringLiteral("GPST_FILENAME, GPST_ID, GPST_NAME, GPST_TRACK, GPST_USERGROUP_ID") });
    if (DM) {
        IBDS_Routen.setConnection(&DM->DB_Bild);
        IBDS_Routen.setTransaction(&DM->T_Bild);
    }
    DS_Routen.setDataset(&IBDS_Routen);
    m_model = new db::DataSetTableModel(&DS_Routen, this);
    m_model->setColumns({ QStringLiteral("GPST_NAME"), QStringLiteral("GPST_DATE"),
                            QStringLiteral("MINTIME"), QStringLiteral("MAXTIME"),
                            QStringLiteral("WEGPUNKTE") },
        { QStringLiteral("Track Name"), QStringLiteral("Trackdatum"), QStringLiteral("MINTIME"),
            QStringLiteral("MAXTIME"), QStringLiteral("WEGPUNKTE") });
    LinkGridToDataset(ui->DBGrid1, m_model);
    ui->DBGrid1->setItemDelegateForColumn(1, new TrackDateDelegate(ui->DBGrid1));
    // A long track name takes what the times and the point count leave, so that these stay
    // readable without scrolling.
    // (The header has its sections once the list is open.)
    connect(m_model, &QAbstractItemModel::modelReset, ui->DBGrid1, [this] {
        if (ui->DBGrid1->horizontalHeader()->count() > 0)
            ui->DBGrid1->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    });
    // A name longer than its column wraps; the row grows with it, so that it is read whole.
    ui->DBGrid1->setWordWrap(true);
    ui->DBGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_noTracks = new QLabel(QStringLiteral("Keine GPS - Routen gefunden"), ui->DBGrid1->viewport());
    m_noTracks->setAlignment(Qt::AlignCenter);
    m_noTracks->move(8, 8);
    m_noTracks->adjustSize();
    connect(&IBDS_Routen, &db::Dataset::afterOpen, this, [this] { showTrackCount(); });
    connect(&IBDS_Routen, &db::Dataset::afterClose, this, [this] { showTrackCount(); });

    for (QSpinBox *spin : { ui->E_TimeDiffHours, ui->E_TimeDiffMinutes, ui->E_TimeDiffSeconds })
        connect(spin, &QSpinBox::valueChanged, this, &TF_GeoreferenceSingle::E_TimeDiffChange);
    connect(ui->B_Start, &QPushButton::clicked, this, &TF_GeoreferenceSingle::B_StartClick);
    connect(ui->B_Schliessen, &QPushButton::clicked, this, &QDialog::close);
    ui->C_CamTime->setActive(false);
    showTrackCount();

    if (!F_GeoreferenceSingle)
        F_GeoreferenceSingle = this;
}

TF_GeoreferenceSingle::~TF_GeoreferenceSingle()
{
    IBDS_Routen.close();
    BildRefList.Clear();
    if (F_GeoreferenceSingle == this)
        F_GeoreferenceSingle = nullptr;
}

void TF_GeoreferenceSingle::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TF_GeoreferenceSingle::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    if (!event->spontaneous())
        FormHide();
}

void TF_GeoreferenceSingle::showTrackCount()
{
    m_noTracks->setVisible(!IBDS_Routen.active() || IBDS_Routen.isEmpty());
}

void TF_GeoreferenceSingle::E_TimeDiffChange()
{
    ui->C_CamTime->setOffset(CameraClockDifference(ui->E_TimeDiffHours->value(),
        ui->E_TimeDiffMinutes->value(), ui->E_TimeDiffSeconds->value()));
    ui->C_CamTime->update();
}

void TF_GeoreferenceSingle::FormShow()
{
    RestoreFormPlacement(this, kPlacementSection);
    if (FFirstTime) {
        if (F_Setup) {
            ui->E_TimeDiffHours->setValue(F_Setup->E_TimeDiffHours->value());
            ui->E_TimeDiffMinutes->setValue(F_Setup->E_TimeDiffMinutes->value());
            ui->E_TimeDiffSeconds->setValue(F_Setup->E_TimeDiffSeconds->value());
            ui->E_Aberration->setValue(F_Setup->E_Aberration->value());
        }
        FFirstTime = false;
    }
    E_TimeDiffChange();
    // "Kamerazeit" is the time the camera gave the (first) picture, the reading the offset is
    // taken from; without pictures the clock runs.
    ui->C_CamTime->setFixedTime(
        BildRefList.Count() > 0 ? fromTDateTime(BildRefList.GetMinTime()) : QDateTime());
    ui->C_CamTime->setActive(true);

    IBDS_Routen.close();
    // The pictures' times without offset and deviation: a track is offered when it has a point
    // after the earliest picture and one before the latest.
    if (BildRefList.Count() == 0) {
        ui->RE_Log->setPlainText(QStringLiteral("Keine Bilder ausgewählt"));
        ui->B_Start->setEnabled(false);
        return;
    }
    ui->B_Start->setEnabled(true);
    ui->RE_Log->setPlainText(QStringLiteral("Protokoll"));
    const TDateTime first = BildRefList.GetMinTime();
    const TDateTime last = BildRefList.GetMaxTime();
    m_table = LocalToUtcTable(QTimeZone::systemTimeZone(), first, last);
    m_tableFrom = first;
    m_tableTo = last;
    if (!DM || !DM->DB_Bild.connected())
        return;
    IBDS_Routen.paramByName(QStringLiteral("MinimumTime"))
        .setDateTime(utcParameter(m_table.toUtcMSecs(ReadingToMSecs(first))));
    IBDS_Routen.paramByName(QStringLiteral("MaximumTime"))
        .setDateTime(utcParameter(m_table.toUtcMSecs(ReadingToMSecs(last))));
    IBDS_Routen.open();
    IBDS_Routen.fetchAll();
    IBDS_Routen.first();
    if (IBDS_Routen.isEmpty())
        dialogs::MessageDlg(QStringLiteral("Keine Routen gefunden"), dialogs::MsgType::Warning,
            dialogs::Buttons::Ok, this);
}

void TF_GeoreferenceSingle::FormHide()
{
    SaveFormPlacement(this, kPlacementSection);
    ui->C_CamTime->setActive(false);
    if (F_Setup) {
        F_Setup->E_TimeDiffHours->setValue(ui->E_TimeDiffHours->value());
        F_Setup->E_TimeDiffMinutes->setValue(ui->E_TimeDiffMinutes->value());
        F_Setup->E_TimeDiffSeconds->setValue(ui->E_TimeDiffSeconds->value());
        F_Setup->E_Aberration->setValue(ui->E_Aberration->value());
    }
}

void TF_GeoreferenceSingle::log(const QString &line)
{
    ui->RE_Log->append(line);
    dialogs::LetScreenCatchUp();
}

void TF_GeoreferenceSingle::loadTrack(qint64 RouteID, qint64 minUtc, qint64 maxUtc)
{
    m_points.clear();
    m_loadedRoute = RouteID;
    m_loadedFrom = minUtc;
    m_loadedTo = maxUtc;
    if (!DM || !DM->DB_Bild.connected())
        return;
    db::Dataset &q = DM->IBDS_PictureWaypoints;
    q.close();
    q.paramByName(QStringLiteral("RouteID")).setInt64(RouteID);
    q.paramByName(QStringLiteral("MinTime")).setDateTime(utcParameter(minUtc));
    q.paramByName(QStringLiteral("MaxTime")).setDateTime(utcParameter(maxUtc));
    q.open();
    q.fetchAll();
    const int timeField = q.fieldIndex(QStringLiteral("GPSW_TIME"));
    const int latField = q.fieldIndex(QStringLiteral("GPSW_LAT"));
    const int lonField = q.fieldIndex(QStringLiteral("GPSW_LON"));
    const int elevField = q.fieldIndex(QStringLiteral("GPSW_ELEV"));
    const int rows = q.recordCount();
    for (int row = 0; row < rows; ++row) {
        const QVariant time = q.valueAt(row, timeField);
        if (time.isNull())
            continue;
        m_points.append(ReadingToMSecs(toTDateTime(time.toDateTime())),
            q.valueAt(row, latField).toDouble(), q.valueAt(row, lonField).toDouble(),
            q.valueAt(row, elevField).toDouble());
    }
    q.close();
    // The query orders by time; equal times keep their order.
    if (!std::is_sorted(m_points.time.begin(), m_points.time.end())) {
        TrackPoints sorted;
        std::vector<std::size_t> order(m_points.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::stable_sort(order.begin(), order.end(),
            [this](std::size_t a, std::size_t b) { return m_points.time[a] < m_points.time[b]; });
        for (std::size_t i : order)
            sorted.append(m_points.time[i], m_points.lat[i], m_points.lon[i], m_points.elev[i]);
        m_points = std::move(sorted);
    }
}

bool TF_GeoreferenceSingle::GetWaypointByTime(qint64 RouteID, TDateTime Zeitpunkt, int maxDelay,
    TGPSLocateOptions Options, double &lat, double &lon, double &elev)
{
    if (maxDelay < 0)
        return false;
    if (Zeitpunkt < m_tableFrom || Zeitpunkt > m_tableTo) {
        m_table = LocalToUtcTable(QTimeZone::systemTimeZone(), Zeitpunkt, Zeitpunkt);
        m_tableFrom = Zeitpunkt;
        m_tableTo = Zeitpunkt;
    }
    std::int64_t minUtc = 0;
    std::int64_t maxUtc = 0;
    WindowBounds(m_table, Zeitpunkt, maxDelay, minUtc, maxUtc);
    if (RouteID != m_loadedRoute || minUtc < m_loadedFrom || maxUtc > m_loadedTo)
        loadTrack(RouteID, minUtc, maxUtc);
    LocatedPosition pos;
    if (!LocateInTrack(
            m_points, m_table.toUtcMSecs(ReadingToMSecs(Zeitpunkt)), maxDelay, Options, pos))
        return false;
    lat = pos.lat;
    lon = pos.lon;
    elev = pos.elev;
    return true;
}

bool TF_GeoreferenceSingle::CoorDecToDMS(double Dec, int &Degrees, int &Minutes, int &Seconds)
{
    QString letter;
    double d = 0;
    double m = 0;
    double s = 0;
    DecimalToDms(co_lat, Dec, letter, d, m, s);
    Degrees = int(d);
    Minutes = int(m);
    Seconds = int(s);
    return true;
}

void TF_GeoreferenceSingle::B_StartClick()
{
    // Positions go into the pictures' rows (and their originals): as any edit of a picture.
    if (!RightOrRefusal(CurrentSession && CurrentSession->User_Allow_Insert,
            QStringLiteral("Das Speichern von Georeferenzen"), QStringLiteral("Einfügen / Ändern"), this))
        return;
    ui->RE_Log->clear();
    log(QStringLiteral("Georeferenzen für %1 Bild(er) erzeugen").arg(BildRefList.Count()));
    if (BildRefList.Count() == 0) {
        log(QStringLiteral("Keine Bilder ausgewählt"));
        return;
    }
    const qint64 routeId = IBDS_Routen.active() && !IBDS_Routen.isEmpty()
        ? IBDS_Routen.fieldByName(QStringLiteral("GPST_ID")).asInt64()
        : 0;
    const double camOffset = ui->C_CamTime->offset();
    const int deviation = ui->E_Aberration->value();
    const bool writeExif = F_Setup && F_Setup->CB_WriteGeoTagToEXIF->isChecked();

    // One table and one load of the track for the window around every picture.
    const TDateTime first = BildRefList.GetMinTime() - camOffset;
    const TDateTime last = BildRefList.GetMaxTime() - camOffset;
    m_table = LocalToUtcTable(QTimeZone::systemTimeZone(), first, last);
    m_tableFrom = first;
    m_tableTo = last;
    if (deviation >= 0) {
        std::int64_t lo = 0, hi = 0, ignored = 0;
        WindowBounds(m_table, first, deviation, lo, ignored);
        WindowBounds(m_table, last, deviation, ignored, hi);
        loadTrack(routeId, lo, hi);
    }

    int written = 0;
    int withoutPoint = 0;
    int failures = 0;
    db::Dataset *pictures = DM ? DM->DS_AlleBilder.dataset() : nullptr;
    QList<int> stored;
    {
        PictureCursorGuard guard(pictures);
        PictureRows rows;
        std::optional<PositionWriter> writer;
        if (pictures && pictures->active()) {
            // A pending edit of the user's picture is posted first, as leaving the row would
            // post it; the positions then go to the rows without moving the cursor.
            if (pictures->state() == db::Dataset::Edit || pictures->state() == db::Dataset::Insert)
                pictures->post();
            rows = findPictureRows(*pictures, BildRefList);
            writer.emplace(*pictures);
        }
        const int idField = pictures ? pictures->fieldIndex(QStringLiteral("B_ID")) : -1;
        for (int i = 0; i < BildRefList.Count(); ++i) {
            const TBildRefItem item = *BildRefList.GetBildCache(i);
            const QString id = QString::number(item.BildID);
            double lat = 0;
            double lon = 0;
            double elev = 0;
            if (!GetWaypointByTime(routeId, item.BildTime - camOffset, deviation, loInterpolate,
                    lat, lon, elev)) {
                log(QStringLiteral("Bild ID: ") + id
                    + QStringLiteral("Es konnte keine Georeferenz mit dem gewählten Track erzeugt "
                                     "werden"));
                ++withoutPoint;
                continue;
            }
            log(QStringLiteral("Bild ID: ") + id + QStringLiteral("  lat : ") + number(lat)
                + QStringLiteral(" /") + QStringLiteral("lon : ") + number(lon)
                + QStringLiteral(" /") + QStringLiteral("alt : ") + number(elev, 1));
            const auto row = rows.constFind(item.BildID);
            const bool found = writer && row != rows.cend()
                && pictures->valueAt(*row, idField).toInt() == item.BildID;
            if (!found) {
                log(QStringLiteral("Bild ID: ") + id
                    + QStringLiteral(" nicht in der Bildliste - nicht gespeichert"));
                ++failures;
                continue;
            }
            try {
                if (!writer->write(*row, item.BildID, lat, lon, elev)) {
                    const QString line = QStringLiteral("Bild ID: ") + id
                        + QStringLiteral(" Position nicht gespeichert: das Bild wurde an einem "
                                         "anderen Arbeitsplatz geändert oder gelöscht");
                    log(line);
                    say(0, QStringLiteral("[E02 0021] Bild an anderem Arbeitsplatz geändert: ")
                            + line);
                    ++failures;
                    continue;
                }
            } catch (const std::exception &e) {
                // A row another workstation holds in an open change, above all, is told in
                // German.
                const auto *dbError = dynamic_cast<const db::DatabaseError *>(&e);
                const QString line = QStringLiteral("Bild ID: ") + id
                    + QStringLiteral(" Position konnte nicht gespeichert werden: ")
                    + (dbError ? db::UserMessage(*dbError) : QString::fromUtf8(e.what()));
                log(line);
                say(0, line);
                ++failures;
                continue;
            }
            ++written;
            if (!writeExif)
                continue;
            if (!QFileInfo::exists(item.FileName)) {
                log(QStringLiteral("Bild ID: ") + id
                    + QStringLiteral("Das Originalbild wurde nicht gefunden - Referenz in die "
                                     "Datenbank eingetragen!"));
            } else if (!imaging::IsJpegFile(item.FileName)) {
                log(QStringLiteral("Bild ID: ") + id
                    + QStringLiteral(" Das Original ist kein JPEG-Bild - Referenz nur in die "
                                     "Datenbank eingetragen"));
            } else {
                QString error;
                if (!imaging::WriteExifGps(item.FileName, lat, lon, &error)) {
                    const QString line = QStringLiteral("Bild ID: ") + id
                        + QStringLiteral(" EXIF-Daten konnten nicht geschrieben werden: ") + error;
                    log(line);
                    say(0, line);
                    ++failures;
                }
            }
        }
        if (writer) {
            writer->commit();
            stored = writer->written();
        }
    }
    // The lists read the stored positions again, so that they show what the run stored (and a
    // later edit of one of the pictures starts from the stored position).
    try {
        if (DM)
            DM->PictureRowsStored(stored, nullptr);
    } catch (const std::exception &e) {
        const QString line = QStringLiteral("Die Bildliste konnte nicht neu gelesen werden: ")
            + QString::fromUtf8(e.what());
        log(line);
        say(0, line);
    }
    log(QStringLiteral("Fertig: %1 %2 gespeichert, %3 %4 ohne Trackpunkt, %5 Fehler")
            .arg(written)
            .arg(written == 1 ? QStringLiteral("Position") : QStringLiteral("Positionen"))
            .arg(withoutPoint)
            .arg(withoutPoint == 1 ? QStringLiteral("Bild") : QStringLiteral("Bilder"))
            .arg(failures));
}
