#include "geo/gpximport.h"

#include "database/tdm.h"
#include "keywords/keywordindex.h"
#include "platform/db/savepoint.h"
#include "session/session.h"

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
        .setInteger(CurrentSession ? CurrentSession->User_GroupID : 0);
    tracks.fieldByName(QStringLiteral("GPST_NAME")).setString(Name.left(kNameLength));
    tracks.fieldByName(QStringLiteral("GPST_DATE")).setDateTime(fromTDateTime(Datum));
    tracks.fieldByName(QStringLiteral("GPST_FILENAME")).setString(FileName.left(kFileNameLength));
    tracks.fieldByName(QStringLiteral("GPST_TRACK")).setBytes(FileContent);
    tracks.post();
    return id;
}

void InsertDatabaseWaypoints(qint64 RouteID, const QList<GpxPoint> &Points)
{
    // One prepared statement for every point, its key taken from the generator in the same
    // statement: a dataset would buffer each row and read it back by a key no index covers,
    // which makes a long track quadratic.
    db::Query insert(&DM->DB_Bild, &DM->T_Bild);
    insert.setSql(QStringList {
        QStringLiteral("insert into GPSWAYPOINTS (GPSW_ID, GPSW_GPSTID, GPSW_LAT, GPSW_LON,"),
        QStringLiteral("GPSW_ELEV, GPSW_TIME) values (gen_id(GPSW_ID_GEN, 1), :GPSW_GPSTID,"),
        QStringLiteral(":GPSW_LAT, :GPSW_LON, :GPSW_ELEV, :GPSW_TIME)") });
    db::Param &route = insert.paramByName(QStringLiteral("GPSW_GPSTID"));
    db::Param &lat = insert.paramByName(QStringLiteral("GPSW_LAT"));
    db::Param &lon = insert.paramByName(QStringLiteral("GPSW_LON"));
    db::Param &elev = insert.paramByName(QStringLiteral("GPSW_ELEV"));
    db::Param &time = insert.paramByName(QStringLiteral("GPSW_TIME"));
    route.setInt64(RouteID);
    for (const GpxPoint &p : Points) {
        lat.setDouble(p.lat);
        lon.setDouble(p.lon);
        elev.setDouble(p.elev);
        time.setDateTime(fromTDateTime(p.time));
        insert.execQuery();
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
        // Rows still in the dataset's buffer would be posted by nobody; drop them.
        dm.IBDS_GPSTracks.close();
        throw;
    }

    dm.IBDS_GPSTracks.close();
    dm.T_Bild.commitRetaining();
    line(QStringLiteral("Import abgeschlossen"));
    line(QStringLiteral("*****"));
    line(QString());
}
