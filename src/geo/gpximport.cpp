#include "geo/gpximport.h"

#include "database/tdm.h"
#include "keywords/keywordindex.h"
#include "mainwindow/tf_main.h"
#include "platform/db/savepoint.h"

#include <QFile>
#include <QFileInfo>

namespace {

constexpr int kNameLength = 100; // GPST_NAME varchar(100)
constexpr int kFileNameLength = 255; // GPST_FILENAME varchar(255)

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw GpxError(QStringLiteral("Die GPX-Datei \"%1\" kann nicht geöffnet werden: %2")
                           .arg(path, file.errorString()));
    return file.readAll();
}

} // namespace

qint64 MakeDataBaseRoute(
    const QString &Name, TDateTime Datum, const QString &FileName, const QByteArray &FileContent)
{
    db::Dataset &tracks = DM->IBDS_GPSTracks;
    tracks.insert();
    const qint64 id = tracks.fieldByName(QStringLiteral("GPST_ID")).asInt64();
    tracks.fieldByName(QStringLiteral("GPST_USERGROUP_ID"))
        .setInteger(F_Main ? F_Main->User_GroupID : 0);
    tracks.fieldByName(QStringLiteral("GPST_NAME")).setString(Name.left(kNameLength));
    tracks.fieldByName(QStringLiteral("GPST_DATE")).setDateTime(fromTDateTime(Datum));
    tracks.fieldByName(QStringLiteral("GPST_FILENAME")).setString(FileName.left(kFileNameLength));
    tracks.fieldByName(QStringLiteral("GPST_TRACK")).setBytes(FileContent);
    tracks.post();
    return id;
}

void InsertDatabaseWaypoints(qint64 RouteID, const QList<GpxPoint> &Points)
{
    db::Dataset &points = DM->IBDS_GPSWaypoints;
    for (const GpxPoint &p : Points) {
        points.insert();
        points.fieldByName(QStringLiteral("GPSW_GPSTID")).setInt64(RouteID);
        points.fieldByName(QStringLiteral("GPSW_LAT")).setDouble(p.lat);
        points.fieldByName(QStringLiteral("GPSW_LON")).setDouble(p.lon);
        points.fieldByName(QStringLiteral("GPSW_ELEV")).setDouble(p.elev);
        points.fieldByName(QStringLiteral("GPSW_TIME")).setDateTime(fromTDateTime(p.time));
        points.post();
    }
}

void ImportGpxFile(const QString &path, const GpxLine &line)
{
    const QByteArray content = readFile(path);
    const QString fileName = QFileInfo(path).fileName();
    const GpxDocument doc = ReadGpx(content, fileName);

    TDM &dm = *DM;
    if (!dm.IBDS_GPSTracks.active()) {
        SetSessionVisibilityParams(dm.IBDS_GPSTracks);
        dm.IBDS_GPSTracks.open();
    }
    if (!dm.IBDS_GPSWaypoints.active())
        dm.IBDS_GPSWaypoints.open();

    try {
        // Takes back every row of the file when the catalogue refuses one of them, without
        // touching what the session's long-lived transaction held before the import.
        db::Savepoint savepoint(dm.DB_Bild, dm.T_Bild, QStringLiteral("PH_GPX_IMPORT"));
        bool routeHeader = false;
        for (const GpxRoute &route : doc.routes) {
            qint64 id = 0;
            switch (route.kind) {
            case GpxRoute::Waypoints:
                line(QStringLiteral("Importiere Tracks auf Waypointebene"));
                id = MakeDataBaseRoute(route.name, doc.date, fileName, content);
                break;
            case GpxRoute::Route:
                if (!routeHeader)
                    line(QStringLiteral("Importiere Track auf Routenebene"));
                routeHeader = true;
                id = MakeDataBaseRoute(route.name, doc.date, fileName, content);
                break;
            case GpxRoute::Track:
                id = MakeDataBaseRoute(route.name, doc.date, fileName, content);
                line(QStringLiteral("Importiere Track auf Trackebene mit %1 Segmenten")
                         .arg(route.segments.size()));
                break;
            }
            for (const QList<GpxPoint> &segment : route.segments) {
                line(QStringLiteral("Importiere Waypoints"));
                InsertDatabaseWaypoints(id, segment);
            }
        }
        savepoint.release();
    } catch (...) {
        // Rows still in the datasets' buffers would be posted by nobody; drop them.
        dm.IBDS_GPSTracks.close();
        dm.IBDS_GPSWaypoints.close();
        throw;
    }

    dm.IBDS_GPSTracks.close();
    dm.IBDS_GPSWaypoints.close();
    dm.T_Bild.commitRetaining();
    line(QStringLiteral("Import abgeschlossen"));
    line(QStringLiteral("*****"));
    line(QString());
}
